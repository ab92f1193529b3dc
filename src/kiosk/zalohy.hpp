// Login backups of the kiosk page, kept in "zalohy.json": named copies of
// the page's cookies from which a lost sign-in is restored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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
  std::int64_t expires = 0;  // Unix seconds; 0: a session cookie

  bool operator==(const Susienka&) const = default;
};

struct Zaloha {
  std::string nazov;
  std::string adresa;
  std::int64_t vytvorene = 0;
  std::vector<Susienka> cookies;

  bool operator==(const Zaloha&) const = default;
};

// At most this many automatic backups stay (the oldest added go first), and
// at most this many backups in all (a new one beyond is refused).
inline constexpr std::size_t zalohy_max_automatickych = 4;
inline constexpr std::size_t zalohy_max = 10;

// Whether the backup's name marks it as automatic ("automatická " first).
bool zaloha_automaticka_je(std::string_view nazov);

// "zalohy.json" in the data folder.
std::filesystem::path zalohy_cesta();

// The file's exact text for a list (compact JSON, keys in their order), and
// the list read back from a text: anything invalid gives no list.
std::string zalohy_text(const std::vector<Zaloha>& zalohy);
std::optional<std::vector<Zaloha>> zalohy_precitaj(std::string_view text);

// The stored backups in file order; a missing or unreadable file gives none.
std::vector<Zaloha> zalohy_nacitaj();

// Writes the whole list (mode 0600, through a temporary file and a rename);
// a failure is ignored.
void zalohy_uloz(const std::vector<Zaloha>& zalohy);

// Adds a backup of the cookies under the (trimmed) name, replacing one of the
// same name, keeping the limits: "záloha „{}“ uložená ({} cookies)" or the
// refusal.
jadro::Odpoved zaloha_pridaj(std::string_view nazov, const std::string& adresa, const std::vector<Susienka>& cookies);

// Restores the named backup into the store of `main` and shows the content
// again: "obnovených {} cookies zo zálohy „{}“" or the refusal.
jadro::Odpoved zaloha_nahraj(jadro::Aplikacia& app, const std::string& nazov);

// Removes the backup with the (trimmed) name: "záloha „{}“ zmazaná", or the
// refusal "záloha „{}“ neexistuje".
jadro::Odpoved zaloha_vymaz(const std::string& nazov);

// The watchdog's daily automatic backup of the page's sign-in: once a local
// day, when the page has cookies; retried by the next cycle otherwise.
boost::asio::awaitable<void> zaloha_automaticka(jadro::Aplikacia& app);

// The commands `zaloha_uloz` and `zaloha_obnov`.
boost::asio::awaitable<jadro::Odpoved> zaloha_uloz(jadro::Aplikacia& app, std::string nazov);
boost::asio::awaitable<jadro::Odpoved> zaloha_obnov(jadro::Aplikacia& app, std::string nazov);

}  // namespace kiosk
