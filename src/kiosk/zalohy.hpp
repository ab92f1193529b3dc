// Login backups of the kiosk page, kept in "zalohy.json".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jadro/aplikacia.hpp"

namespace kiosk {

struct Susienka {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  bool secure = false;
  bool http_only = false;
  std::optional<std::int64_t> expires;
};

struct Zaloha {
  std::string nazov;
  std::string adresa;
  std::int64_t vytvorene = 0;
  std::vector<Susienka> cookies;
};

// The stored backups in file order; a missing or unreadable file gives none.
std::vector<Zaloha> zalohy_nacitaj();

// Removes the backup with the name; false when there is none.
bool zaloha_vymaz(const std::string& nazov);

// The watchdog's daily automatic backup of the page's sign-in.
void zaloha_automaticka(jadro::Aplikacia& app);

}  // namespace kiosk
