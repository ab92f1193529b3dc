// The session bar's status and the bar's commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"

namespace plocha {

// What the session bar shows: the session status and the bar's pill flag.
struct PruhStav {
  std::string faza = "nic";  // "nic", "pripojeny" or "ziadost"
  std::string druh;          // "suhlas" or "pritomnost" while a request waits
  bool bez_obsluhy = false;
  bool trvaly = false;
  std::string technik;
  std::int64_t ziadost_do = 0;
  std::string udalost;
  std::int64_t udalost_at = 0;
  bool maly = false;

  bool operator==(const PruhStav&) const = default;
};

nlohmann::ordered_json pruh_stav_json(const PruhStav& s);

// A snapshot of the session status with the bar's pill flag.
PruhStav plocha_stav_zostav(jadro::Aplikacia& app);

// The saved layout of the bar ("pruh.json").
struct Poloha {
  bool maly = false;
  std::optional<std::string> monitor;
  std::optional<double> fx, fy;

  bool operator==(const Poloha&) const = default;
};

// The file form: {"maly":…,"monitor":…,"fx":…,"fy":…}, compact.
std::string pruh_uloz(const Poloha& p);
// The object form or the four values as an array; anything else (a repeated
// key, a wrong type, no JSON) gives the default record.
Poloha pruh_rozober(std::string_view text);
std::filesystem::path pruh_cestu_zostav();
// The cached layout, read from the file on first use.
Poloha pruh_nacitaj(jadro::Aplikacia& app);

// Asks the main thread to show the bar for the phase ("nic" removes it).
void pruh_obnov(jadro::Aplikacia& app, const std::string& faza);
// Main thread: builds, reshapes, shows or removes the bar window "plocha".
void pruh_ukaz(jadro::Aplikacia& app, const std::string& faza);
// The bar's logical size in a phase with the pill flag of the layout.
std::pair<double, double> pruh_velkost(const std::string& faza, bool maly);

// The bar commands.
jadro::Odpoved plocha_stav(jadro::Aplikacia& app);
jadro::Odpoved plocha_odpoved(jadro::Aplikacia& app, bool ok);
jadro::Odpoved plocha_ukonci(jadro::Aplikacia& app);
jadro::Odpoved plocha_maly(jadro::Aplikacia& app, bool maly);

}  // namespace plocha
