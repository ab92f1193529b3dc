// The check of the channel's manifest, the offer with one notification per
// version, deferral, the after-session pass and the periodic task.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"

namespace aktualizacie {

// This platform's entry in the manifest's "platforms".
inline constexpr const char* platforma_kluc = "linux-x86_64";

// A release a check found: what the download needs.
struct Vydanie {
  std::string verzia;
  std::string poznamky;
  nlohmann::json manifest;
  std::string url;
  std::string podpis;  // Base64 of the whole minisign signature file
};

// Whether version `a` is newer than `b` (semantic versions; a text that is
// no semantic version is never newer).
bool verzia_novsia(std::string_view a, std::string_view b);

// Reads a manifest answer against the running version: a release, none
// (nothing newer), or an error text.
struct VysledokKontroly {
  std::optional<Vydanie> vydanie;
  std::optional<std::string> chyba;
};
VysledokKontroly manifest_citaj(std::string_view telo, std::string_view bezici);

// The manifest address of the channel below the update service's address.
std::string manifest_adresa(const std::string& zaklad, const std::string& kanal);

// The slot of the last release found.
std::optional<Vydanie> ponuknuta_skopiruj(jadro::Aplikacia& app);

boost::asio::awaitable<void> kontrola_aktualizacii_vykonaj(jadro::Aplikacia& app, bool rucne);
void ponuka_ukaz(jadro::Aplikacia& app);
bool odlozena_je(jadro::Aplikacia& app, const std::string& verzia);
boost::asio::awaitable<void> po_relacii_dokonci(jadro::Aplikacia& app);
boost::asio::awaitable<void> aktualizacie_hliadaj(jadro::Aplikacia& app);

// Detached tasks: the follow-up 3,605 s after an important release was
// deferred, and one manual check started from the menu.
void odlozenie_dobehni_spusti(jadro::Aplikacia& app);
void aktualizacia_kontrola_z_menu(jadro::Aplikacia& app);

// The command: one manual check, null when it has finished.
boost::asio::awaitable<jadro::Odpoved> aktualizacia_skontroluj(jadro::Aplikacia& app);

}  // namespace aktualizacie
