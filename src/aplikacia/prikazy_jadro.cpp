// The commands whose whole work lies in the core.
#include <chrono>
#include <filesystem>

#include "jadro/dennik.hpp"
#include "jadro/pin.hpp"
#include "aplikacia/prikazy.hpp"
#include "aplikacia/stav.hpp"
#include "jadro/subory.hpp"
#include "jadro/text.hpp"
#include "jadro/udalosti.hpp"
#include "aplikacia/strazcovia.hpp"
#include "kiosk/zamok.hpp"
#include "kiosk/cookies.hpp"
#include "kiosk/obsah.hpp"
#include "kiosk/zalohy.hpp"

namespace aplikacia::prikazy {

using namespace jadro;

namespace {

bool pin_platny(std::string_view pin) {
  if (pin.size() < 4 || pin.size() > 8) return false;
  for (const char c : pin) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

constexpr std::size_t dennik_riadkov = 60;

}  // namespace

Odpoved stav(Aplikacia& app) { return Odpoved::uspech(stav_zariadenia_json(stav_zariadenia_zostav(app))); }

Odpoved odpoj(Aplikacia& app, const std::string& pin) {
  if (auto o = pin_skontroluj(app.jadro(), pin)) return Odpoved::odmietnutie(*o);
  dennik_zapis("ručne: odpojiť");
  app.jadro().parovanie_zrus();
  kiosk::kiosk_zamok_uplatni(app);
  kiosk::obsah_zobraz(app);
  stav_oznam(app);
  return Odpoved::uspech("Odpojené");
}

Odpoved obnov(Aplikacia& app) {
  dennik_zapis("ručne: obnoviť");
  kiosk::obsah_zobraz(app);
  return Odpoved::uspech(nullptr);
}

Odpoved ukonci(Aplikacia& app, const std::string& pin) {
  // Only the kiosk setting decides; pairing and a temporary unlock do not.
  if (app.jadro().nastavenia_ziskaj().kiosk) {
    if (auto o = pin_skontroluj(app.jadro(), pin)) return Odpoved::odmietnutie(*o);
  }
  aplikacia_ukonci(app, 0);
  return Odpoved::uspech(nullptr);
}

Odpoved ukazka(Aplikacia& app) {
  if (app.jadro().nastavenia_ziskaj().sparovane()) {
    return Odpoved::uspech("Zariadenie je spárované — ukážka nie je potrebná");
  }
  dennik_zapis("ukážkový režim zapnutý");
  app.jadro().nastavenia_zmen([](Nastavenia& n) { n.ukazka = true; });
  kiosk::obsah_zobraz(app);
  stav_oznam(app);
  return Odpoved::uspech("Ukážka");
}

Odpoved over_pin(Aplikacia& app, const std::string& pin) {
  return Odpoved::uspech(!pin_skontroluj(app.jadro(), pin).has_value());
}

Odpoved nastav_pin(Aplikacia& app, const std::string& stary, const std::string& novy) {
  if (auto o = pin_skontroluj(app.jadro(), stary)) {
    return Odpoved::odmietnutie(*o == pin_nesedi ? std::string("Starý PIN nesedí") : *o);
  }
  const std::string_view pin = orez(novy);
  if (!pin_platny(pin)) return Odpoved::odmietnutie("PIN má 4 až 8 číslic");
  app.jadro().pin_zmen(pin);
  return Odpoved::uspech("PIN zmenený");
}

Odpoved priecinok_dat() { return Odpoved::uspech(utf8_oprav(priecinok_dat_urci().native())); }

Odpoved dennik_posledne() {
  const auto obsah = subor_citaj(dennik_cesta());
  // A journal that cannot be read as text shows as empty.
  if (!obsah || !utf8_platne(*obsah)) return Odpoved::uspech("");
  const auto riadky = riadky_rozdel(*obsah);
  const std::size_t od = riadky.size() > dennik_riadkov ? riadky.size() - dennik_riadkov : 0;
  std::string text;
  for (std::size_t i = od; i < riadky.size(); ++i) {
    if (i > od) text += '\n';
    text += riadky[i];
  }
  return Odpoved::uspech(std::move(text));
}

Odpoved okno_viditelne(Aplikacia& app) {
  const auto* okno = app.shell().okno("main");
  return Odpoved::uspech(okno == nullptr || okno->viditelne());
}

Odpoved zaloha_zmaz(Aplikacia& app, const std::string& nazov) {
  auto odpoved = kiosk::zaloha_vymaz(nazov);
  stav_oznam(app);
  return odpoved;
}

boost::asio::awaitable<Odpoved> vymaz_vsetko(Aplikacia& app, std::string pin) {
  if (auto o = pin_skontroluj(app.jadro(), pin)) co_return Odpoved::odmietnutie(*o);
  dennik_zapis("ručne: vymazať všetky dáta");
  co_await kiosk::data_stranok_zmaz(app);
  std::error_code ec;
  std::filesystem::remove(kiosk::zalohy_cesta(), ec);
  // Everything the settings hold goes back to the defaults, the pairing, the
  // PIN and the permanent grants among them. The journal, the other files of
  // the data folder, the login item, the running support tasks and the rest
  // of the run-time record stay as they are.
  app.jadro().nastavenia_zmen([](Nastavenia& n) { n = Nastavenia{}; });
  kiosk::kiosk_zamok_uplatni(app);
  kiosk::obsah_zobraz(app);
  stav_oznam(app);
  co_return Odpoved::uspech("Všetko vymazané — appka je ako po inštalácii");
}

}  // namespace aplikacia::prikazy
