// The server's remote commands: running one, reporting its result, and the
// delayed tasks only commands start (re-lock, restart).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"

namespace sprava {

// What is left to do once the command's report has been sent.
struct PoHlaseni {
  bool restart = false;
};

// Runs one command text ("name" or "name:argument") with a settings copy
// taken after the assignment was applied; answers one Slovak result line.
// With `po`, a restart is left to the caller for after the report; without
// it, the restart is scheduled at once.
boost::asio::awaitable<std::string> prikaz_vykonaj(jadro::Aplikacia& app, std::string prikaz,
                                                  jadro::Nastavenia nastavenia, PoHlaseni* po = nullptr);

// Reports a command and its result to "/api/pair/prikaz-hotovo"; the answer
// and any failure are dropped.
boost::asio::awaitable<void> prikaz_hotovo_posli(jadro::Aplikacia& app, std::string api, std::string token,
                                                std::string prikaz, std::string vysledok);

// The watchdog cycle's command step: runs the command, journals it, reports
// it with the text exactly as received, records it in Beh for the interface,
// and only then lets a restart go ahead.
boost::asio::awaitable<void> prikaz_spracuj(jadro::Aplikacia& app, std::string api, std::string token,
                                           std::string prikaz);

// The command text as it may be journalled or shown on the device: the
// argument of `nastav_pin` (a PIN) masked as "…".
std::string prikaz_zamaskuj(std::string_view prikaz);

// A port number: decimal digits with an optional leading "+", 0 to 65535.
std::optional<std::uint16_t> port_citaj(std::string_view text);

// The host and port of the `tcp` argument: split at the last ":" (port 9100
// when there is none or it cannot be read); a bracketed IPv6 address is
// taken whole, brackets removed.
std::pair<std::string, std::uint16_t> tcp_ciel(std::string_view argument);

// The minutes of `odomkni_docasne`: a signed decimal number raised to 1 and
// lowered to 60; 5 when it cannot be read.
std::int64_t minuty_citaj(std::string_view argument);

// Starts the re-lock task: minutes·60 + 1 seconds later the kiosk lock is
// applied again (the deadline itself is not touched).
void zamknutie_naplanuj(jadro::Aplikacia& app, std::int64_t minuty);

// Starts the restart task: 2 seconds later the application restarts.
void restart_naplanuj(jadro::Aplikacia& app);

}  // namespace sprava
