/*
 * Runs the support poll task: `podpora_dopytuj` loops over `podpora_cyklus`, starting cycles at
 * least `odstup_cyklov` apart and then waiting as the returned `Pokracovanie` says. A cycle that
 * finds support needed first registers the device when the settings hold no usable ID and secret.
 * It then polls the server with the secret as bearer token. From the answer it starts a
 * remote-desktop session on the server's command, or brings the permanent grants in line with the
 * server's list and then asks for a fresh one-time code if one is due. Results go to the shared
 * `PodporaStav` through `podpora_stav_zmen` and to the settings; a 401 clears the registration so
 * that the next cycle registers again.
 */
#include "podpora/dopyt.hpp"

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "platforma/linux/autostart.hpp"
#include "jadro/dennik.hpp"
#include "jadro/json.hpp"
#include "jadro/text.hpp"
#include "podpora/klient.hpp"
#include "podpora/podpora.hpp"
#include "sprava/api.hpp"

// GCC 12 reports a mismatched operator delete for the frames of the larger
// coroutines below; the frame's allocation and release are Asio's own pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace podpora {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

// Prefix of the poll command that asks for a remote-desktop session; the text after it is passed
// on as the session value.
constexpr std::string_view prikaz_plochy = "vzdialena_plocha:";
// Lifetime in seconds given to a code when the server's "plati" is missing or unreadable.
constexpr std::int64_t kod_predvolene_s = 600;
// A shown code is refreshed once fewer than this many seconds of its lifetime remain.
constexpr std::int64_t kod_obnov_pod_s = 20;

// Gives an empty string for a non-object, a missing member or a member that is not a string, so
// callers only need to test the text.
std::string text_clena(const json& o, const char* meno) {
  if (!o.is_object()) return {};
  const auto it = o.find(meno);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}


// "123456789" → "123 456 789".
std::string id_v_skupinach(const std::string& id) {
  std::string v;
  for (std::size_t i = 0; i < id.size(); ++i) {
    // A blank goes before every third character after the first; a ten-character input gives "123
    // 456 789 0".
    if (i > 0 && i % 3 == 0) v += ' ';
    v += id[i];
  }
  return v;
}

// Renders the ids as a bracketed, comma-separated list, e.g. {4, 9} → "[4, 9]"; an empty vector
// gives "[]".
std::string zoznam_text(const std::vector<std::uint64_t>& ids) {
  std::string v = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) v += ", ";
    v += std::to_string(ids[i]);
  }
  return v + "]";
}

