// Program start-up: the self-test exit, the background flag, the one-time
// settings load, the single-instance guard and the run of the main loop.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/signal_set.hpp>

#include "jadro/aplikacia.hpp"
#include "aplikacia/konfiguracia.hpp"
#include "platforma/linux/autostart.hpp"

namespace aplikacia {

using jadro::Aplikacia;

inline constexpr std::string_view prepinac_overenia = "--brivalume-overenie";
using platforma::prepinac_na_pozadi;

// Exit statuses of the start-up.
inline constexpr int kod_overenia = 75;
inline constexpr int kod_zlyhania = 101;

// Whether argument 1 (after the program path) is exactly the self-test flag.
bool overenie_je(int argc, const char* const* argv);

// Whether any argument, the program path included, is exactly "--na-pozadi".
bool na_pozadi_je(const std::vector<std::string>& argumenty);

// Brings the window `main` forward (when it exists) and switches support on.
void podpora_otvor(Aplikacia& app);

// Called in the running instance when the program is started again.
void jedina_instancia_volanie(Aplikacia& app, const std::vector<std::string>& argumenty,
                              const std::string& priecinok);

// An interrupt or a termination request becomes an exit request with status
// 0 like any other, so it passes the exit guard (a running session ends
// first). Destroy the set before the runtime.
std::unique_ptr<boost::asio::signal_set> signaly_pripoj(Aplikacia& app);

// Hands the command calls of the shell's bridge to the dispatcher.
void most_pripoj(Aplikacia& app);

// The configuration panicked while being built (journalled on its thread).
struct KonfiguraciaZlyhala : std::runtime_error {
  KonfiguraciaZlyhala() : std::runtime_error("konfigurácia zlyhala") {}
};

// Builds the configuration on a thread of its own with an 8 MiB stack and
// waits for it. Throws a Panika when the thread cannot be started, and
// KonfiguraciaZlyhala when the configuration failed on it.
Konfiguracia konfiguracia_na_vlakne();

// The whole life of the application after the self-test check; answers the
// process's exit status.
int aplikacia_spusti(int argc, char** argv);

}  // namespace aplikacia
