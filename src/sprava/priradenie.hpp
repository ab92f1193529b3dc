// The device assignment that "/api/pair/me" answers, its strict reader, and
// the brand shown from the settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "jadro/aplikacia.hpp"

namespace sprava {

struct Stav {
  std::uint64_t id = 0;
  std::string name;
  std::string purpose;
  std::optional<std::string> path;
  std::vector<std::string> domeny;
  std::optional<bool> kiosk;
  std::optional<std::string> prikaz;
  nlohmann::json nastavenia;  // null when absent
  bool vodoznak = false;
  std::optional<std::string> verejna_ip;
};

struct PriradenieVysledok {
  std::optional<Stav> stav;
  std::string chyba;  // the reader's description when unreadable
};

// Reads the answer body strictly: every key optional, null only where the
// record allows it, wrong types, a repeated key, or text after the value make
// it unreadable. An array is read by position.
PriradenieVysledok priradenie_citaj(std::string_view text);

// The brand key an assignment carries: `nastavenia.znacka` when it is a text,
// else empty.
std::string znacka_zo_stavu(const Stav& s);

// The brand key of the attendance terminal.
inline constexpr std::string_view znacka_dochadzka_kluc = "dorsavita";

// Shows the brand held in the setting `znacka` (menu-bar icon and tooltip,
// application icon), on the main thread.
void znacka_uplatni(jadro::Aplikacia& app);

}  // namespace sprava
