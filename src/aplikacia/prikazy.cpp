// The table of the interface's commands, by name.
#include "aplikacia/prikazy.hpp"

#include <array>

#include "aktualizacie/aktualizacie.hpp"
#include "aktualizacie/instalacia.hpp"
#include "aktualizacie/kontrola.hpp"
#include "kiosk/cookies.hpp"
#include "kiosk/zalohy.hpp"
#include "plocha/pruh.hpp"
#include "podpora/podpora.hpp"
#include "podpora/trvale.hpp"
#include "sprava/diagnostika.hpp"
#include "sprava/parovanie.hpp"
#include "sprava/sken.hpp"

namespace aplikacia {

using namespace jadro;
namespace asio = boost::asio;

namespace {

// A success reply with a null payload, for commands that only act.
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
       // Reading stary into a local fixes that it is read before novy, because function arguments
       // have no set evaluation order.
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
       // Task commands take Argumenty by value because the coroutine runs on after the
       // dispatcher's call returns; a reference parameter could outlive what it refers to.
       co_return co_await prikazy::vymaz_vsetko(a, g.text("pin"));
     }},
    {"sparuj", nullptr,
     [](Aplikacia& a, Argumenty g) -> asio::awaitable<Odpoved> {
       // kod is read before api and then moved into sparuj.
       auto kod = g.text("kod");
       co_return co_await sprava::sparuj(a, std::move(kod), g.text_volitelny("api"));
     }},
    {"diagnostika", nullptr,
     [](Aplikacia& a, Argumenty) -> asio::awaitable<Odpoved> { co_return co_await sprava::diagnostika(a); }},
    {"sken_tlac", nullptr,
     [](Aplikacia& a, Argumenty g) -> asio::awaitable<Odpoved> {
       // The port arrives as a 16-bit unsigned number.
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
       // Reports the support state as JSON, built from podpora_stav_kopia.
       return Odpoved::uspech(podpora::podpora_stav_json(podpora::podpora_stav_kopia(a)));
     }},
    {"podpora_zapni",
     [](Aplikacia& a, const Argumenty&) {
       podpora::podpora_zapni(a);
       // Switching support on or off and issuing a new code all answer with a null success.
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
       // The grant to revoke is named by a 64-bit unsigned id.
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

// These are the length bounds of the table's names. Any name outside 4 to 23 characters is
// rejected before a search, so a new command with a shorter or longer name must move these bounds
// or it will never be found.
constexpr std::size_t najkratsi = 4;  // "stav"
constexpr std::size_t najdlhsi = 23;  // "aktualizacia_skontroluj"

}  // namespace

const Prikaz* prikaz_najdi(std::string_view nazov) {
  // For example, a 30-character name returns null at once, without walking the table.
  if (nazov.size() < najkratsi || nazov.size() > najdlhsi) return nullptr;
  return jadro::prikaz_najdi(tabulka, nazov);
}

bool prikaz_obsluz(Aplikacia& app, VolaniePrikazu volanie) {
  // An out-of-range name answers false, just as an unknown one does, and volanie is left unused.
  if (volanie.nazov.size() < najkratsi || volanie.nazov.size() > najdlhsi) return false;
  return jadro::prikaz_obsluz(app, tabulka, std::move(volanie));
}

}  // namespace aplikacia
