// Remote support by code: the support state and switching support on and off.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/prostredie.hpp"

namespace podpora {

struct PodporaStav {
  bool zapnute = false;
  std::string id;
  std::string kod;
  std::int64_t kod_plati = 0;
  std::string faza = "vypnute";
  std::string chyba;
  std::string technik;
  bool signal = false;

  bool operator==(const PodporaStav&) const = default;
};

// The support subsystem's process-wide state (one per application).
struct Podpora {
  std::mutex zamok;
  PodporaStav stav;
  std::atomic<bool> ulohy_spustene{false};
  std::atomic<bool> novy_kod_ziadany{false};
  // Wakes the support tasks early.
  jadro::Podnet podnet;
};

Podpora& podpora(jadro::Aplikacia& app);

// Switches support by code on and starts the support tasks once.
void podpora_zapni(jadro::Aplikacia& app);
// Switches support by code off.
void podpora_vypni(jadro::Aplikacia& app);
// Starts the support tasks unless they run already; wakes them in any case.
void podpora_ulohy_spusti(jadro::Aplikacia& app);

PodporaStav podpora_stav_kopia(jadro::Aplikacia& app);
nlohmann::ordered_json podpora_stav_json(const PodporaStav& s);

// Asks the support poll for a new one-time code at once.
void podpora_novy_kod(jadro::Aplikacia& app);

}  // namespace podpora