std::string telo_json(const nlohmann::ordered_json& j) {
  // Compact dump; with the replace handler, invalid UTF-8 in a string is replaced instead of
  // making dump throw.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

siet::HttpPoziadavka so_zariadenim(std::string adresa) {
  // A POST whose JSON body is the device description, shared by registration and the code request.
  return siet::HttpPoziadavka::post_json(std::move(adresa), telo_json(zariadenie_popis_zostav()));
}

// The server no longer knows the secret: the registration and every grant
// are erased, the login item goes, and the state asks for a new
// registration. A refused poll also drops the code shown (it belonged to the
// old registration); a refused code request leaves the code as it is.
enum class Kod { zahod, ponechaj };
// Settings are cleared before the state, so the next cycle's `registracia_pouzitelna` check fails
// and `podpora_cyklus` registers anew; the autostart result is ignored.
void tajomstvo_odmietnute(jadro::Aplikacia& app, Kod kod) {
  app.jadro().nastavenia_zmen([](jadro::Nastavenia& n) {
    n.podpora_id.clear();
    n.podpora_tajomstvo.clear();
    n.podpora_trvale.clear();
  });
  (void)platforma::autostart_nastav(false);
  podpora_stav_zmen(app, [&](PodporaStav& s) {
    s.id.clear();
    if (kod == Kod::zahod) {
      s.kod.clear();
      s.kod_plati = 0;
    }
    s.faza = "registrujem";
  });
}

// Registers the device; the new ID and secret on success.
asio::awaitable<std::optional<std::pair<std::string, std::string>>> registruj(jadro::Aplikacia& app,
                                                                              const std::string& api) {
  // The phase is shown before the request, which may take up to the client's limit.
  podpora_stav_zmen(app, [](PodporaStav& s) { s.faza = "registrujem"; });
  auto poziadavka = so_zariadenim(api + "/api/pair/podpora/registracia");
  const auto klient = klient_podpory_zostav();
  const siet::HttpVysledok v = co_await klient.posli(app.prostredie(), std::move(poziadavka));

  // A refusal's own text may be empty, and is still a refusal.
  std::optional<std::string> chyba;
  std::string id, tajomstvo;
  // The body is parsed before the status is checked, so an error answer that is not JSON reports
  // the unreadable-answer message rather than its HTTP status.
  if (!v) {
    chyba = "Nepodarilo sa spojiť so serverom. Skontroluj internet.";
  } else if (const auto j = jadro::json_citaj(v.odpoved->telo); !j) {
    chyba = "Server vrátil nezrozumiteľnú odpoveď";
  } else if (!v.odpoved->uspech()) {
    // A refusal shows the server's "statusMessage", shortened, when it is a string; otherwise the
    // status, e.g. 503 gives "Registrácia zlyhala (HTTP 503)".
    const auto it = j->is_object() ? j->find("statusMessage") : j->end();
    chyba = it != j->end() && it->is_string() ? jadro::text_servera_skrat(it->get_ref<const std::string&>())
                                               : "Registrácia zlyhala (HTTP " + std::to_string(v.odpoved->stav) + ")";
  } else {
    id = text_clena(*j, "id");
    tajomstvo = text_clena(*j, "tajomstvo");
    // A 2xx answer still fails unless the id is nine digits with no leading zero and the secret is
    // 64 bytes that are valid in a header.
    if (!registracia_pouzitelna(id, tajomstvo)) chyba = "Server nevrátil ID";
  }

  if (chyba) {
    // Control characters are stripped only for the journal line; the state keeps the message as it
    // is.
    jadro::dennik_zapis("podpora: registrácia zlyhala: " + siet::riadiace_odstran(*chyba));
    podpora_stav_zmen(app, [&](PodporaStav& s) {
      s.faza = "chyba";
      s.chyba = *chyba;
    });
    co_return std::nullopt;
  }
  jadro::dennik_zapis("podpora: zaregistrované ID " + id_v_skupinach(id));
  // Stored in the settings, so the next cycle reads this registration back instead of registering
  // again.
  app.jadro().nastavenia_zmen([&](jadro::Nastavenia& n) {
    n.podpora_id = id;
    n.podpora_tajomstvo = tajomstvo;
  });
  podpora_stav_zmen(app, [&](PodporaStav& s) {
    s.id = id;
    s.chyba.clear();
    s.faza = "caka";
  });
  // Wakes the tasks waiting on the notifier now that an ID exists.
  podpora(app).podnet.upozorni();
  co_return std::make_pair(id, tajomstvo);
}

// The server grants to revoke in this cycle: up to `odvolania_na_cyklus`
// of `b` (each id once, in the server's order) not yet tried in the current
// round; a round ends when every one has been tried, so that grants the
// server keeps refusing do not starve the rest. Also the number of those
// left for later cycles of the round.
std::pair<std::vector<std::uint64_t>, std::size_t> odvolania_vyber(Podpora& p, const std::vector<std::uint64_t>& b) {
  auto& skusane = p.odvolania_skusane;
  const std::unordered_set<std::uint64_t> v_b(b.begin(), b.end());
  // Ids no longer in `b` (revoked meanwhile or now held locally) leave the round, so the
  // end-of-round test compares only against the current list.
  std::erase_if(skusane, [&](std::uint64_t id) { return !v_b.contains(id); });
  // Every id of `b` has been tried, so a new round starts. Example with b = 1..7 and a limit of 5:
  // the first cycle takes 1–5 and reports 2 left, the second takes 6 and 7 and reports 0, and the
  // third clears the set and takes 1–5 again.
  if (skusane.size() == b.size()) skusane.clear();
  std::vector<std::uint64_t> davka;
  for (const std::uint64_t id : b) {
    if (davka.size() == odvolania_na_cyklus) break;
    // `insert` succeeds only for an id not yet tried in this round.
    if (skusane.insert(id).second) davka.push_back(id);
  }
  // The second value counts the ids of `b` still untried after this batch.
  return {std::move(davka), b.size() - skusane.size()};
}

// Brings the grants in step with the server's list S: local grants the
// server lacks are dropped, server grants the device lacks are revoked, a
// bounded number per cycle with one journal line for those the server took.
asio::awaitable<void> trvale_zosulad(jadro::Aplikacia& app, const std::string& api, const std::string& id,
                                     const std::string& tajomstvo, const std::vector<std::uint64_t>& server) {
  const auto n = app.jadro().nastavenia_ziskaj();
  std::vector<std::uint64_t> lokalne;
  // `n` is read only to collect the local grant ids.
  for (const auto& t : n.podpora_trvale) lokalne.push_back(t.id);
  std::vector<std::uint64_t> a, b;
  // `a` collects the local ids the server list lacks; each search resumes just after the previous
  // hit (`*k + 1`).
  for (std::size_t i = 0; auto k = chybajuce_id_najdi(lokalne, i, server); i = *k + 1) a.push_back(lokalne[*k]);
  {
    std::unordered_set<std::uint64_t> videne;
    // `b` collects the server ids the device lacks, each only once even when the server repeats
    // one; `odvolania_vyber` relies on this when it compares the set's size with `b`'s size.
    for (std::size_t i = 0; auto k = chybajuce_id_najdi(server, i, lokalne); i = *k + 1) {
      if (videne.insert(server[*k]).second) b.push_back(server[*k]);
    }
  }

  if (!a.empty()) {
    jadro::dennik_zapis("podpora: trvalý prístup " + zoznam_text(a) + " zrušený zo servera — mažem");
    // `zmenene` is the settings after the change; when no grant remains, autostart is switched
    // off.
    const auto zmenene = app.jadro().nastavenia_zmen([&](jadro::Nastavenia& m) {
      std::erase_if(m.podpora_trvale,
                    [&](const jadro::TrvalyPristup& t) { return std::find(a.begin(), a.end(), t.id) != a.end(); });
    });
    if (zmenene.podpora_trvale.empty()) (void)platforma::autostart_nastav(false);
    // Emits the support event, because the grants changed in the settings without going through
    // `podpora_stav_zmen`.
    jadro::podpora_oznam(app);
  }

  const auto vyber = odvolania_vyber(podpora(app), b);
  std::vector<std::uint64_t> zrusene;
  // Revocations run one after another; a failed one is not tried again until a later round reaches
  // its id.
  for (const std::uint64_t grant : vyber.first) {
    const bool ok = co_await trvaly_pristup_odvolaj(app.prostredie(), api, id, tajomstvo, grant,
                                                    "zariadenie prístup nemá");
    if (ok) zrusene.push_back(grant);
  }
  if (!zrusene.empty()) {
    std::string riadok = "podpora: trvalý prístup " +
                         (zrusene.size() == 1 ? "#" + std::to_string(zrusene[0]) : zoznam_text(zrusene)) +
                         " zrušený aj na serveri";
    // Reports how many ids of `b` remain untried in this round.
    if (vyber.second > 0) riadok += " (ďalších " + std::to_string(vyber.second) + " neskôr)";
    jadro::dennik_zapis(riadok);
  }
}

// Asks for a one-time code; the cycle's continuation.
asio::awaitable<Pokracovanie> kod_ziadaj(jadro::Aplikacia& app, const std::string& api, const std::string& id,
                                        const std::string& tajomstvo) {
  // The device description travels in the body; the secret goes as bearer token.
  auto poziadavka = so_zariadenim(api + "/api/pair/podpora/kod?id=" + id);
  poziadavka.s_tokenom(tajomstvo);
  const auto klient = klient_podpory_zostav();
  const siet::HttpVysledok v = co_await klient.posli(app.prostredie(), std::move(poziadavka));

  std::string chyba;
  if (!v) {
    chyba = v.chyba;
  } else if (v.odpoved->stav == 401) {
    tajomstvo_odmietnute(app, Kod::ponechaj);
    co_return Pokracovanie::hned;
  } else if (v.odpoved->stav == 409) {
    // A 409 ends the cycle normally and leaves the state untouched.
    co_return Pokracovanie::bezne;
  } else if (!v.odpoved->uspech()) {
    chyba = "HTTP " + std::to_string(v.odpoved->stav);
  } else if (const auto j = jadro::json_citaj(v.odpoved->telo); !j) {
    chyba = chyba_dekodovania;
  } else if (const std::string kod = text_clena(*j, "kod"); kod.size() != 6) {
    chyba = "server nevrátil kód";
  } else {
    const auto plati = rfc3339_citaj(text_clena(*j, "plati"));
    // Without a readable expiry, the code is taken to last `kod_predvolene_s` from now.
    const std::int64_t do_ = plati ? *plati : jadro::cas_zisti() + kod_predvolene_s;
    podpora_stav_zmen(app, [&](PodporaStav& s) {
      s.kod = kod;
      s.kod_plati = do_;
      s.faza = "caka";
      // A fresh code also clears the technician and any error left from earlier phases.
      s.technik.clear();
      s.chyba.clear();
    });
    co_return Pokracovanie::bezne;
  }
  // Each failure that reaches this point shows the error phase but returns `bezne`, so a failed
  // code request waits the normal interval rather than the 8 s of `po_chybe`.
  podpora_stav_zmen(app, [&](PodporaStav& s) {
    s.faza = "chyba";
    s.chyba = "Kód sa nepodarilo získať (" + chyba + ")";
  });
  co_return Pokracovanie::bezne;
}

}  // namespace

