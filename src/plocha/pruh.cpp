#include "plocha/pruh.hpp"

#include "jadro/dennik.hpp"
#include "jadro/udalosti.hpp"
#include "plocha/plocha.hpp"

namespace plocha {

namespace {
struct Pruh {
  std::mutex zamok;
  PruhStav stav;
};
Pruh& pruh(jadro::Aplikacia& app) { return app.sluzba<Pruh>(); }
}  // namespace

nlohmann::ordered_json pruh_stav_json(const PruhStav& s) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["faza"] = s.faza;
  o["druh"] = s.druh;
  o["bez_obsluhy"] = s.bez_obsluhy;
  o["trvaly"] = s.trvaly;
  o["technik"] = s.technik;
  o["ziadost_do"] = s.ziadost_do;
  o["udalost"] = s.udalost;
  o["udalost_at"] = s.udalost_at;
  o["maly"] = s.maly;
  return o;
}

jadro::Odpoved plocha_stav(jadro::Aplikacia& app) {
  auto& p = pruh(app);
  PruhStav kopia;
  {
    std::lock_guard g(p.zamok);
    kopia = p.stav;
  }
  return jadro::Odpoved::uspech(pruh_stav_json(kopia));
}

jadro::Odpoved plocha_odpoved(jadro::Aplikacia&, bool ok) {
  jadro::dennik_zapis(ok ? "vzdialená plocha: obsluha klikla Povoliť" : "vzdialená plocha: obsluha klikla Odmietnuť");
  // Consent and presence requests come with the session client; until then
  // no request ever waits for the answer.
  return jadro::Odpoved::uspech(false);
}

jadro::Odpoved plocha_ukonci(jadro::Aplikacia& app) {
  const bool ukoncena = plocha::plocha_relacia_ukonci(app);
  if (ukoncena) jadro::dennik_zapis("vzdialená plocha: ukončená obsluhou z pruhu");
  return jadro::Odpoved::uspech(ukoncena);
}

jadro::Odpoved plocha_maly(jadro::Aplikacia& app, bool maly) {
  jadro::dennik_zapis(maly ? "vzdialená plocha: pruh zmenšený na pilulku" : "vzdialená plocha: pruh zväčšený");
  // The layout is kept in "pruh.json" and the window reshaped once the bar
  // window exists; until then the choice lives for this run.
  {
    auto& p = pruh(app);
    std::lock_guard g(p.zamok);
    p.stav.maly = maly;
  }
  jadro::plocha_oznam(app);
  return jadro::Odpoved::uspech(nullptr);
}

}  // namespace plocha
