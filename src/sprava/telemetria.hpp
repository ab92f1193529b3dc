// Telemetry to "/api/pair/telemetria".
#pragma once

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"

namespace sprava {

// Gathers and sends the device's health report; never fails towards the
// caller.
boost::asio::awaitable<void> telemetria_posli(jadro::Aplikacia& app);

}  // namespace sprava
