/*
 * Keeps the updater's shared state per application: a status record and a callback record, each in
 * an application service guarded by its own mutex, read by copy and written under the lock. The
 * status is built lazily from the build version and the channel, and each change made through
 * aktualizacia_stav_zmen is followed by jadro::aktualizacia_oznam. The callbacks supply the
 * journal writer, the data folder, the busy test and the notification. The preferences file lives
 * in that data folder, so reading or writing it before spatne_volania_uloz gives the defaults or
 * does nothing.
 */
#include "aktualizacie/aktualizacie.hpp"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "aktualizacie/kontrola.hpp"
#include "jadro/dennik.hpp"
#include "jadro/json.hpp"
#include "jadro/relacia.hpp"
#include "jadro/subory.hpp"
#include "jadro/udalosti.hpp"
#include "konfig.hpp"
#include "plocha/stav.hpp"
#include "siet/adresy.hpp"

namespace aktualizacie {

namespace {

// Empty until the first change, so copies taken before it are rebuilt from pociatocny on each
// call.
struct Stav {
  std::mutex zamok;
  std::optional<AktualizaciaStav> stav;
};

// Empty until spatne_volania_uloz; readers get a copy, so the callbacks run outside this lock.
struct Volania {
  std::mutex zamok;
  std::optional<SpatneVolania> volania;
};

// kanal_zisti reads the environment and the preferences file, so building the initial status does
// file reading.
AktualizaciaStav pociatocny(jadro::Aplikacia& app) {
  AktualizaciaStav s;
  s.aktualna = verzia_zostav();
  s.kanal = kanal_zisti(app);
  return s;
}

}  // namespace

// ordered_json keeps the keys in the order they are set here.
nlohmann::ordered_json aktualizacia_stav_json(const AktualizaciaStav& s) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["faza"] = s.faza;
  o["ukaz"] = s.ukaz;
  o["aktualna"] = s.aktualna;
  o["verzia"] = s.verzia;
  o["poznamky"] = s.poznamky;
  o["datum"] = s.datum;
  o["dolezita"] = s.dolezita;
  o["percent"] = s.percent;
  o["chyba"] = s.chyba;
  o["kanal"] = s.kanal;
  o["aktualizovane_na"] = s.aktualizovane_na;
  o["aktualizovane_poznamky"] = s.aktualizovane_poznamky;
  o["relacia"] = s.relacia;
  return o;
}

// Busy while a remote session runs, or while the plocha status phase is anything but "nic".
bool zaneprazdnenie_zisti(jadro::Aplikacia& app) {
  if (jadro::plocha_bezi(app)) return true;
  return plocha::plocha_stav_kopia(app).faza != "nic";
}

std::filesystem::path priecinok_podaj() { return jadro::priecinok_dat_urci(); }

// Runs on the main thread through hlavne().vykonaj; answers false when no window named "main"
// exists or when it is visible.
bool oznamenie_aktualizacie_ukaz(jadro::Aplikacia& app, const std::string& titulok, const std::string& text) {
  bool ukazane = false;
  app.hlavne().vykonaj([&] {
    auto* okno = app.shell().okno("main");
    if (!okno || okno->viditelne()) return;
    app.shell().oznamenie_ukaz(std::string(konfig::produkt) + " — " + titulok, text);
    ukazane = true;
  });
  return ukazane;
}

SpatneVolania spatne_volania_zostav() {
  SpatneVolania v;
  v.zaklad_url = zaklad_url_zostav();
  v.zaneprazdnene = zaneprazdnenie_zisti;
  v.priecinok = priecinok_podaj;
  v.zapis = [](const std::string& t) { jadro::dennik_zapis(t); };
  v.oznamenie = oznamenie_aktualizacie_ukaz;
  return v;
}

std::optional<SpatneVolania> spatne_volania_skopiruj(jadro::Aplikacia& app) {
  auto& v = app.sluzba<Volania>();
  std::lock_guard g(v.zamok);
  return v.volania;
}

void spatne_volania_uloz(jadro::Aplikacia& app, SpatneVolania nove) {
  auto& v = app.sluzba<Volania>();
  std::lock_guard g(v.zamok);
  v.volania = std::move(nove);
}