OdpovedPollu poll_precitaj(const json& j) {
  OdpovedPollu o;
  // A non-object answer yields all defaults: no command, no grant list, and `kod_plati` false.
  if (!j.is_object()) return o;
  if (auto it = j.find("prikaz"); it != j.end() && it->is_string()) o.prikaz = it->get<std::string>();
  if (auto it = j.find("kod_plati"); it != j.end() && it->is_string()) {
    // `kod_plati` only records that the server sent a readable RFC 3339 time; that time is not
    // compared with now.
    o.kod_plati = rfc3339_citaj(it->get_ref<const std::string&>()).has_value();
  }
  o.technik = jadro::text_servera_skrat(text_clena(j, "technik"));
  // The list is set only when "trvale" is an array. Elements that are not unsigned integers are
  // skipped, and a missing list leaves `trvale` empty, so the cycle does no reconciliation.
  if (auto it = j.find("trvale"); it != j.end() && it->is_array()) {
    std::vector<std::uint64_t> ids;
    for (const auto& prvok : *it) {
      if (prvok.is_number_unsigned()) ids.push_back(prvok.get<std::uint64_t>());
    }
    o.trvale = std::move(ids);
  }
  return o;
}

std::optional<std::size_t> chybajuce_id_najdi(const std::vector<std::uint64_t>& postupnost, std::size_t od,
                                              const std::vector<std::uint64_t>& zoznam) {
  // Returns the first index at or after `od` whose value `zoznam` lacks, scanning `zoznam`
  // linearly for each element; an `od` at or past the end gives nothing.
  for (std::size_t i = od; i < postupnost.size(); ++i) {
    if (std::find(zoznam.begin(), zoznam.end(), postupnost[i]) == zoznam.end()) return i;
  }
  return std::nullopt;
}

