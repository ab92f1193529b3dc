// The command dispatcher: picks a command by its exact name, reads its
// arguments and answers at once on the main thread or from a task.
#include "jadro/prikazy.hpp"

#include <array>
#include <limits>
#include <memory>

#include "aktualizacie/aktualizacie.hpp"
#include "jadro/dennik.hpp"
#include "jadro/panika.hpp"
#include "jadro/prikaz.hpp"
#include "jadro/prostredie.hpp"
#include "kiosk/cookies.hpp"
#include "kiosk/zalohy.hpp"
#include "plocha/pruh.hpp"
#include "podpora/podpora.hpp"
#include "podpora/trvale.hpp"
#include "sprava/diagnostika.hpp"
#include "sprava/parovanie.hpp"
#include "sprava/sken.hpp"

namespace jadro {

namespace asio = boost::asio;

// ---- the argument reader ----

Argumenty::Argumenty(std::string prikaz, nlohmann::json hodnoty)
    : prikaz_(std::move(prikaz)), hodnoty_(std::move(hodnoty)) {}

const nlohmann::json* Argumenty::najdi(std::string_view kluc) const {
  if (!hodnoty_.is_object()) return nullptr;
  const auto it = hodnoty_.find(kluc);
  return it == hodnoty_.end() ? nullptr : &*it;
}

void Argumenty::zly_typ(std::string_view kluc, std::string_view typ) const {
  if (najdi(kluc) == nullptr) {
    throw ChybaArgumentu("príkaz " + prikaz_ + ": chýba argument " + std::string(kluc));
  }
  throw ChybaArgumentu("príkaz " + prikaz_ + ": argument " + std::string(kluc) + " má byť " + std::string(typ));
}

std::string Argumenty::text(std::string_view kluc) const {
  const auto* j = najdi(kluc);
  if (j == nullptr || !j->is_string()) zly_typ(kluc, "text");
  return j->get<std::string>();
}

std::optional<std::string> Argumenty::text_volitelny(std::string_view kluc) const {
  const auto* j = najdi(kluc);
  if (j == nullptr || j->is_null()) return std::nullopt;
  if (!j->is_string()) zly_typ(kluc, "text alebo null");
  return j->get<std::string>();
}

bool Argumenty::ano_nie(std::string_view kluc) const {
  const auto* j = najdi(kluc);
  if (j == nullptr || !j->is_boolean()) zly_typ(kluc, "true alebo false");
  return j->get<bool>();
}

namespace {
bool nezaporne_cele(const nlohmann::json& j) {
  return j.is_number_unsigned() || (j.is_number_integer() && j.get<std::int64_t>() >= 0);
}
}  // namespace

std::uint16_t Argumenty::cislo_u16(std::string_view kluc) const {
  const auto* j = najdi(kluc);
  if (j == nullptr || !nezaporne_cele(*j) || j->get<std::uint64_t>() > std::numeric_limits<std::uint16_t>::max()) {
    zly_typ(kluc, "celé číslo od 0 do 65535");
  }
  return static_cast<std::uint16_t>(j->get<std::uint64_t>());
}

std::uint64_t Argumenty::cislo_u64(std::string_view kluc) const {
  const auto* j = najdi(kluc);
  if (j == nullptr || !nezaporne_cele(*j)) zly_typ(kluc, "nezáporné celé číslo");
  return j->get<std::uint64_t>();
}

// ---- the table ----

namespace {

Odpoved nic() { return Odpoved::uspech(nullptr); }

// Every command of the interface, by name. At-once commands run inside the
// dispatcher on the main thread; task commands run on the runtime.
const std::array<Prikaz, 37> tabulka{{
    {"stav", [](Aplikacia& a, const Argumenty&) { return prikazy::stav(a); }},
    {"odpoj", [](Aplikacia& a, const Argumenty& g) { return prikazy::odpoj(a, g.text("pin")); }},
    {"obnov", [](Aplikacia& a, const Argumenty&) { return prikazy::obnov(a); }},
    {"ukonci", [](Aplikacia& a, const Argumenty& g) { return prikazy::ukonci(a, g.text("pin")); }},
    {"ukazka", [](Aplikacia& a, const Argumenty&) { return prikazy::ukazka(a); }},
    {"over_pin", [](Aplikacia& a, const Argumenty& g) { return prikazy::over_pin(a, g.text("pin")); }},
    {"nastav_pin",
     [](Aplikacia& a, const Argumenty& g) {
       auto stary = g.text("stary");
       return prikazy::nastav_pin(a, stary, g.text("novy"));
     }},
    {"priecinok_dat", [](Aplikacia&, const Argumenty&) { return prikazy::priecinok_dat(); }},
    {"dennik_posledne", [](Aplikacia&, const Argumenty&) { return prikazy::dennik_posledne(); }},
    {"sim_odomkni", [](Aplikacia&, const Argumenty&) { return Odpoved::uspech(false); }},
    {"okno_viditelne", [](Aplikacia& a, const Argumenty&) { return prikazy::okno_viditelne(a); }},
    {"zaloha_zmaz", [](Aplikacia& a, const Argumenty& g) { return prikazy::zaloha_zmaz(a, g.text("nazov")); }},
    {"vymaz_vsetko", nullptr,
     [](Aplikacia& a, Argumenty g) -> asio::awaitable<Odpoved> {
       co_return co_await prikazy::vymaz_vsetko(a, g.text("pin"));
     }},
    {"sparuj", nullptr,
     [](Aplikacia& a, Argumenty g) -> asio::awaitable<Odpoved> {
       auto kod = g.text("kod");
       co_return co_await sprava::sparuj(a, std::move(kod), g.text_volitelny("api"));
     }},
    {"diagnostika", nullptr,
     [](Aplikacia& a, Argumenty) -> asio::awaitable<Odpoved> { co_return co_await sprava::diagnostika(a); }},
    {"sken_tlac", nullptr,
     [](Aplikacia& a, Argumenty g) -> asio::awaitable<Odpoved> {
       co_return co_await sprava::sken_tlac(a, g.cislo_u16("port"));
     }},
    {"zaloha_uloz", nullptr,
     [](Aplikacia& a, Argumenty g) -> asio::awaitable<Odpoved> {
       co_return co_await kiosk::zaloha_uloz(a, g.text("nazov"));
     }},
    {"zaloha_obnov", nullptr,
     [](Aplikacia& a, Argumenty g) -> asio::awaitable<Odpoved> {
       co_return co_await kiosk::zaloha_obnov(a, g.text("nazov"));
     }},
    {"odhlas", nullptr, [](Aplikacia& a, Argumenty) -> asio::awaitable<Odpoved> { co_return co_await kiosk::odhlas(a); }},
    {"cookies_vypis", nullptr,
     [](Aplikacia& a, Argumenty) -> asio::awaitable<Odpoved> { co_return co_await kiosk::cookies_vypis(a); }},
    {"podpora_stav",
     [](Aplikacia& a, const Argumenty&) {
       return Odpoved::uspech(podpora::podpora_stav_json(podpora::podpora_stav_kopia(a)));
     }},
    {"podpora_zapni",
     [](Aplikacia& a, const Argumenty&) {
       podpora::podpora_zapni(a);
       return nic();
     }},
    {"podpora_vypni",
     [](Aplikacia& a, const Argumenty&) {
       podpora::podpora_vypni(a);
       return nic();
     }},
    {"podpora_novy_kod",
     [](Aplikacia& a, const Argumenty&) {
       podpora::podpora_novy_kod(a);
       return nic();
     }},
    {"podpora_predvolena", [](Aplikacia&, const Argumenty&) { return Odpoved::uspech(true); }},
    {"podpora_trvale_stav",
     [](Aplikacia& a, const Argumenty&) { return Odpoved::uspech(podpora::podpora_trvale_stav(a)); }},
    {"podpora_trvaly_udel", nullptr,
     [](Aplikacia& a, Argumenty g) -> asio::awaitable<Odpoved> {
       co_return co_await podpora::podpora_trvaly_udel(a, g.text("rozsah"));
     }},
    {"podpora_trvaly_zrus", nullptr,
     [](Aplikacia& a, Argumenty g) -> asio::awaitable<Odpoved> {
       co_return co_await podpora::podpora_trvaly_zrus(a, g.cislo_u64("id"));
     }},
    {"plocha_stav", [](Aplikacia& a, const Argumenty&) { return plocha::plocha_stav(a); }},
    {"plocha_odpoved", [](Aplikacia& a, const Argumenty& g) { return plocha::plocha_odpoved(a, g.ano_nie("ok")); }},
    {"plocha_ukonci", [](Aplikacia& a, const Argumenty&) { return plocha::plocha_ukonci(a); }},
    {"plocha_maly", [](Aplikacia& a, const Argumenty& g) { return plocha::plocha_maly(a, g.ano_nie("maly")); }},
    {"aktualizacia_stav", [](Aplikacia& a, const Argumenty&) { return aktualizacie::aktualizacia_stav(a); }},
    {"aktualizacia_teraz", nullptr,
     [](Aplikacia& a, Argumenty) -> asio::awaitable<Odpoved> {
       co_return co_await aktualizacie::aktualizacia_teraz(a);
     }},
    {"aktualizacia_odloz",
     [](Aplikacia& a, const Argumenty& g) { return aktualizacie::aktualizacia_odloz(a, g.ano_nie("zajtra")); }},
    {"aktualizacia_zavri", [](Aplikacia& a, const Argumenty&) { return aktualizacie::aktualizacia_zavri(a); }},
    {"aktualizacia_skontroluj", nullptr,
     [](Aplikacia& a, Argumenty) -> asio::awaitable<Odpoved> {
       co_return co_await aktualizacie::aktualizacia_skontroluj(a);
     }},
}};

constexpr std::size_t najkratsi = 4;   // "stav"
constexpr std::size_t najdlhsi = 23;   // "aktualizacia_skontroluj"

Odpoved vnutorna_chyba(const std::string& nazov) { return Odpoved::odmietnutie("príkaz " + nazov + " zlyhal"); }

// The body of a task command: reads the arguments, runs the command and
// answers. A command that fails inside still answers, so the interface is
// never left waiting; the failure is a panic of the task all the same.
asio::awaitable<void> uloha_vykonaj(Aplikacia& app, const Prikaz* prikaz, std::shared_ptr<VolaniePrikazu> volanie) {
  Odpoved odpoved;
  try {
    odpoved = co_await prikaz->uloha(app, Argumenty(volanie->nazov, volanie->argumenty));
  } catch (const ChybaArgumentu& e) {
    odpoved = Odpoved::odmietnutie(e.what());
  } catch (...) {
    volanie->odpovedz(vnutorna_chyba(volanie->nazov));
    throw;
  }
  volanie->odpovedz(std::move(odpoved));
}

}  // namespace

const Prikaz* prikaz_najdi(std::string_view nazov) {
  if (nazov.size() < najkratsi || nazov.size() > najdlhsi) return nullptr;
  for (const auto& p : tabulka) {
    if (p.nazov == nazov) return &p;
  }
  return nullptr;
}

bool okno_zname(std::string_view label) { return label == "main" || label == "nastavenia" || label == "plocha"; }

bool prikaz_obsluz(Aplikacia& app, VolaniePrikazu volanie) {
  const Prikaz* prikaz = prikaz_najdi(volanie.nazov);
  if (prikaz == nullptr) return false;
  // Only the app's own windows reach the dispatcher; a label it does not
  // know means a caller it must not serve.
  if (!okno_zname(volanie.okno)) {
    volanie.odpovedz(Odpoved::odmietnutie("príkaz " + volanie.nazov + " z neznámeho okna"));
    return true;
  }
  if (prikaz->uloha != nullptr) {
    auto v = std::make_shared<VolaniePrikazu>(std::move(volanie));
    uloha_spusti(app.prostredie(), [&app, prikaz, v] { return uloha_vykonaj(app, prikaz, v); });
    return true;
  }
  Odpoved odpoved;
  try {
    odpoved = prikaz->hned(app, Argumenty(volanie.nazov, volanie.argumenty));
  } catch (const ChybaArgumentu& e) {
    odpoved = Odpoved::odmietnutie(e.what());
  } catch (...) {
    panika_zapis(panika_sprava(std::current_exception(), std::source_location::current()));
    odpoved = vnutorna_chyba(volanie.nazov);
  }
  volanie.odpovedz(std::move(odpoved));
  return true;
}

}  // namespace jadro
