/*
 * Holds the support subsystem's shared state and its switches. `podpora` returns the application's
 * one `Podpora` service. The on/off and new-code calls change `PodporaStav` or a flag and then
 * notify `podnet`, so that a waiting cycle runs. `podpora_ulohy_spusti` starts the poll and signal
 * tasks only on its first call. `UdelenieStraz` moves two counters that `podpora_cyklus` compares
 * before applying a poll answer's grant list. The desktop calls go through `Napojenia` when set,
 * else to `jadro`.
 */
#include "podpora/podpora.hpp"

#include <algorithm>

#include "jadro/relacia.hpp"
#include "podpora/dopyt.hpp"
#include "podpora/signal.hpp"
#include "siet/http.hpp"

namespace podpora {

Podpora& podpora(jadro::Aplikacia& app) { return app.sluzba<Podpora>(); }

UdelenieStraz::UdelenieStraz(jadro::Aplikacia& app) : p_(podpora(app)) {
  // The generation moves at the start as well as at the end, so a poll whose request spans either
  // event sees a changed value.
  p_.udelenia_prebiehaju.fetch_add(1, std::memory_order_acq_rel);
  p_.udelenia_generacia.fetch_add(1, std::memory_order_acq_rel);
}

UdelenieStraz::~UdelenieStraz() {
  p_.udelenia_generacia.fetch_add(1, std::memory_order_acq_rel);
  // The generation is raised before the count falls, so a reader that sees the count at zero after
  // this end also sees the new generation.
  p_.udelenia_prebiehaju.fetch_sub(1, std::memory_order_acq_rel);
}

void podpora_ulohy_spusti(jadro::Aplikacia& app) {
  auto& p = podpora(app);
  // The exchange lets only the first caller start the tasks, even when calls overlap.
  if (!p.ulohy_spustene.exchange(true, std::memory_order_acq_rel)) {
    // Both run until the process ends; the application handle outlives them
    // (its runtime is stopped first).
    jadro::uloha_spusti(app.prostredie(), [&app]() { return podpora_dopytuj(app); });
    jadro::uloha_spusti(app.prostredie(), [&app]() { return podpora_signal_pocuvaj(app); });
  }
  // Notified even when the tasks already run, so each call also wakes a waiting cycle.
  p.podnet.upozorni();
}

void podpora_zapni(jadro::Aplikacia& app) {
  podpora_stav_zmen(app, [](PodporaStav& s) {
    s.zapnute = true;
    // On leaving "vypnute", the phase becomes "registrujem" when there is no ID and "caka"
    // otherwise; other phases are kept.
    if (s.faza == "vypnute") s.faza = s.id.empty() ? "registrujem" : "caka";
    s.chyba.clear();
  });
  podpora_ulohy_spusti(app);
}

void podpora_vypni(jadro::Aplikacia& app) {
  podpora_stav_zmen(app, [](PodporaStav& s) {
    s.zapnute = false;
    s.kod.clear();
    s.kod_plati = 0;
    // A running session keeps its phase; the code is cleared either way.
    if (s.faza != "relacia") s.faza = "vypnute";
  });
  podpora(app).podnet.upozorni();
}

void podpora_novy_kod(jadro::Aplikacia& app) {
  auto& p = podpora(app);
  // Stored before the notify, so the woken cycle's exchange finds it.
  p.novy_kod_ziadany.store(true, std::memory_order_release);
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

bool signal_potreba_over(jadro::Aplikacia& app) {
  if (podpora_stav_kopia(app).zapnute) return true;
  if (podpora::plocha_bezi(app)) return true;
  return !app.jadro().nastavenia_ziskaj().podpora_trvale.empty();
}

bool podpora_id_over(std::string_view id) {
  // "123456789" passes; "012345678" and "12345678" fail.
  return id.size() == 9 && id.front() != '0' &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool registracia_pouzitelna(std::string_view id, std::string_view tajomstvo) {
  // Also requires that "Bearer " followed by the secret be a valid header value.
  return podpora_id_over(id) && tajomstvo.size() == 64 &&
         siet::hodnota_hlavicky_platna("Bearer " + std::string(tajomstvo));
}

bool plocha_bezi(jadro::Aplikacia& app) {
  const auto& n = podpora(app).napojenia;
  // A test hook set in `napojenia` takes precedence over the program's own desktop check.
  return n.plocha_bezi ? n.plocha_bezi(app) : jadro::plocha_bezi(app);
}

std::string plocha_spusti(jadro::Aplikacia& app, const std::string& api, const std::string& tajomstvo,
                          const std::string& relacia, const std::string& podpora_id) {
  const auto& n = podpora(app).napojenia;
  if (n.plocha_spusti) return n.plocha_spusti(app, api, tajomstvo, relacia, podpora_id);
  return jadro::plocha_spusti(app, api, tajomstvo, relacia, podpora_id);
}

}  // namespace podpora
