// The remote-desktop session slot: at most one session per process, its
// start (checks, replacement of another session) and its end.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jadro/aplikacia.hpp"
#include "jadro/relacia.hpp"
#include "plocha/spojenie.hpp"

namespace plocha {

struct RelaciaPlochy {
  std::string relacia;
  std::shared_ptr<Zastavenie> zastavenie;
  // Set when the session's connect task has run its end sequence.
  std::shared_ptr<std::atomic<bool>> skoncena;
};

// What one session's connect task is given.
struct ParametreRelacie {
  std::string relacia;
  std::string api;
  std::string bearer;
  std::optional<std::string> podpora_id;
};

// What a start checks of the platform and whom the session calls; empty
// members mean the program's own. Tests set them before a session starts.
struct NapojeniaPlochy {
  std::function<bool()> snimanie_mozne;   // screen capture can work here (else the platform says)
  std::function<bool()> ovladanie_mozne;  // input injection can work here (else the platform says)
  Pripajac pripoj;
  std::string bdenie_program;             // the keep-awake program
  std::vector<std::string> bdenie_argumenty;
};

// The subsystem's process-wide state (one per application).
struct Plocha {
  std::mutex zamok;  // the slot
  std::optional<RelaciaPlochy> slot;
  // The end flag of the last session started: the next one waits for it.
  std::shared_ptr<std::atomic<bool>> posledna;
  std::atomic<std::int64_t> koniec{0};
  std::mutex info_zamok;
  std::optional<jadro::RelaciaInfo> info;
  std::mutex bdenie_zamok;
  int bdenie_pid = 0;
  NapojeniaPlochy napojenia;
};
Plocha& plocha(jadro::Aplikacia& app);

// The identifier rule: 32 hexadecimal digits after trimming, lower-cased.
std::optional<std::string> relacia_over(std::string_view r);

// Starts a session (or answers why not); the answer is one Slovak text.
std::string plocha_spusti(jadro::Aplikacia& app, const std::string& api, const std::string& poverenie,
                          const std::string& relacia, const std::optional<std::string>& podpora_id);

// Ends the running session; true when one ran.
bool plocha_relacia_ukonci(jadro::Aplikacia& app);

// Whether a session is held.
bool plocha_bezi(jadro::Aplikacia& app);

// When the last session ended, Unix seconds (0: none since start).
std::int64_t relacia_koniec_cas(jadro::Aplikacia& app);

// A copy of the live session's facts; nothing while no session is held.
std::optional<jadro::RelaciaInfo> relacia_info_skopiruj(jadro::Aplikacia& app);
// Changes the live session's facts (made empty first when there are none).
void relacia_info_zmen(jadro::Aplikacia& app, const std::function<void(jadro::RelaciaInfo&)>& f);

// The slot as the ground floor's session service, for the other subsystems.
jadro::SluzbaRelacie relacia_sluzba();

}  // namespace plocha
