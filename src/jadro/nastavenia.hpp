// The settings record, kept in "tellavora.json" in the data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace jadro {

// One permanent support grant.
struct TrvalyPristup {
  std::uint64_t id = 0;
  std::string instancia;
  std::string rozsah;
  std::optional<std::uint64_t> user_id;
  std::optional<std::uint64_t> workspace_id;
  std::string technik;
  std::string firma;
  std::string udelene;
  std::string overenie;

  bool operator==(const TrvalyPristup&) const = default;
};

struct Nastavenia {
  std::string api_url;
  std::string token;
  std::string url;
  std::vector<std::string> domeny;
  bool kiosk = false;
  std::string znacka;
  std::string nazov;
  std::int64_t id = 0;
  std::string pin_hash;
  std::string pin_sol;
  std::string posledna_diagnostika;
  std::string posledna_auto_zaloha;
  std::string url_po_sparovani;
  double priblizenie = 0.0;
  bool ukazka = false;
  std::string podpora_id;
  std::string podpora_tajomstvo;
  std::vector<TrvalyPristup> podpora_trvale;

  bool sparovane() const { return !token.empty(); }
  bool operator==(const Nastavenia&) const = default;
};

std::filesystem::path nastavenia_cesta();

// Parses the text of a settings file strictly; nothing on any invalid content.
std::optional<Nastavenia> nastavenia_precitaj(std::string_view text);

// Reads "tellavora.json": a missing, unreadable or invalid file gives the
// defaults, silently. An invalid file is kept aside as
// "tellavora.json.poskodeny" at the first save that replaces it; so is a
// symbolic link, anything but a regular file, and a file larger than
// `nastavenia_max_bajtov`.
Nastavenia nastavenia_nacitaj();

// The largest settings file read; a real one holds a few kilobytes.
inline constexpr std::size_t nastavenia_max_bajtov = 1024 * 1024;

// The exact text of the settings file for a record.
std::string nastavenia_text(const Nastavenia& n);

// One grant as a JSON object with its keys in their declared order (the form
// of the settings file and of the status answers).
nlohmann::ordered_json trvaly_pristup_json(const TrvalyPristup& t);

// Writes "tellavora.json" whole (mode 0600, atomic replace); failures are silent.
void nastavenia_uloz(const Nastavenia& n);

inline Nastavenia nastavenia_klonuj(const Nastavenia& n) { return n; }
inline TrvalyPristup trvaly_pristup_klonuj(const TrvalyPristup& t) { return t; }

}  // namespace jadro
