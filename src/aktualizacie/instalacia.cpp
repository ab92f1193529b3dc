/*
 * Downloads the offered release, verifies its signature, installs it and restarts, then reports
 * the outcome at the next start. One `Stahovanie` per application holds the shared state: an
 * atomic running flag that is read without the lock, and, behind `zamok`, a download parked during
 * a session and the updater settings. `aktualizacia_stiahni` sets the flag and runs the transfer
 * through `jadro::blokujuco`. The download then either fails, parks its bytes for
 * `cakajuca_vezmi`, or hands the flag on to `aktualizacia_nainstaluj`. That call writes an
 * installation record before installing, and `aktualizacia_hotova_over` reads the record at the
 * next start and compares it with the running version.
 */
#include "aktualizacie/instalacia.hpp"

#include <atomic>
#include <climits>
#include <mutex>

#include "aktualizacie/balik.hpp"
#include "aktualizacie/minisign.hpp"
#include "jadro/dennik.hpp"
#include "jadro/json.hpp"
#include "jadro/prostredie.hpp"
#include "jadro/restart.hpp"
#include "jadro/subory.hpp"
#include "konfig.hpp"
#include "platforma/linux/programy_linux.hpp"
#include "siet/http.hpp"

// GCC 12 reports a mismatched operator delete for the frames of the larger
// coroutines below; the frame's allocation and release are Asio's own pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace aktualizacie {

namespace {

// Obtained per application through `app.sluzba`. `bezi` is read and swapped atomically, while
// `cakajuca` and `aktualizator` are only touched under `zamok`.
struct Stahovanie {
  std::atomic<bool> bezi{false};
  std::mutex zamok;  // the parked download and the updater's settings
  std::optional<Cakajuca> cakajuca;
  std::optional<Aktualizator> aktualizator;
};

// Clears the running flag however a download or an installation ends,
// unless it was handed on: the download hands it to the installation that
// follows, and a successful installation keeps it until the program ends.
struct BehStahovania {
  std::atomic<bool>& bezi;
  // While true, this guard still owes the flag its clearing. After one `pusti` or `odovzdaj`,
  // later calls and the destructor leave the flag alone.
  bool drzany = true;
  void pusti() {
    if (drzany) bezi.store(false, std::memory_order_release);
    drzany = false;
  }
  void odovzdaj() { drzany = false; }
  ~BehStahovania() { pusti(); }
};

}  // namespace

Aktualizator aktualizator_zostav() {
  Aktualizator a;
  a.verejny_kluc = verejny_kluc_zostav();
  // When the path cannot be found, `program` stays empty, and `aktualizacia_nainstaluj` turns that
  // into its installation error.
  if (auto p = platforma::program_cesta_zisti()) a.program = *p;
  a.tls = siet::tls_konfig_zostav();
  return a;
}

// Returns a copy, so callers use the settings without holding `zamok`. Defaults are built outside
// the lock so that `aktualizator_zostav` never runs under `zamok`.
Aktualizator aktualizator_skopiruj(jadro::Aplikacia& app) {
  auto& s = app.sluzba<Stahovanie>();
  {
    std::lock_guard g(s.zamok);
    if (s.aktualizator) return *s.aktualizator;
  }
  auto a = aktualizator_zostav();
  std::lock_guard g(s.zamok);
  // Checked again because another caller or `aktualizator_nastav` may have stored settings while
  // the lock was free. The stored value wins over the one just built, so every caller returns the
  // same settings.
  if (!s.aktualizator) s.aktualizator = a;
  return *s.aktualizator;
}

void aktualizator_nastav(jadro::Aplikacia& app, Aktualizator a) {
  auto& s = app.sluzba<Stahovanie>();
  std::lock_guard g(s.zamok);
  // Copies that callers already took keep the old settings.
  s.aktualizator = std::move(a);
}

