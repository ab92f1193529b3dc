// The remote-desktop session slot as the other subsystems reach it: support
// and the remote commands start sessions, the watchdog and the updater ask
// whether one runs, permanent access reads the live session's facts. The
// session subsystem fills the service in when the application is set up;
// until then (and in tests that leave it empty) no session ever runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "jadro/aplikacia.hpp"

namespace jadro {

// The live session's facts that support reads (the grant offer among them).
struct RelaciaInfo {
  std::string relacia;
  std::string technik;
  std::string zaklad;
  bool potvrdene = false;
  bool ponuka_technik = false;
  std::optional<std::string> ponuka_firma;
};

struct SluzbaRelacie {
  // Starts a session (or answers why not); one Slovak text.
  std::function<std::string(Aplikacia&, const std::string& api, const std::string& poverenie,
                            const std::string& relacia, const std::optional<std::string>& podpora_id)>
      spusti;
  // Ends the running session; true when one ran.
  std::function<bool(Aplikacia&)> ukonci;
  // Whether a session is held.
  std::function<bool(Aplikacia&)> bezi;
  // When the last session ended, Unix seconds (0: none since start).
  std::function<std::int64_t(Aplikacia&)> koniec_cas;
  // A copy of the live session's facts; nothing while no session is held.
  std::function<std::optional<RelaciaInfo>(Aplikacia&)> info;
};

// Installs the service; called once while the application is set up.
void relacia_sluzba_nastav(Aplikacia& app, SluzbaRelacie sluzba);

// The service's operations; each answers as if no session ran while the
// service is not installed ("plocha: neplatná relácia" for a start).
std::string plocha_spusti(Aplikacia& app, const std::string& api, const std::string& poverenie,
                          const std::string& relacia, const std::optional<std::string>& podpora_id);
bool plocha_relacia_ukonci(Aplikacia& app);
bool plocha_bezi(Aplikacia& app);
std::int64_t relacia_koniec_cas(Aplikacia& app);
std::optional<RelaciaInfo> relacia_info_skopiruj(Aplikacia& app);

}  // namespace jadro