asio::awaitable<void> podpora_cakaj(jadro::Aplikacia& app, std::chrono::nanoseconds dlzka) {
  // Ends early when notified; a stored permit ends it at once.
  co_await podpora(app).podnet.cakaj_najviac(dlzka);
}

std::chrono::seconds podpora_cakanie(jadro::Aplikacia& app) {
  // Reads the state under its lock, and asks `plocha_bezi` only when support is off.
  return podpora_stav_kopia(app).zapnute || plocha_bezi(app) ? 5s : 30s;
}

asio::awaitable<Pokracovanie> podpora_cyklus(jadro::Aplikacia& app) {
  auto& p = podpora(app);
  // With support off, no desktop running and no grant stored, nothing is sent and the task sleeps
  // until it is notified.
  if (!signal_potreba_over(app)) co_return Pokracovanie::necinne;

  const auto n = app.jadro().nastavenia_ziskaj();
  const std::string api = sprava::api_adresa_zisti(n.api_url);
  std::string id = n.podpora_id, tajomstvo = n.podpora_tajomstvo;
  // A missing or cleared registration (e.g. after a 401) is renewed in this cycle; if that fails,
  // the cycle ends with `po_chybe`.
  if (!registracia_pouzitelna(id, tajomstvo)) {
    auto nova = co_await registruj(app, api);
    if (!nova) co_return Pokracovanie::po_chybe;
    id = nova->first;
    tajomstvo = nova->second;
  }

  bool ine_id = false;
  {
    std::lock_guard g(p.zamok);
    // Compared under the lock, so that the state is changed, and the event fires, only when the ID
    // differs.
    ine_id = p.stav.id != id;
  }
  if (ine_id) podpora_stav_zmen(app, [&](PodporaStav& s) { s.id = id; });

  // The poll. A grant request under way (or one that ran meanwhile) keeps
  // this answer's grant list from being applied.
  const std::uint64_t generacia = p.udelenia_generacia.load(std::memory_order_acquire);
  // `generacia` was read before this request; a grant guard that starts or ends while the request
  // is under way changes the counter.
  auto poziadavka = siet::HttpPoziadavka::get(api + "/api/pair/podpora/me?id=" + id);
  poziadavka.s_tokenom(tajomstvo);
  const auto klient = klient_podpory_zostav();
  const siet::HttpVysledok v = co_await klient.posli(app.prostredie(), std::move(poziadavka));

  std::string chyba;
  OdpovedPollu odpoved;
  if (!v) {
    chyba = v.chyba;
  } else if (v.odpoved->stav == 401) {
    jadro::dennik_zapis("podpora: server tajomstvo nepozná — nová registrácia");
    // Unlike the 401 of the code request, this one also drops the shown code.
    tajomstvo_odmietnute(app, Kod::zahod);
    co_return Pokracovanie::hned;
  } else if (!v.odpoved->uspech()) {
    chyba = "HTTP " + std::to_string(v.odpoved->stav);
  } else if (const auto j = jadro::json_citaj(v.odpoved->telo); !j) {
    chyba = chyba_dekodovania;
  } else {
    odpoved = poll_precitaj(*j);
  }
  if (!chyba.empty()) {
    podpora_stav_zmen(app, [&](PodporaStav& s) {
      // A running session keeps its phase; the error text is set either way.
      if (s.faza != "relacia") s.faza = "chyba";
      s.chyba = "Server neodpovedá (" + chyba + ")";
    });
    co_return Pokracovanie::po_chybe;
  }

  if (odpoved.trvale) {
    // Skips the reconciliation while a grant is under way or when the generation has moved since
    // before the request. Each `UdelenieStraz` adds to the generation at its start and at its end,
    // so any grant that began or finished during the poll is caught.
    const bool udelenie = p.udelenia_prebiehaju.load(std::memory_order_acquire) != 0 ||
                          p.udelenia_generacia.load(std::memory_order_acquire) != generacia;
    if (!udelenie) co_await trvale_zosulad(app, api, id, tajomstvo, *odpoved.trvale);
  }

  if (odpoved.prikaz && odpoved.prikaz->starts_with(prikaz_plochy)) {
    // The text after the prefix is the session value; a bare prefix passes an empty one.
    const std::string relacia = odpoved.prikaz->substr(prikaz_plochy.size());
    const std::string sprava = plocha_spusti(app, api, tajomstvo, relacia, id);
    // A reply containing that phrase writes no journal line; the state still moves to the session
    // phase, and no code is requested in this cycle.
    if (sprava.find("už beží") == std::string::npos) {
      jadro::dennik_zapis("podpora: relácia od technika " + siet::riadiace_odstran(odpoved.technik) + " → " +
                          sprava);
    }
    podpora_stav_zmen(app, [&](PodporaStav& s) {
      s.faza = "relacia";
      s.technik = odpoved.technik;
      s.kod.clear();
      s.kod_plati = 0;
      s.chyba.clear();
    });
    co_return Pokracovanie::bezne;
  }

  // The one-time code.
  const bool ziadany = p.novy_kod_ziadany.exchange(false, std::memory_order_acq_rel);
  const bool bezi = plocha_bezi(app);
  const PodporaStav kopia = podpora_stav_kopia(app);
  // A code is sought only while support is on and no desktop runs. It is sought when one was asked
  // for, when the server reports no valid code, when none is shown, or when under 20 s remain;
  // e.g. `kod_plati` 100 at time 85 leaves 15 < 20.
  if (kopia.zapnute && !bezi &&
      (ziadany || !odpoved.kod_plati || kopia.kod.empty() || kopia.kod_plati - jadro::cas_zisti() < kod_obnov_pod_s)) {
    co_return co_await kod_ziadaj(app, api, id, tajomstvo);
  }

  // The phase kept up to date.
  if (!bezi && kopia.faza == "relacia") {
    podpora_stav_zmen(app, [](PodporaStav& s) {
      s.faza = s.zapnute ? "caka" : "vypnute";
      s.technik.clear();
    });
  } else if (kopia.faza == "chyba" && kopia.zapnute) {
    podpora_stav_zmen(app, [](PodporaStav& s) {
      s.faza = "caka";
      s.chyba.clear();
    });
  }
  co_return Pokracovanie::bezne;
}

