#include "podpora/podpora.hpp"

namespace podpora {

Podpora& podpora(jadro::Aplikacia& app) { return app.sluzba<Podpora>(); }

void podpora_ulohy_spusti(jadro::Aplikacia& app) {
  auto& p = podpora(app);
  // The poll and signal tasks are started here, once per process, by the
  // support client; until it exists only the flag is kept.
  p.ulohy_spustene.exchange(true);
  p.podnet.upozorni();
}

void podpora_zapni(jadro::Aplikacia& app) {
  auto& p = podpora(app);
  // Read before taking the support lock: no two locks are ever held together.
  const bool ma_id = !app.jadro().nastavenia_ziskaj().podpora_id.empty();
  {
    std::lock_guard g(p.zamok);
    p.stav.zapnute = true;
    if (p.stav.faza == "vypnute") p.stav.faza = ma_id ? "caka" : "registrujem";
  }
  app.shell().udalost_posli("podpora");
  podpora_ulohy_spusti(app);
}

void podpora_vypni(jadro::Aplikacia& app) {
  auto& p = podpora(app);
  {
    std::lock_guard g(p.zamok);
    p.stav.zapnute = false;
    p.stav.kod.clear();
    p.stav.kod_plati = 0;
    if (p.stav.faza != "relacia") p.stav.faza = "vypnute";
  }
  app.shell().udalost_posli("podpora");
  p.podnet.upozorni();
}

PodporaStav podpora_stav_kopia(jadro::Aplikacia& app) {
  auto& p = podpora(app);
  std::lock_guard g(p.zamok);
  return p.stav;
}

nlohmann::ordered_json podpora_stav_json(const PodporaStav& s) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["zapnute"] = s.zapnute;
  o["id"] = s.id;
  o["kod"] = s.kod;
  o["kod_plati"] = s.kod_plati;
  o["faza"] = s.faza;
  o["chyba"] = s.chyba;
  o["technik"] = s.technik;
  o["signal"] = s.signal;
  return o;
}

void podpora_novy_kod(jadro::Aplikacia& app) {
  auto& p = podpora(app);
  p.novy_kod_ziadany.store(true, std::memory_order_release);
  p.podnet.upozorni();
}

}  // namespace podpora