std::string hotova_text(const Hotova& h) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["z"] = h.z;
  o["na"] = h.na;
  o["poznamky"] = h.poznamky;
  o["cas"] = h.cas;
  // `ordered_json` keeps the key order z, na, poznamky, cas. With `replace`, invalid UTF-8 in a
  // string becomes U+FFFD instead of throwing, and -1 gives compact output.
  return o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Hotova> hotova_citaj(std::string_view text) {
  const auto j = jadro::json_citaj(text);
  if (!j || !j->is_object()) return std::nullopt;
  const auto* z = jadro::json_clen(*j, "z");
  const auto* na = jadro::json_clen(*j, "na");
  const auto* cas = jadro::json_clen(*j, "cas");
  const auto* poznamky = jadro::json_clen(*j, "poznamky");
  // `z` and `na` must be strings and `cas` an integer. `poznamky` may be absent but, if present,
  // must be a string. Anything else rejects the whole record.
  if (!z || !z->is_string() || !na || !na->is_string() || !cas || !cas->is_number_integer()) return std::nullopt;
  // An unsigned value above INT64_MAX, such as 9223372036854775808, cannot fit the
  // `get<std::int64_t>` below, so it is rejected. Negative values pass.
  if (cas->is_number_unsigned() && cas->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    return std::nullopt;
  }
  if (poznamky && !poznamky->is_string()) return std::nullopt;
  Hotova h;
  h.z = z->get<std::string>();
  h.na = na->get<std::string>();
  h.cas = cas->get<std::int64_t>();
  if (poznamky) h.poznamky = poznamky->get<std::string>();
  return h;
}

std::optional<std::filesystem::path> hotova_cesta(jadro::Aplikacia& app) {
  const auto v = spatne_volania_skopiruj(app);
  // Without stored callbacks or a folder callback there is no record path, so nothing is written
  // or reported.
  if (!v || !v->priecinok) return std::nullopt;
  return v->priecinok() / "aktualizacia-hotova.json";
}

bool stahovanie_bezi(jadro::Aplikacia& app) {
  return app.sluzba<Stahovanie>().bezi.load(std::memory_order_acquire);
}

std::optional<Cakajuca> cakajuca_vezmi(jadro::Aplikacia& app) {
  auto& s = app.sluzba<Stahovanie>();
  // Taking the slot and setting the flag happen under one lock, so a concurrent `cakajuca_uloz`
  // cannot slip in between. If the flag is already set, the parked download stays for a later
  // pass.
  std::lock_guard g(s.zamok);
  if (!s.cakajuca) return std::nullopt;
  // A download that runs ends in its own installation or park.
  if (s.bezi.exchange(true, std::memory_order_acq_rel)) return std::nullopt;
  auto c = std::move(s.cakajuca);
  // A moved-from optional is still engaged, so it is emptied explicitly.
  s.cakajuca.reset();
  return c;
}

namespace {

void cakajuca_uloz(jadro::Aplikacia& app, Cakajuca c) {
  auto& s = app.sluzba<Stahovanie>();
  std::lock_guard g(s.zamok);
  // Overwrites any download parked earlier.
  s.cakajuca = std::move(c);
}

// Downloads the release's archive and verifies it: the bytes, or an error.
struct Stiahnute {
  std::optional<std::string> bajty;
  std::string chyba;
};

Stiahnute stiahni_a_over(jadro::Aplikacia& app, const Aktualizator& a, const Vydanie& r) {
  std::uint64_t prijate = 0;
  int posledne = 0;
  siet::HttpKlient::Nastavenie n;
  n.tls = a.tls;
  n.limit = a.limit_stahovania;
  n.zastavenie = a.zastavenie;
  n.max_telo = a.max_balik;
  n.user_agent = std::string("Dorventis-aktualizacie/") + verzia_zostav();
  // Percent is `prijate * 100 / celkom`, capped at 100; for example, 30 MiB received of 120 MiB
  // gives 25. The state changes only when the whole percent changes. Without a total, or with a
  // total of 0, no progress is reported.
  n.priebeh = [&](std::size_t dielik, std::optional<std::uint64_t> celkom) {
    prijate += dielik;
    if (!celkom || *celkom == 0) return;
    const int p = static_cast<int>(std::min<std::uint64_t>(prijate * 100 / *celkom, 100));
    if (p == posledne) return;
    posledne = p;
    aktualizacia_stav_zmen(app, [p](AktualizaciaStav& s) { s.percent = p; });
  };
  const siet::HttpKlient klient(std::move(n));
  // The download may run for half an hour: a stop of the program ends it.
  const auto v = klient.vykonaj(siet::HttpPoziadavka::get(r.url).s_hlavickou("Accept", "application/octet-stream"),
                                app.prostredie().zastavenie());
  // Checks run in order: transport error, HTTP status, incomplete body, then signature. Bytes are
  // returned only after the signature matches `a.verejny_kluc`.
  if (!v) return {std::nullopt, v.chyba};
  if (!v.odpoved->uspech()) return {std::nullopt, "Download request failed with status: " + std::to_string(v.odpoved->stav)};
  if (!v.odpoved->telo_precitane) return {std::nullopt, "sťahovanie sa prerušilo alebo zaseklo"};
  if (auto chyba = podpis_over_base64(v.odpoved->telo, r.podpis, a.verejny_kluc)) return {std::nullopt, *chyba};
  return {v.odpoved->telo, {}};
}

}  // namespace

