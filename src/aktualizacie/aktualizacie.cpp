#include "aktualizacie/aktualizacie.hpp"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "jadro/udalosti.hpp"
#include "konfig.hpp"
#include "plocha/plocha.hpp"

namespace aktualizacie {

namespace {

struct Aktualizacie {
  std::mutex zamok;
  AktualizaciaStav stav;
  bool nacitane = false;
};

// Changes the update status under its lock (filling the fixed values on
// first use) and answers a copy.
template <class F>
AktualizaciaStav zmen(jadro::Aplikacia& app, F&& zmena) {
  auto& a = app.sluzba<Aktualizacie>();
  std::lock_guard g(a.zamok);
  if (!a.nacitane) {
    a.stav.aktualna = konfig::verzia;
    a.stav.kanal = kanal_zisti();
    a.nacitane = true;
  }
  zmena(a.stav);
  return a.stav;
}

}  // namespace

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

std::string kanal_zisti() {
  const char* kanal = std::getenv("DORVENTIS_KANAL");
  return kanal != nullptr && std::string_view(kanal) == "test" ? "test" : "stabilny";
}

jadro::Odpoved aktualizacia_stav(jadro::Aplikacia& app) {
  auto s = zmen(app, [](AktualizaciaStav&) {});
  s.relacia = plocha::plocha_bezi(app);
  return jadro::Odpoved::uspech(aktualizacia_stav_json(s));
}

boost::asio::awaitable<jadro::Odpoved> aktualizacia_teraz(jadro::Aplikacia&) {
  // Offers come with the update client; until one is offered there is
  // nothing to download.
  co_return jadro::Odpoved::odmietnutie("Žiadna nová verzia nie je k dispozícii.");
}

jadro::Odpoved aktualizacia_odloz(jadro::Aplikacia& app, bool) {
  // Storing the deferral of an offered version comes with the update client.
  zmen(app, [](AktualizaciaStav& s) {
    s.ukaz = false;
    if (s.faza == "chyba") s.faza = "ponuka";
  });
  jadro::aktualizacia_oznam(app);
  return jadro::Odpoved::uspech(nullptr);
}

jadro::Odpoved aktualizacia_zavri(jadro::Aplikacia& app) {
  zmen(app, [](AktualizaciaStav& s) {
    s.ukaz = false;
    s.aktualizovane_na.clear();
    s.aktualizovane_poznamky.clear();
    if (s.faza == "aktualne" || s.faza == "chyba") s.faza = "nic";
  });
  jadro::aktualizacia_oznam(app);
  return jadro::Odpoved::uspech(nullptr);
}

boost::asio::awaitable<jadro::Odpoved> aktualizacia_skontroluj(jadro::Aplikacia&) {
  // The check of the channel's manifest comes with the update client.
  co_return jadro::Odpoved::uspech(nullptr);
}

}  // namespace aktualizacie
