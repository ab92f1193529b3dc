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

// The back-off wait after a failure: (r + 0.5) × min(3 s × 2^min(count, 10),
// 300 s), r uniform in [0, 1).
std::chrono::milliseconds signal_odklad(std::uint32_t zlyhania, double r);

// Starts the socket's task (detached, runs until the process ends).
void signal_pocuvaj(jadro::Aplikacia& app);
// The same with a given random source in [0, 1).
void signal_pocuvaj(jadro::Aplikacia& app, std::function<double()> nahoda);

}  // namespace sprava