boost::asio::awaitable<std::optional<std::string>> aktualizacia_stiahni(jadro::Aplikacia& app) {
  const auto volania = spatne_volania_skopiruj(app);
  // Asked both before and after the download, because a session may begin during a transfer that
  // lasts up to `limit_stahovania`.
  auto zaneprazdnene = [&] { return volania && volania->zaneprazdnene && volania->zaneprazdnene(app); };
  if (zaneprazdnene()) {
    aktualizacia_stav_zmen(app, [](AktualizaciaStav& s) {
      s.ukaz = false;
      s.relacia = true;
    });
    co_return "Počas relácie vzdialenej podpory sa neaktualizuje. Ponuka sa ukáže znova po jej skončení.";
  }
  auto r = ponuknuta_skopiruj(app);
  if (!r) co_return "Žiadna nová verzia nie je k dispozícii.";
  auto& s = app.sluzba<Stahovanie>();
  // The test and the set are one atomic step. A second request while one runs returns no error, so
  // `aktualizacia_teraz` answers success.
  if (s.bezi.exchange(true, std::memory_order_acq_rel)) co_return std::nullopt;
  // Held until the download has failed or been parked, or the installation
  // that follows it has ended: a second request meanwhile changes nothing.
  BehStahovania beh{s.bezi};
  aktualizacie_zapis(app, "sťahujem " + r->verzia + " z " + r->url);
  aktualizacia_stav_zmen(app, [](AktualizaciaStav& st) {
    st.faza = "stahujem";
    st.percent = 0;
    st.chyba.clear();
  });
  const auto a = aktualizator_skopiruj(app);
  // `a` and `r` are copied into the lambda, so the blocking transfer does not depend on this
  // frame's locals.
  auto prenos = [&app, a, r] { return stiahni_a_over(app, a, *r); };
  Stiahnute stiahnute = co_await jadro::blokujuco(app.prostredie(), std::move(prenos));
  if (!stiahnute.bajty) {
    // Cleared before logging so a new request can start as soon as the failure is known.
    beh.pusti();
    aktualizacie_zapis(app, "sťahovanie/overenie podpisu zlyhalo: " + stiahnute.chyba);
    aktualizacia_stav_zmen(app, [&](AktualizaciaStav& st) {
      st.faza = "chyba";
      st.chyba = "Aktualizáciu sa nepodarilo stiahnuť alebo overiť (" + stiahnute.chyba + "). Skúste to neskôr.";
      st.ukaz = true;
    });
    co_return stiahnute.chyba;
  }
  aktualizacie_zapis(app, "stiahnuté a podpis overený: " + std::to_string(stiahnute.bajty->size()) + " B");
  if (zaneprazdnene()) {
    aktualizacie_zapis(app, "medzitým sa začala relácia — inštalácia počká na jej koniec");
    // The flag is released next, so `cakajuca_vezmi` can later set it again for this parked
    // download's installation.
    cakajuca_uloz(app, Cakajuca{*r, std::move(*stiahnute.bajty)});
    beh.pusti();
    aktualizacia_stav_zmen(app, [](AktualizaciaStav& st) {
      st.faza = "caka_na_koniec";
      st.relacia = true;
    });
    co_return std::nullopt;
  }
  // From here the installation's own guard clears the flag if it fails.
  beh.odovzdaj();
  co_await aktualizacia_nainstaluj(app, std::move(*r), std::move(*stiahnute.bajty));
  co_return std::nullopt;
}

boost::asio::awaitable<jadro::Odpoved> aktualizacia_teraz(jadro::Aplikacia& app) {
  const auto chyba = co_await aktualizacia_stiahni(app);
  if (chyba) co_return jadro::Odpoved::odmietnutie(*chyba);
  co_return jadro::Odpoved::uspech(nullptr);
}