void aktualizacie_zapis(jadro::Aplikacia& app, const std::string& text) {
  // The lines carry texts of the manifest, the update service and the
  // archive (versions, addresses, error texts): none may break a line.
  const auto v = spatne_volania_skopiruj(app);
  if (v && v->zapis) v->zapis("aktualizácie: " + siet::riadiace_odstran(text));
}

// A never-changed status is built outside the lock and not stored, so each such call reads the
// preferences again.
AktualizaciaStav aktualizacia_stav_skopiruj(jadro::Aplikacia& app) {
  auto& s = app.sluzba<Stav>();
  {
    std::lock_guard g(s.zamok);
    if (s.stav) return *s.stav;
  }
  return pociatocny(app);
}

void aktualizacia_stav_zmen(jadro::Aplikacia& app, const std::function<void(AktualizaciaStav&)>& zmena) {
  auto& s = app.sluzba<Stav>();
  bool je = false;
  {
    std::lock_guard g(s.zamok);
    je = s.stav.has_value();
  }
  // The initial values read the preferences: made without the lock. Once
  // made, the status is never removed.
  std::optional<AktualizaciaStav> zaciatok;
  if (!je) zaciatok = pociatocny(app);
  {
    std::lock_guard g(s.zamok);
    // A status stored by another thread between the two locks is kept and zaciatok is dropped;
    // when s.stav is empty here, zaciatok is filled, because je was false and a status is never
    // removed.
    if (!s.stav) s.stav = std::move(zaciatok);
    zmena(*s.stav);
  }
  // Sent after the lock is released, so a listener that copies the status does not wait on this
  // lock.
  jadro::aktualizacia_oznam(app);
}

std::optional<std::filesystem::path> ulozene_cesta(jadro::Aplikacia& app) {
  const auto v = spatne_volania_skopiruj(app);
  if (!v || !v->priecinok) return std::nullopt;
  return v->priecinok() / "aktualizacie.json";
}

Ulozene ulozene_citaj_text(std::string_view text) {
  // Strict: repeated keys, another type or null in a text member make the
  // whole file read as the defaults.
  if (!jadro::json_hlbka_v_medziach(text)) return {};
  std::set<std::string> videne;
  bool opakovany = false;
  // Only top-level keys (depth 1) are recorded, and a second sighting of a key flags the file;
  // returning true keeps every value.
  nlohmann::json::parser_callback_t sleduj = [&](int hlbka, nlohmann::json::parse_event_t udalost,
                                                 nlohmann::json& hodnota) {
    if (hlbka == 1 && udalost == nlohmann::json::parse_event_t::key && hodnota.is_string()) {
      if (!videne.insert(hodnota.get<std::string>()).second) opakovany = true;
    }
    return true;
  };
  // With exceptions off, invalid text yields a discarded value, which is not an object, so it
  // reads as the defaults.
  nlohmann::json j = nlohmann::json::parse(text, sleduj, false);
  if (opakovany || !j.is_object()) return {};
  Ulozene u;
  // A null kanal leaves the channel unset; any other non-string value refuses the file.
  if (auto it = j.find("kanal"); it != j.end()) {
    if (it->is_string()) {
      u.kanal = it->get<std::string>();
    } else if (!it->is_null()) {
      return {};
    }
  }
  // A missing key keeps the default, while a present value that is not a string, null included,
  // refuses the file.
  auto text_clen = [&](const char* k, std::string& ciel) {
    auto it = j.find(k);
    if (it == j.end()) return true;
    if (!it->is_string()) return false;
    ciel = it->get<std::string>();
    return true;
  };
  if (!text_clen("odlozena_verzia", u.odlozena_verzia) || !text_clen("upozornene_na", u.upozornene_na)) return {};
  if (auto it = j.find("odlozene_do"); it != j.end()) {
    if (it->is_number_integer()) {
      u.odlozene_do = it->get<std::int64_t>();
      // An integer above INT64_MAX, such as 9223372036854775808, parses as unsigned and is
      // refused.
      if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return {};
    } else {
      return {};
    }
  }
  return u;
}

