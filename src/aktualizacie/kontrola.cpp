/*
 * Checks the channel's manifest, compares semantic versions, and keeps the newest offered release
 * in a mutex-guarded slot that `aktualizacia_stiahni` reads. `aktualizacie_hliadaj` drives a loop
 * that passes through `kontrola_aktualizacii_vykonaj`, `manifest_stiahni` and `manifest_citaj`,
 * then stores the offer and updates the shared state. `ponuka_ukaz` shows the offer, notifying
 * once per version and yielding to a running session. Checks step aside whenever a download or
 * installation runs, both before and after the network request. After a session,
 * `po_relacii_dokonci` installs a parked download or shows again an offer that was hidden.
 */
#include "aktualizacie/kontrola.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "aktualizacie/aktualizacie.hpp"
#include "aktualizacie/instalacia.hpp"
#include "jadro/dennik.hpp"
#include "jadro/json.hpp"
#include "jadro/prostredie.hpp"
#include "jadro/text.hpp"
#include "siet/http.hpp"

// GCC 12 reports a mismatched operator delete for the frames of the larger
// coroutines below; the frame's allocation and release are Asio's own pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace aktualizacie {

namespace {

using namespace std::chrono_literals;

struct Ponuknuta {
  std::mutex zamok;
  std::optional<Vydanie> vydanie;
};

struct Semver {
  std::uint64_t cisla[3] = {0, 0, 0};
  std::vector<std::string> predbezna;
};

bool cislo_citaj(std::string_view s, std::uint64_t& v) {
  // Only "0" itself may start with 0. `from_chars` must consume the whole text and fit in 64 bits,
  // so "07", "1a" and "18446744073709551616" all fail.
  if (s.empty() || (s.size() > 1 && s.front() == '0')) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool znak_identifikatora(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated identifiers of ASCII letters, digits and "-", none empty;
// with `cisla_bez_nul` a purely numeric one has no leading zero.
std::optional<std::vector<std::string>> identifikatory_citaj(std::string_view s, bool cisla_bez_nul) {
  std::vector<std::string> v;
  for (;;) {
    const auto bodka = s.find('.');
    const auto cast = s.substr(0, bodka);
    // An empty text, a leading or trailing dot, or ".." gives an empty part and rejects the whole
    // list.
    if (cast.empty() || !std::all_of(cast.begin(), cast.end(), znak_identifikatora)) return std::nullopt;
    const bool ciselny = std::all_of(cast.begin(), cast.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (cisla_bez_nul && ciselny && cast.size() > 1 && cast.front() == '0') return std::nullopt;
    v.emplace_back(cast);
    if (bodka == std::string_view::npos) return v;
    s.remove_prefix(bodka + 1);
  }
}

// A semantic version in full (semver 2.0.0): MAJOR.MINOR.PATCH without
// leading zeros, then an optional pre-release and optional build metadata;
// nothing before or after it, so no white space and no line break.
std::optional<Semver> semver_citaj(std::string_view s) {
  // Build metadata is split off first, at the first '+', so a '-' inside it is not taken as a
  // pre-release. For example, "1.2.3-rc.1+b-7" has metadata "b-7" and pre-release "rc.1". Metadata
  // may keep leading zeros.
  if (auto plus = s.find('+'); plus != std::string_view::npos) {
    if (!identifikatory_citaj(s.substr(plus + 1), false)) return std::nullopt;
    s = s.substr(0, plus);
  }
  Semver v;
  if (auto pomlcka = s.find('-'); pomlcka != std::string_view::npos) {
    auto pred = identifikatory_citaj(s.substr(pomlcka + 1), true);
    if (!pred) return std::nullopt;
    v.predbezna = std::move(*pred);
    s = s.substr(0, pomlcka);
  }
  for (int i = 0; i < 3; ++i) {
    const auto bodka = s.find('.');
    if ((i < 2) == (bodka == std::string_view::npos)) return std::nullopt;
    if (!cislo_citaj(s.substr(0, bodka), v.cisla[i])) return std::nullopt;
    s = bodka == std::string_view::npos ? std::string_view() : s.substr(bodka + 1);
  }
  return v;
}

// Semantic-version precedence: negative, zero or positive.
int porovnaj(const Semver& a, const Semver& b) {
  for (int i = 0; i < 3; ++i) {
    if (a.cisla[i] != b.cisla[i]) return a.cisla[i] < b.cisla[i] ? -1 : 1;
  }
  // A release outranks its pre-releases: 1.0.0 is newer than 1.0.0-rc.1.
  if (a.predbezna.empty() || b.predbezna.empty()) {
    return a.predbezna.empty() == b.predbezna.empty() ? 0 : (a.predbezna.empty() ? 1 : -1);
  }
  // Numeric identifiers compare as numbers, so rc.2 is older than rc.10. A numeric identifier is
  // older than an alphanumeric one, and alphanumeric identifiers compare by byte order.
  for (std::size_t i = 0; i < a.predbezna.size() && i < b.predbezna.size(); ++i) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    const bool cx = cislo_citaj(a.predbezna[i], x);
    const bool cy = cislo_citaj(b.predbezna[i], y);
    if (cx && cy) {
      if (x != y) return x < y ? -1 : 1;
    } else if (cx != cy) {
      return cx ? -1 : 1;
    } else if (a.predbezna[i] != b.predbezna[i]) {
      return a.predbezna[i] < b.predbezna[i] ? -1 : 1;
    }
  }
  // With an equal common prefix, more identifiers win: 1.0.0-alpha is older than 1.0.0-alpha.1.
  if (a.predbezna.size() == b.predbezna.size()) return 0;
  return a.predbezna.size() < b.predbezna.size() ? -1 : 1;
}

bool faza_stahovania(const std::string& f) { return f == "stahujem" || f == "instalujem" || f == "caka_na_koniec"; }

// A check's outcome must not overwrite a download that began meanwhile.
bool stahovanie_prebieha(jadro::Aplikacia& app) {
  return stahovanie_bezi(app) || faza_stahovania(aktualizacia_stav_skopiruj(app).faza);
}

}  // namespace

bool verzia_novsia(std::string_view a, std::string_view b) {
  const auto x = semver_citaj(a);
  const auto y = semver_citaj(b);
  // If either text fails to parse, the result is false.
  return x && y && porovnaj(*x, *y) > 0;
}

VysledokKontroly manifest_citaj(std::string_view telo, std::string_view bezici) {
  const auto j = jadro::json_citaj(telo);
  if (!j || !j->is_object()) return {std::nullopt, "manifest nie je objekt JSON"};
  const auto* verzia = jadro::json_clen(*j, "version");
  if (!verzia || !verzia->is_string()) return {std::nullopt, "manifest neobsahuje verziu"};
  const std::string v = verzia->get<std::string>();
  // `text_servera_skrat` is applied to the rejected version before it goes into the error text.
  if (!semver_citaj(v)) return {std::nullopt, "manifest obsahuje neplatnú verziu " + jadro::text_servera_skrat(v)};
  // Nothing newer gives an empty result, with neither a release nor an error, even if this
  // platform's entry is missing.
  if (!verzia_novsia(v, bezici)) return {};
  const auto* platformy = jadro::json_clen(*j, "platforms");
  const auto* polozka = platformy ? jadro::json_clen(*platformy, platforma_kluc) : nullptr;
  const auto* url = polozka ? jadro::json_clen(*polozka, "url") : nullptr;
  const auto* podpis = polozka ? jadro::json_clen(*polozka, "signature") : nullptr;
  if (!url || !url->is_string() || !podpis || !podpis->is_string()) {
    return {std::nullopt, std::string("manifest neobsahuje balík pre ") + platforma_kluc};
  }
  Vydanie r;
  r.verzia = v;
  // A non-string "notes" is ignored rather than rejected. The whole manifest is kept for optional
  // fields read later.
  if (const auto* n = jadro::json_clen(*j, "notes"); n && n->is_string()) r.poznamky = n->get<std::string>();
  r.manifest = *j;
  r.url = url->get<std::string>();
  r.podpis = podpis->get<std::string>();
  return {std::move(r), std::nullopt};
}

std::string manifest_adresa(const std::string& zaklad, const std::string& kanal) {
  // Any channel other than "test" reads the top-level manifest.
  return zaklad + (kanal == "test" ? "/test/latest.json" : "/latest.json");
}

std::optional<Vydanie> ponuknuta_skopiruj(jadro::Aplikacia& app) {
  auto& p = app.sluzba<Ponuknuta>();
  std::lock_guard g(p.zamok);
  return p.vydanie;
}

namespace {

void ponuknuta_nastav(jadro::Aplikacia& app, std::optional<Vydanie> v) {
  auto& p = app.sluzba<Ponuknuta>();
  std::lock_guard g(p.zamok);
  p.vydanie = std::move(v);
}

boost::asio::awaitable<VysledokKontroly> manifest_stiahni(jadro::Aplikacia& app, const std::string& adresa) {
  const auto a = aktualizator_skopiruj(app);
  siet::HttpKlient::Nastavenie n;
  n.tls = a.tls;
  n.limit = a.limit_kontroly;
  n.user_agent = std::string("Dorventis-aktualizacie/") + verzia_zostav();
  // The answer body is capped at `max_manifest`, and the whole request at `limit_kontroly`.
  n.max_telo = a.max_manifest;
  const siet::HttpKlient klient(std::move(n));
  auto poziadavka = siet::HttpPoziadavka::get(adresa);
  const auto v = co_await klient.posli(app.prostredie(), std::move(poziadavka));
  if (!v) co_return VysledokKontroly{std::nullopt, v.chyba};
  if (!v.odpoved->uspech()) {
    co_return VysledokKontroly{std::nullopt, "server aktualizácií odpovedal HTTP " + std::to_string(v.odpoved->stav)};
  }
  if (!v.odpoved->telo_precitane) co_return VysledokKontroly{std::nullopt, "manifest sa nepodarilo prečítať"};
  co_return manifest_citaj(v.odpoved->telo, verzia_zostav());
}

}  // namespace

boost::asio::awaitable<void> kontrola_aktualizacii_vykonaj(jadro::Aplikacia& app, bool rucne) {
  const auto volania = spatne_volania_skopiruj(app);
  // Without callbacks there is no service address, so the check does nothing.
  if (!volania || stahovanie_prebieha(app)) co_return;
  const std::string kanal = kanal_zisti(app);
  const std::string adresa = manifest_adresa(volania->zaklad_url, kanal);
  if (rucne) {
    aktualizacia_stav_zmen(app, [](AktualizaciaStav& s) {
      s.faza = "kontrolujem";
      s.chyba.clear();
    });
  }
  const auto vysledok = co_await manifest_stiahni(app, adresa);
  // Checked again because a download may have begun while the manifest was in flight, and its
  // state must not be overwritten.
  if (stahovanie_prebieha(app)) co_return;

  if (vysledok.chyba) {
    aktualizacie_zapis(app, "kontrola zlyhala: " + *vysledok.chyba);
    if (rucne) {
      aktualizacia_stav_zmen(app, [&](AktualizaciaStav& s) {
        s.faza = "chyba";
        s.chyba = "Nepodarilo sa skontrolovať aktualizácie (" + *vysledok.chyba + ").";
      });
    }
    co_return;
  }
  if (!vysledok.vydanie) {
    aktualizacie_zapis(app, std::string("aktuálna verzia ") + verzia_zostav() + " (kanál " + kanal + ")");
    ponuknuta_nastav(app, std::nullopt);
    aktualizacia_stav_zmen(app, [&](AktualizaciaStav& s) {
      // An automatic check changes only an offer's phase. Any other phase, such as the "chyba"
      // left by an unfinished installation, survives it.
      if (rucne || s.faza == "ponuka") s.faza = "aktualne";
      s.ukaz = false;
      s.chyba.clear();
    });
    co_return;
  }
  const Vydanie& r = *vysledok.vydanie;
  const auto* d = jadro::json_clen(r.manifest, "dolezita");
  // A missing or non-boolean "dolezita" counts as not important.
  const bool dolezita = d && d->is_boolean() && d->get<bool>();
  const auto* p = jadro::json_clen(r.manifest, "pub_date");
  const std::string datum = p && p->is_string() ? p->get<std::string>() : std::string();
  aktualizacie_zapis(app, "nová verzia " + r.verzia + " (kanál " + kanal + (dolezita ? ", dôležitá" : "") + ")");
  ponuknuta_nastav(app, r);
  aktualizacia_stav_zmen(app, [&](AktualizaciaStav& s) {
    s.faza = "ponuka";
    s.verzia = r.verzia;
    s.poznamky = r.poznamky;
    s.datum = datum;
    s.dolezita = dolezita;
    s.percent = 0;
    s.chyba.clear();
    s.kanal = kanal;
    s.ukaz = false;
  });
  // A manual check always shows the offer. An automatic one stays quiet while this version is
  // deferred.
  if (rucne || !odlozena_je(app, r.verzia)) ponuka_ukaz(app);
  if (skuska_je()) {
    // In the `skuska_je` mode the offer is accepted without the user, unless a session runs.
    if (volania->zaneprazdnene && volania->zaneprazdnene(app)) co_return;
    aktualizacie_zapis(app, "skúška: ponuku prijímam sama");
    co_await aktualizacia_stiahni(app);
  }
}

void ponuka_ukaz(jadro::Aplikacia& app) {
  const auto volania = spatne_volania_skopiruj(app);
  if (volania && volania->zaneprazdnene && volania->zaneprazdnene(app)) {
    aktualizacie_zapis(app, "ponuka počká na koniec relácie");
    aktualizacia_stav_zmen(app, [](AktualizaciaStav& s) {
      s.ukaz = false;
      s.relacia = true;
    });
    return;
  }
  const auto kopia = aktualizacia_stav_skopiruj(app);
  aktualizacia_stav_zmen(app, [](AktualizaciaStav& s) { s.ukaz = true; });
  auto u = ulozene_nacitaj(app);
  // One notification per version: `upozornene_na` is saved only when `oznamenie` reports success,
  // so a failed notification is tried again at the next showing.
  if (u.upozornene_na == kopia.verzia) return;
  const std::string titulok = (kopia.dolezita ? "Dôležitá aktualizácia " : "Nová verzia ") + kopia.verzia;
  if (volania && volania->oznamenie &&
      volania->oznamenie(app, titulok, "Otvorte appku a vyberte Aktualizovať teraz alebo Neskôr.")) {
    u.upozornene_na = kopia.verzia;
    ulozene_uloz(app, u);
  }
}

bool odlozena_je(jadro::Aplikacia& app, const std::string& verzia) {
  const auto u = ulozene_nacitaj(app);
  // Deferral matches the exact version text, so a newer release is not deferred by an older
  // deferral.
  return u.odlozena_verzia == verzia && jadro::cas_zisti() < u.odlozene_do;
}

boost::asio::awaitable<void> po_relacii_dokonci(jadro::Aplikacia& app) {
  const auto volania = spatne_volania_skopiruj(app);
  const bool zaneprazdnene = volania && volania->zaneprazdnene && volania->zaneprazdnene(app);
  const auto kopia = aktualizacia_stav_skopiruj(app);
  // Written only when the session state actually changed.
  if (kopia.relacia != zaneprazdnene) {
    aktualizacia_stav_zmen(app, [&](AktualizaciaStav& s) { s.relacia = zaneprazdnene; });
  }
  if (zaneprazdnene) co_return;
  // A parked download comes first. Its installation ends this pass, and it restarts the program on
  // success.
  if (auto c = cakajuca_vezmi(app)) {
    aktualizacie_zapis(app, "relácia skončila — inštalujem stiahnutú aktualizáciu");
    co_await aktualizacia_nainstaluj(app, std::move(c->vydanie), std::move(c->bajty));
    co_return;
  }
  // An offer hidden during a session is shown again, unless it is deferred.
  if (kopia.faza == "ponuka" && !kopia.ukaz && !odlozena_je(app, kopia.verzia)) ponuka_ukaz(app);
}

boost::asio::awaitable<void> aktualizacie_hliadaj(jadro::Aplikacia& app) {
  co_await jadro::cakaj(20s);
  std::int64_t posledna_kontrola = 0;
  for (;;) {
    // With `posledna_kontrola` at 0, the first pass checks as soon as `jadro::cas_zisti` reads at
    // least 21,600. After that, checks are at least that far apart, while the after-session pass
    // runs every 30 s.
    if (jadro::cas_zisti() - posledna_kontrola >= 21'600) {
      posledna_kontrola = jadro::cas_zisti();
      co_await kontrola_aktualizacii_vykonaj(app, false);
    }
    co_await po_relacii_dokonci(app);
    co_await jadro::cakaj(30s);
  }
}

void odlozenie_dobehni_spusti(jadro::Aplikacia& app) {
  jadro::uloha_spusti(app.prostredie(), [&app]() -> boost::asio::awaitable<void> {
    co_await jadro::cakaj(3'605s);
    co_await po_relacii_dokonci(app);
  });
}

void aktualizacia_kontrola_z_menu(jadro::Aplikacia& app) {
  jadro::uloha_spusti(app.prostredie(),
                      [&app]() -> boost::asio::awaitable<void> { co_await kontrola_aktualizacii_vykonaj(app, true); });
}

boost::asio::awaitable<jadro::Odpoved> aktualizacia_skontroluj(jadro::Aplikacia& app) {
  co_await kontrola_aktualizacii_vykonaj(app, true);
  co_return jadro::Odpoved::uspech(nullptr);
}

}  // namespace aktualizacie
