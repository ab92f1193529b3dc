// The displays the technician works on and the idle time of the person at
// the computer. The display list is read afresh on every call; the selected
// display and the record of local input live for the whole process.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platforma/obrazovky.hpp"

namespace plocha {

struct Displej {
  std::string nazov;
  std::uint64_t i = 0;  // index in the list, main display first
  double w = 0, h = 0;
  double x = 0, y = 0;
  std::uint32_t id = 0;
  bool hlavny = false;

  bool operator==(const Displej&) const = default;
};

// The platform the displays and the idle time come from; process-wide. Until
// one is set, the window-less form answers.
void obrazovky_platforma_nastav(std::shared_ptr<platforma::Obrazovky> p);
std::shared_ptr<platforma::Obrazovky> obrazovky_platforma();

// The display list: main display first, the others in the system's order,
// named by their place in that order. Never empty.
std::vector<Displej> obrazovky_zisti();
// The same from given system facts (pure).
std::vector<Displej> obrazovky_zostav(const std::optional<std::vector<platforma::MonitorSystemu>>& monitory,
                                      std::pair<double, double> hlavna_velkost);

// The selected display; an index that no longer exists falls back to 0.
Displej obrazovka_zvolena();
// Selects display i, or answers "monitor {i+1} neexistuje (zariadenie má {n})".
std::variant<Displej, std::string> monitor_zvol(std::uint64_t i);
std::uint64_t zvoleny_monitor();
void zvoleny_monitor_nastav(std::uint64_t i);

// A point given as fractions of the selected display, on the desktop.
std::pair<double, double> poloha_prepocitaj(double fx, double fy);

// Whole milliseconds since a process-wide monotonic origin (the program's
// clock, so tests may speed it up); never below 0.
std::int64_t hodiny_ms();

// What is known about the person's own input.
struct MiestnyVstup {
  bool videny = false;
  std::int64_t posledny_ms = 0;
  // Periods (start, end) of our own injected input; end is the largest value
  // while an injection runs. At most 256, the oldest dropped first.
  std::deque<std::pair<std::int64_t, std::int64_t>> okna;
};

// Whether an idle reading of the system (seconds) is plausible: finite, not
// negative, less than a year.
bool necinnost_platna(double necinnost_s);

// Records the last input the system reports (seconds ago, at `teraz_ms`)
// unless it falls into an injection window; false when the reading is not
// plausible (not finite, negative, a year or more).
bool vstup_zaznam_obnov(MiestnyVstup& z, double necinnost_s, std::int64_t teraz_ms);
void okno_otvor(MiestnyVstup& z, std::int64_t teraz_ms);
void okno_zatvor(MiestnyVstup& z, std::int64_t teraz_ms);

// The same over the process-wide record and the platform's idle reading.
std::optional<std::uint64_t> necinnost_zisti();
bool miestny_vstup_zisti(std::int64_t t);
void vstup_okno_otvor();
void vstup_okno_zatvor();
// Forgets what is known (tests).
void miestny_vstup_vynuluj();

}  // namespace plocha
