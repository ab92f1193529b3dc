// The server-nudge socket "/api/pair/signal": kept open while the device is
// paired; a nudge (and every reconnection after the first) wakes the watchdog.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "jadro/aplikacia.hpp"

namespace sprava {

// Whether a text frame is a nudge: a JSON object whose "t" is the string "poll".
bool signal_poll_rozpoznaj(std::string_view text);

// Starts the socket's task on the shared socket loop (runs until the
// process ends).
void signal_pocuvaj(jadro::Aplikacia& app);
// The same with a given random source in [0, 1).
void signal_pocuvaj(jadro::Aplikacia& app, std::function<double()> nahoda);

}  // namespace sprava