boost::asio::awaitable<void> aktualizacia_nainstaluj(jadro::Aplikacia& app, Vydanie vydanie, std::string bajty) {
  // Takes over the flag its caller set. It clears the flag on failure, or if the coroutine is
  // destroyed before it hands the flag on.
  BehStahovania beh{app.sluzba<Stahovanie>().bezi};
  Hotova h{verzia_zostav(), vydanie.verzia, vydanie.poznamky, jadro::cas_zisti()};
  const auto zaznam = hotova_cesta(app);
  // The record is written before installing, so the next start can tell whether the new version
  // came up. The write's outcome is not checked.
  if (zaznam && jadro::priecinok_vytvor(zaznam->parent_path())) jadro::subor_zapis(*zaznam, hotova_text(h));
  aktualizacia_stav_zmen(app, [](AktualizaciaStav& s) {
    s.faza = "instalujem";
    s.percent = 100;
  });
  co_await jadro::cakaj(std::chrono::milliseconds(600));
  aktualizacie_zapis(app, "inštalujem " + h.z + " → " + h.na);
  const auto a = aktualizator_skopiruj(app);
  std::optional<std::string> chyba;
  if (!a.program) {
    chyba = "cesta k programu sa nedá zistiť";
  } else {
    // `bajty` is captured by reference to this coroutine's parameter, which stays in the frame
    // across the await, so the archive is not copied again.
    auto instalacia = [a, &bajty, na = h.na] {
      return balik_nainstaluj(bajty, *a.program, na, a.limit_skusky, a.hranice);
    };
    chyba = co_await jadro::blokujuco(app.prostredie(), std::move(instalacia));
  }
  if (chyba) {
    beh.pusti();
    // Removed so that the next start reports no unfinished installation for an attempt already
    // reported here.
    if (zaznam) {
      std::error_code ec;
      std::filesystem::remove(*zaznam, ec);
    }
    aktualizacie_zapis(app, "inštalácia zlyhala: " + *chyba);
    aktualizacia_stav_zmen(app, [&](AktualizaciaStav& s) {
      s.faza = "chyba";
      s.chyba = "Inštalácia zlyhala (" + *chyba + "). Stiahnite novú verziu z " + konfig::stiahnut_adresa + ".";
      s.ukaz = true;
    });
    co_return;
  }
  aktualizacie_zapis(app, "nainštalované — reštart");
  // The program is ending: no other download or installation may swap the
  // folders again and drop the kept old one.
  beh.odovzdaj();
  // The program entry starts the installed program again once this run has
  // ended (its single-instance guard included); should that fail, the old
  // folder goes back in place.
  const auto priecinok = a.program->parent_path();
  jadro::restart_navrat_nastav([priecinok] { balik_vrat(priecinok); });
  jadro::restart_ziadaj(app);
}

void aktualizacia_hotova_over(jadro::Aplikacia& app, SpatneVolania volania) {
  // Stored first because `hotova_cesta` and the later callbacks read them back.
  spatne_volania_uloz(app, std::move(volania));
  if (const auto cesta = hotova_cesta(app)) {
    // The read is capped at 64 KiB. A record that cannot be read or parsed is left in place and
    // not reported.
    const auto s = jadro::subor_citaj_obmedzene(*cesta, 64 * 1024);
    const auto h = s.stav == jadro::SuborObsah::Stav::precitany ? hotova_citaj(s.obsah) : std::nullopt;
    if (h) {
      std::error_code ec;
      // Removed before reporting, so each record is reported at most once.
      std::filesystem::remove(*cesta, ec);
      const std::string bezi = verzia_zostav();
      // For example, a record from 1.2.0 to 1.3.0 while 1.2.0 still runs means the new program
      // never took over.
      if (h->na != bezi) {
        aktualizacie_zapis(app, "inštalácia " + h->z + " → " + h->na + " sa nedokončila (beží " + bezi + ")");
        aktualizacia_stav_zmen(app, [&](AktualizaciaStav& st) {
          st.faza = "chyba";
          st.chyba = "Aktualizácia na " + h->na + " sa nedokončila. Skúste to znova.";
        });
      } else {
        // The new program has started: the kept old folder is no longer needed.
        if (const auto program = aktualizator_skopiruj(app).program) zvysky_odstran(program->parent_path());
        aktualizacie_zapis(app, "aktualizované z " + h->z + " na " + h->na);
        aktualizacia_stav_zmen(app, [&](AktualizaciaStav& st) {
          st.aktualizovane_na = h->na;
          st.aktualizovane_poznamky = h->poznamky;
        });
        const auto v = spatne_volania_skopiruj(app);
        if (v && v->oznamenie) v->oznamenie(app, "Aktualizované na " + h->na, "Appka sa aktualizovala a beží ďalej.");
      }
    }
  }
  // The periodic check starts only after the report, whatever its outcome.
  jadro::uloha_spusti(app.prostredie(), [&app]() -> boost::asio::awaitable<void> { co_await aktualizacie_hliadaj(app); });
}

}  // namespace aktualizacie