std::string ulozene_text(const Ulozene& u) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  // An unset channel is written as null, which ulozene_citaj_text reads back as unset.
  o["kanal"] = u.kanal ? nlohmann::ordered_json(*u.kanal) : nlohmann::ordered_json(nullptr);
  o["odlozena_verzia"] = u.odlozena_verzia;
  o["odlozene_do"] = u.odlozene_do;
  o["upozornene_na"] = u.upozornene_na;
  // Two-space indent; invalid UTF-8 in a string is replaced instead of throwing.
  return o.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

Ulozene ulozene_nacitaj(jadro::Aplikacia& app) {
  const auto cesta = ulozene_cesta(app);
  if (!cesta) return {};
  // Any outcome but precitany, with the read bounded to 64 * 1024 bytes, gives the defaults.
  const auto s = jadro::subor_citaj_obmedzene(*cesta, 64 * 1024);
  if (s.stav != jadro::SuborObsah::Stav::precitany) return {};
  return ulozene_citaj_text(s.obsah);
}

void ulozene_uloz(jadro::Aplikacia& app, const Ulozene& u) {
  const auto cesta = ulozene_cesta(app);
  if (!cesta) return;
  if (!jadro::priecinok_vytvor(cesta->parent_path())) return;
  jadro::subor_zapis(*cesta, ulozene_text(u));
}

std::string kanal_zisti(jadro::Aplikacia& app) {
  const char* premenna = std::getenv("DORVENTIS_KANAL");
  if (premenna != nullptr && std::string_view(premenna) == "test") return "test";
  // The variable outranks the file, and any value other than "test" in either gives "stabilny".
  if (ulozene_nacitaj(app).kanal == "test") return "test";
  return "stabilny";
}

bool skuska_je() {
  const char* premenna = std::getenv("DORVENTIS_SKUSKA_AKTUALIZACIA");
  return premenna != nullptr && std::string_view(premenna) == "1";
}

jadro::Odpoved aktualizacia_stav(jadro::Aplikacia& app) {
  auto s = aktualizacia_stav_skopiruj(app);
  const auto v = spatne_volania_skopiruj(app);
  // relacia is computed on each request from the busy callback and is never stored in the status.
  s.relacia = v && v->zaneprazdnene && v->zaneprazdnene(app);
  return jadro::Odpoved::uspech(aktualizacia_stav_json(s));
}

jadro::Odpoved aktualizacia_odloz(jadro::Aplikacia& app, bool zajtra) {
  const auto s = aktualizacia_stav_skopiruj(app);
  // Added to jadro::cas_zisti(): zajtra gives 86'400; otherwise an important release gives 3'600
  // and any other release 21'600.
  const std::int64_t perioda = zajtra ? 86'400 : (s.dolezita ? 3'600 : 21'600);
  auto u = ulozene_nacitaj(app);
  u.odlozena_verzia = s.verzia;
  u.odlozene_do = jadro::cas_zisti() + perioda;
  ulozene_uloz(app, u);
  aktualizacie_zapis(app, s.verzia + " odložená (" + (zajtra ? "zajtra" : "neskôr") + ")");
  aktualizacia_stav_zmen(app, [](AktualizaciaStav& st) {
    st.ukaz = false;
    // An error phase falls back to "ponuka" so that the offer stays available.
    if (st.faza == "chyba") st.faza = "ponuka";
  });
  // Only an important release that is put off for later starts odlozenie_dobehni_spusti.
  if (!zajtra && s.dolezita) odlozenie_dobehni_spusti(app);
  return jadro::Odpoved::uspech(nullptr);
}

jadro::Odpoved aktualizacia_zavri(jadro::Aplikacia& app) {
  aktualizacia_stav_zmen(app, [](AktualizaciaStav& s) {
    s.ukaz = false;
    s.aktualizovane_na.clear();
    s.aktualizovane_poznamky.clear();
    // Only the finished phases reset to "nic", so a download or install in progress keeps its
    // phase.
    if (s.faza == "aktualne" || s.faza == "chyba") s.faza = "nic";
  });
  return jadro::Odpoved::uspech(nullptr);
}

}  // namespace aktualizacie
