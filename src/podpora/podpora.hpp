// Remote support by code: the process-wide support state, switching support
// on and off, the one start of the poll and signal tasks, and the notifier
// that wakes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/prostredie.hpp"
#include "jadro/udalosti.hpp"
#include "platforma/spravca.hpp"

namespace podpora {

// What the support screen shows. Never saved: every start begins here.
struct PodporaStav {
  bool zapnute = false;
  std::string id;
  std::string kod;
  std::int64_t kod_plati = 0;
  std::string faza = "vypnute";  // "vypnute", "registrujem", "caka", "chyba", "relacia"
  std::string chyba;
  std::string technik;
  bool signal = false;

  bool operator==(const PodporaStav&) const = default;
};

// Where support reaches the remote desktop, and its source of randomness.
// Empty members mean the program's own; tests set them before the tasks start.
struct Napojenia {
  std::function<std::string(jadro::Aplikacia&, const std::string& api, const std::string& tajomstvo,
                            const std::string& relacia, const std::string& podpora_id)>
      plocha_spusti;
  std::function<bool(jadro::Aplikacia&)> plocha_bezi;
  std::function<double()> nahoda;  // uniform in [0, 1)
  // The owner's confirmation with the administrator's password.
  std::shared_ptr<platforma::SpravcaPotvrdenie> spravca;
};

// The support subsystem's process-wide state (one per application).
struct Podpora {
  std::mutex zamok;  // guards `stav` only
  PodporaStav stav;
  std::atomic<bool> ulohy_spustene{false};
  std::atomic<bool> novy_kod_ziadany{false};
  // Wakes the support tasks early (notify-one, one stored permit).
  jadro::Podnet podnet;
  Napojenia napojenia;
  // Grant requests under way and a counter moved at each one's start and
  // end: the poll leaves the grant lists alone while a grant may be between
  // the server and the settings (see `UdelenieStraz`).
  std::atomic<unsigned> udelenia_prebiehaju{0};
  std::atomic<std::uint64_t> udelenia_generacia{0};
  // Server grants the poll has tried to revoke in the current round (used
  // by the poll task alone, which runs one cycle at a time).
  std::unordered_set<std::uint64_t> odvolania_skusane;
};

Podpora& podpora(jadro::Aplikacia& app);

// Held by the grant command from before its request until the grant is
// stored, so that a poll answer read meanwhile neither revokes the new grant
// on the server nor drops it locally.
class UdelenieStraz {
 public:
  explicit UdelenieStraz(jadro::Aplikacia& app);
  ~UdelenieStraz();
  UdelenieStraz(const UdelenieStraz&) = delete;
  UdelenieStraz& operator=(const UdelenieStraz&) = delete;

 private:
  Podpora& p_;
};

// Changes the support state under its lock with `zmena(PodporaStav&)`, then
// (lock released) emits the event `podpora`.
template <class F>
void podpora_stav_zmen(jadro::Aplikacia& app, F&& zmena) {
  auto& p = podpora(app);
  {
    std::lock_guard g(p.zamok);
    zmena(p.stav);
  }
  jadro::podpora_oznam(app);
}

// A copy of the support state taken under its lock.
PodporaStav podpora_stav_kopia(jadro::Aplikacia& app);
// The answer of `podpora_stav`: the fields in their declared order.
nlohmann::ordered_json podpora_stav_json(const PodporaStav& s);

// Switches support by code on and starts the support tasks once.
void podpora_zapni(jadro::Aplikacia& app);
// Switches support by code off; the tasks keep running and go idle.
void podpora_vypni(jadro::Aplikacia& app);
// Starts the support tasks unless they run already; wakes them in any case.
void podpora_ulohy_spusti(jadro::Aplikacia& app);
// Asks the support poll for a new one-time code at once.
void podpora_novy_kod(jadro::Aplikacia& app);

// Whether the support channel is needed: support is on, a remote-desktop
// session is held, or a permanent grant exists.
bool signal_potreba_over(jadro::Aplikacia& app);

// A support ID: exactly nine ASCII digits, the first not "0".
bool podpora_id_over(std::string_view id);
// A registration that can be used: a valid ID and a secret of exactly 64
// bytes that can stand in an HTTP header value (it travels as the Bearer
// value).
bool registracia_pouzitelna(std::string_view id, std::string_view tajomstvo);

// The remote desktop as support sees it (through `Napojenia` when set).
bool plocha_bezi(jadro::Aplikacia& app);
std::string plocha_spusti(jadro::Aplikacia& app, const std::string& api, const std::string& tajomstvo,
                          const std::string& relacia, const std::string& podpora_id);

}  // namespace podpora
