// The watchdog: a loop that asks the administration server what the device is
// assigned, applies it, runs a waiting command, and tells the interface.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "sprava/priradenie.hpp"

namespace sprava {

// The process-wide notifier that ends the watchdog's wait early (one stored
// wake-up).
jadro::Podnet& hliadka_podnet(jadro::Aplikacia& app);

// Starts the watchdog loop as a detached task: one cycle at once, then one
// after every wait (30 s; 3 s during and until 600 s after a remote session;
// cut short by the notifier).
void hliadka_spusti(jadro::Aplikacia& app);

// One cycle; never fails towards its caller. Cycles run one at a time.
boost::asio::awaitable<void> hliadka_dopytuj(jadro::Aplikacia& app);

// The wait before the next cycle.
std::chrono::seconds hliadka_cakanie(jadro::Aplikacia& app);

// The outcome of "/api/pair/me".
struct Priradenie {
  enum class Druh { priradenie, odpojene, chyba } druh = Druh::chyba;
  Stav stav;
  std::int64_t odchylka = 0;
  std::string chyba;
};
boost::asio::awaitable<Priradenie> priradenie_ziskaj(jadro::Aplikacia& app, std::string api, std::string token);

// Server time minus local time in whole seconds from a `date` header value
// ("Sun, 06 Nov 1994 08:49:37 GMT"); 0 when the value is unusable or the
// arithmetic would overflow.
std::int64_t odchylka_zisti(std::string_view datum, std::int64_t lokalne_ms);

}  // namespace sprava
