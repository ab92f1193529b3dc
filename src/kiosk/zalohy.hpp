// Login backups of the kiosk page, kept in "zalohy.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"

namespace kiosk {

struct Susienka {
  std::string name;
  std::string value;
  std::optional<std::string> domain;
  std::optional<std::string> path;
  bool secure = false;
  bool http_only = false;
  std::int64_t expires = 0;
};

struct Zaloha {
  std::string nazov;
  std::string adresa;
  std::int64_t vytvorene = 0;
  std::vector<Susienka> cookies;
};

// "zalohy.json" in the data folder.
std::filesystem::path zalohy_cesta();

// The stored backups in file order; a missing or unreadable file gives none.
std::vector<Zaloha> zalohy_nacitaj();

// Removes the backup with the (trimmed) name: "záloha „{}“ zmazaná", or the
// refusal "záloha „{}“ neexistuje".
jadro::Odpoved zaloha_vymaz(const std::string& nazov);

// The watchdog's daily automatic backup of the page's sign-in.
void zaloha_automaticka(jadro::Aplikacia& app);

// The commands `zaloha_uloz` and `zaloha_obnov`.
boost::asio::awaitable<jadro::Odpoved> zaloha_uloz(jadro::Aplikacia& app, std::string nazov);
boost::asio::awaitable<jadro::Odpoved> zaloha_obnov(jadro::Aplikacia& app, std::string nazov);

}  // namespace kiosk
