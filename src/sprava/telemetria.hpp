// Telemetry to "/api/pair/telemetria": the device's health report, at most
// every 300 seconds (the watchdog decides when it is due).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "kiosk/zalohy.hpp"

namespace sprava {

// Gathers and sends the device's health report, then stamps
// `posledna_telemetria` (after a failure too); never fails towards the
// caller. An unpaired device sends nothing and stamps nothing.
boost::asio::awaitable<void> telemetria_posli(jadro::Aplikacia& app);

// The backups as one text: "{name} ({date}{validity})" joined by "; ".
std::string zalohy_zhrnutie(const std::vector<kiosk::Zaloha>& zalohy, std::int64_t teraz);

// The journal's last 12 lines joined by "\n", cut to the last 1,500
// characters.
std::string dennik_vytah(std::string_view dennik);

// KiB as units of 1,048,576 KiB with one decimal (halves away from zero).
double gb_z_kib(double kib);

}  // namespace sprava
