// The update status, the callbacks the application hands the updater at
// setup, the stored preferences "aktualizacie.json", the channel and the
// self-test mode, and the commands that only change the status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "jadro/aplikacia.hpp"
#include "aktualizacie/zostava.hpp"
#include "jadro/odpoved.hpp"

namespace aktualizacie {

struct AktualizaciaStav {
  std::string faza = "nic";  // nic, kontrolujem, aktualne, ponuka, stahujem, instalujem, caka_na_koniec, chyba
  bool ukaz = false;
  std::string aktualna;
  std::string verzia;
  std::string poznamky;
  std::string datum;
  bool dolezita = false;
  int percent = 0;
  std::string chyba;
  std::string kanal;
  std::string aktualizovane_na;
  std::string aktualizovane_poznamky;
  bool relacia = false;

  bool operator==(const AktualizaciaStav&) const = default;
};

nlohmann::ordered_json aktualizacia_stav_json(const AktualizaciaStav& s);

// What the application hands the updater at setup.
struct SpatneVolania {
  std::string zaklad_url;  // the update service's folder: manifests lie below it
  std::function<bool(jadro::Aplikacia&)> zaneprazdnene;
  std::function<std::filesystem::path()> priecinok;
  std::function<void(const std::string&)> zapis;
  std::function<bool(jadro::Aplikacia&, const std::string& titulok, const std::string& text)> oznamenie;
};

// The three functions of the record that belong here: a remote session is
// held or its status is not "nic"; the data folder; a system notification
// while the main window is hidden (answers whether one was shown).
bool zaneprazdnenie_zisti(jadro::Aplikacia& app);
std::filesystem::path priecinok_podaj();
bool oznamenie_aktualizacie_ukaz(jadro::Aplikacia& app, const std::string& titulok, const std::string& text);

// The record as setup fills it, with the build's update address.
SpatneVolania spatne_volania_zostav();


// A copy of the record, or nothing before setup stored it.
std::optional<SpatneVolania> spatne_volania_skopiruj(jadro::Aplikacia& app);
void spatne_volania_uloz(jadro::Aplikacia& app, SpatneVolania v);

// "aktualizácie: {text}" through the record's journal writer, the text
// without its control characters.
void aktualizacie_zapis(jadro::Aplikacia& app, const std::string& text);

// The status: a copy (initial values while it was never changed), and a
// change under its lock followed by the event "aktualizacia".
AktualizaciaStav aktualizacia_stav_skopiruj(jadro::Aplikacia& app);
void aktualizacia_stav_zmen(jadro::Aplikacia& app, const std::function<void(AktualizaciaStav&)>& zmena);

// The stored preferences.
struct Ulozene {
  std::optional<std::string> kanal;
  std::string odlozena_verzia;
  std::int64_t odlozene_do = 0;
  std::string upozornene_na;

  bool operator==(const Ulozene&) const = default;
};

std::optional<std::filesystem::path> ulozene_cesta(jadro::Aplikacia& app);
Ulozene ulozene_citaj_text(std::string_view text);
std::string ulozene_text(const Ulozene& u);
Ulozene ulozene_nacitaj(jadro::Aplikacia& app);
void ulozene_uloz(jadro::Aplikacia& app, const Ulozene& u);

// "test" when DORVENTIS_KANAL is "test" or the stored channel is "test",
// else "stabilny".
std::string kanal_zisti(jadro::Aplikacia& app);
// DORVENTIS_SKUSKA_AKTUALIZACIA is exactly "1".
bool skuska_je();

// The commands of the update overlay that only change the status.
jadro::Odpoved aktualizacia_stav(jadro::Aplikacia& app);
jadro::Odpoved aktualizacia_odloz(jadro::Aplikacia& app, bool zajtra);
jadro::Odpoved aktualizacia_zavri(jadro::Aplikacia& app);

}  // namespace aktualizacie
