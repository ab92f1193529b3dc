#include "plocha/pruh.hpp"

#include "jadro/dennik.hpp"
#include "jadro/udalosti.hpp"
#include "plocha/plocha.hpp"
#include "plocha/stav.hpp"

namespace plocha {

namespace {
struct Pruh {
  std::mutex zamok;
  bool maly = false;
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

PruhStav plocha_stav_zostav(jadro::Aplikacia& app) {
  const auto s = plocha_stav_kopia(app);
  PruhStav p{s.faza, s.druh, s.bez_obsluhy, s.trvaly, s.technik, s.ziadost_do, s.udalost, s.udalost_at, false};
  auto& b = pruh(app);
  std::lock_guard g(b.zamok);
  p.maly = b.maly;
  return p;
}

void pruh_obnov(jadro::Aplikacia&, const std::string&) {
  // The bar window comes with the window shell's support for it; the status
  // and the event already tell the interface what to show.
}

jadro::Odpoved plocha_stav(jadro::Aplikacia& app) {
  return jadro::Odpoved::uspech(pruh_stav_json(plocha_stav_zostav(app)));
}

jadro::Odpoved plocha_odpoved(jadro::Aplikacia& app, bool ok) {
  jadro::dennik_zapis(ok ? "vzdialená plocha: obsluha klikla Povoliť" : "vzdialená plocha: obsluha klikla Odmietnuť");
  return jadro::Odpoved::uspech(ziadost_odpovedz(app, ok));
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
    p.maly = maly;
  }
  jadro::plocha_oznam(app);
  pruh_obnov(app, plocha_stav_kopia(app).faza);
  return jadro::Odpoved::uspech(nullptr);
}

}  // namespace plocha