asio::awaitable<void> podpora_dopytuj(jadro::Aplikacia& app) {
  std::optional<std::chrono::steady_clock::time_point> predchadzajuci;
  for (;;) {
    // The pause is a plain timer, not the notifier: what notifies it
    // meanwhile stays stored for the wait after this cycle.
    if (predchadzajuci) {
      const auto uplynulo = jadro::hodiny().teraz() - *predchadzajuci;
      // Waits out the rest of `odstup_cyklov` since the previous start, e.g. a cycle that took 300
      // ms waits 700 ms; the first cycle starts at once.
      if (uplynulo < odstup_cyklov) co_await jadro::cakaj(odstup_cyklov - uplynulo);
    }
    // Taken before the cycle runs, so the spacing is measured from start to start.
    predchadzajuci = jadro::hodiny().teraz();
    const Pokracovanie dalej = co_await podpora_cyklus(app);
    switch (dalej) {
      case Pokracovanie::necinne:
        // `necinne` waits with no time limit until notified.
        co_await podpora(app).podnet.cakaj();
        break;
      case Pokracovanie::hned:
        // `hned` loops straight on, still held to `odstup_cyklov` by the pause above.
        break;
      case Pokracovanie::po_chybe:
        co_await podpora_cakaj(app, 8s);
        break;
      case Pokracovanie::bezne:
        co_await podpora_cakaj(app, podpora_cakanie(app));
        break;
    }
  }
}

}  // namespace podpora
