#include "sprava/hliadka.hpp"

#include <limits>
#include <optional>
#include <vector>

#include "jadro/dennik.hpp"
#include "jadro/text.hpp"
#include "jadro/udalosti.hpp"
#include "kiosk/zamok.hpp"
#include "kiosk/obsah.hpp"
#include "kiosk/zalohy.hpp"
#include "jadro/relacia.hpp"
#include "sprava/api.hpp"
#include "sprava/prikazy_vzdialene.hpp"
#include "siet/adresy.hpp"
#include "sprava/telemetria.hpp"

// GCC 12 reports a mismatched operator delete for the frames of the larger
// coroutines below; the frame's allocation and release are Asio's own pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace sprava {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

struct HliadkaStav {
  HliadkaStav() { cyklus.upozorni(); }  // the one permit: no cycle runs
  jadro::Podnet podnet;
  // Cycles of the loop and of the pairing run one after the other, so that a
  // waiting command is never run twice at once.
  jadro::Podnet cyklus;
};

struct Uvolni {
  jadro::Podnet& p;
  ~Uvolni() { p.upozorni(); }
};

std::optional<std::int64_t> cislo(std::string_view s) {
  std::size_t i = 0;
  bool zaporne = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    zaporne = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    const int d = s[i] - '0';
    if (__builtin_mul_overflow(v, 10, &v)) return std::nullopt;
    if (__builtin_add_overflow(v, zaporne ? -d : d, &v)) return std::nullopt;
  }
  return v;
}

std::vector<std::string_view> slova(std::string_view s) {
  std::vector<std::string_view> v;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) v.push_back(s.substr(i, j - i));
    i = j;
  }
  return v;
}

// Now in milliseconds: whole seconds from the program's clock, the fraction
// from the system clock (0 before 1970).
std::int64_t lokalne_ms() {
  for (;;) {
    const std::int64_t s1 = jadro::hodiny().unix_s();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    const std::int64_t s2 = jadro::hodiny().unix_s();
    if (s1 != s2) continue;
    if (s1 <= 0 || ms < 0) return s1 <= 0 ? 0 : s1 * 1000;
    return s1 * 1000 + ms % 1000;
  }
}

// An attendance terminal that paired itself: the page it reached is kept so
// that the code address leads straight to it next time.
void dochadzka_skontroluj(jadro::Aplikacia& app) {
  const auto n = app.jadro().nastavenia_ziskaj();
  if (!kiosk::kodova_adresa_je(n.url)) return;
  bool okno = false;
  app.hlavne().vykonaj([&] { okno = app.shell().okno("main") != nullptr; });
  if (!okno) return;
  const std::string aktualna = app.jadro().beh_klonuj().aktualna_stranka;
  const auto a = siet::Adresa::citaj(aktualna);
  const auto u = siet::Adresa::citaj(n.url);
  if (!a || !u) return;
  if (a->hostitel() != u->hostitel()) return;
  if (!a->cesta().starts_with("/terminal")) return;
  const std::string text = a->bez_dotazu_a_fragmentu().text();
  if (text != n.url_po_sparovani) {
    jadro::dennik_zapis("dochádzka spárovaná → " + siet::riadiace_odstran(text));
    app.jadro().url_po_sparovani_uloz(text);
  }
}

asio::awaitable<void> cyklus(jadro::Aplikacia& app) {
  const auto n = app.jadro().nastavenia_ziskaj();
  if (n.token.empty()) co_return;
  const std::string api = api_adresa_zisti(n.api_url);
  Priradenie v = co_await priradenie_ziskaj(app, api, n.token);
  const std::int64_t teraz = jadro::cas_zisti();

  if (v.druh == Priradenie::Druh::chyba) {
    // A reading error may quote the server's answer at any length.
    const std::string chyba = jadro::text_servera_skrat(v.chyba);
    jadro::dennik_zapis("hliadka: " + siet::riadiace_odstran(chyba));
    app.jadro().beh_zmen([&](jadro::Beh& b) {
      b.online = false;
      b.posledna_chyba = chyba;
      b.posledny_poll = teraz;
    });
    jadro::stav_oznam(app);
    co_return;
  }
  if (v.druh == Priradenie::Druh::odpojene) {
    jadro::dennik_zapis("hliadka: zariadenie odpojené v administrácii");
    app.jadro().parovanie_zrus();
    app.jadro().odpojenie_zaznamenaj();
    kiosk::kiosk_zamok_uplatni(app);
    kiosk::obsah_zobraz(app);
    jadro::stav_oznam(app);
    co_return;
  }

  // The assignment, under the settings lock; the file is written every time.
  const Stav& s = v.stav;
  bool obsah = false, zamok = false, znacka = false;
  std::vector<std::string> riadky;
  app.jadro().nastavenia_zmen([&](jadro::Nastavenia& m) {
    if (s.path && !s.path->empty() && *s.path != "null" && *s.path != m.url) {
      m.url = *s.path;
      m.url_po_sparovani.clear();
      obsah = true;
    }
    if (!s.domeny.empty()) m.domeny = s.domeny;
    if (s.kiosk && *s.kiosk != m.kiosk) {
      m.kiosk = *s.kiosk;
      zamok = true;
      riadky.push_back(std::string("zámok ") + (m.kiosk ? "zapnutý" : "vypnutý"));
    }
    if (!s.name.empty()) m.nazov = jadro::text_servera_skrat(s.name);
    if (s.id >= 1 && s.id <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      m.id = static_cast<std::int64_t>(s.id);
    }
    const std::string nova = znacka_zo_stavu(s);
    if (nova != m.znacka) {
      riadky.push_back("značka → " + (nova.empty() ? std::string("tellavora")
                                                    : siet::riadiace_odstran(jadro::text_servera_skrat(nova))));
      znacka = true;
    }
    m.znacka = nova;
  });
  for (const auto& r : riadky) jadro::dennik_zapis(r);

  app.jadro().beh_zmen([&](jadro::Beh& b) {
    b.online = true;
    b.posledna_chyba.clear();
    b.posledny_poll = teraz;
    b.odchylka_s = v.odchylka;
  });

  if (obsah) {
    kiosk::obsah_zobraz(app);
  } else {
    dochadzka_skontroluj(app);
  }
  if (zamok) kiosk::kiosk_zamok_uplatni(app);
  if (znacka) znacka_uplatni(app);

  if (s.prikaz && !s.prikaz->empty()) co_await prikaz_spracuj(app, api, n.token, *s.prikaz);

  // Telemetry every 300 s at most.
  {
    const std::int64_t posledna = app.jadro().beh_klonuj().posledna_telemetria;
    const std::int64_t t = jadro::cas_zisti();
    std::int64_t rozdiel = 0;
    if (__builtin_sub_overflow(t, posledna, &rozdiel) || rozdiel >= 300) co_await telemetria_posli(app);
  }
  // The daily automatic backup of the page's sign-in.
  {
    const std::string dnes = jadro::den_sformatuj(jadro::cas_zisti());
    const auto m = app.jadro().nastavenia_ziskaj();
    if (m.posledna_auto_zaloha != dnes && !m.url.empty()) co_await kiosk::zaloha_automaticka(app);
  }
  jadro::stav_oznam(app);
}

asio::awaitable<void> slucka(jadro::Aplikacia& app) {
  for (;;) {
    co_await hliadka_dopytuj(app);
    const auto cakanie = hliadka_cakanie(app);
    if (co_await hliadka_podnet(app).cakaj_najviac(cakanie)) jadro::dennik_zapis("hliadka: podnet zo servera");
  }
}

}  // namespace

jadro::Podnet& hliadka_podnet(jadro::Aplikacia& app) { return app.sluzba<HliadkaStav>().podnet; }

void hliadka_spusti(jadro::Aplikacia& app) {
  jadro::uloha_spusti(app.prostredie(), [&app]() -> asio::awaitable<void> { co_await slucka(app); });
}

asio::awaitable<void> hliadka_dopytuj(jadro::Aplikacia& app) {
  auto& stav = app.sluzba<HliadkaStav>();
  co_await stav.cyklus.cakaj();
  Uvolni uvolni{stav.cyklus};
  co_await cyklus(app);
}

std::chrono::seconds hliadka_cakanie(jadro::Aplikacia& app) {
  if (jadro::plocha_bezi(app)) return 3s;
  std::int64_t od_konca = 0;
  if (!__builtin_sub_overflow(jadro::cas_zisti(), jadro::relacia_koniec_cas(app), &od_konca) && od_konca <= 599) {
    return 3s;
  }
  return 30s;
}

asio::awaitable<Priradenie> priradenie_ziskaj(jadro::Aplikacia& app, std::string api, std::string token) {
  Priradenie v;
  auto p = siet::HttpPoziadavka::get(api + "/api/pair/me");
  p.s_tokenom(token);
  const siet::HttpKlient klient = klient_api_zostav();
  const siet::HttpVysledok r = co_await klient.posli(app.prostredie(), std::move(p));
  if (!r) {
    v.chyba = "sieť: " + r.chyba;
    co_return v;
  }
  const siet::HttpOdpoved& o = *r.odpoved;
  std::int64_t odchylka = 0;
  if (auto d = o.hlavicka("date"); d && siet::hodnota_hlavicky_textova(*d)) odchylka = odchylka_zisti(*d, lokalne_ms());
  const std::string telo = o.text();
  if (o.stav == 401) {
    if (telo.find("ZARIADENIE_ODPOJENE") != std::string::npos) {
      v.druh = Priradenie::Druh::odpojene;
    } else {
      v.chyba = "401";
    }
    co_return v;
  }
  if (o.uspech()) {
    auto citane = priradenie_citaj(telo);
    if (!citane.stav) {
      v.chyba = "odpoveď: " + citane.chyba;
      co_return v;
    }
    v.druh = Priradenie::Druh::priradenie;
    v.stav = std::move(*citane.stav);
    v.odchylka = odchylka;
    co_return v;
  }
  v.chyba = "HTTP " + std::to_string(o.stav);
  co_return v;
}

std::int64_t odchylka_zisti(std::string_view datum, std::int64_t lokalne) {
  static constexpr std::string_view mesiace[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto w = slova(datum);
  if (w.size() < 6) return 0;
  const auto den = cislo(w[1]);
  const auto rok = cislo(w[3]);
  int mesiac = -1;
  for (int i = 0; i < 12; ++i) {
    if (w[2] == mesiace[i]) mesiac = i;
  }
  std::vector<std::int64_t> cas;
  std::string_view t = w[4];
  for (;;) {
    const auto k = t.find(':');
    if (auto c = cislo(t.substr(0, k))) cas.push_back(*c);
    if (k == std::string_view::npos) break;
    t.remove_prefix(k + 1);
  }
  if (!den || !rok || mesiac < 0 || cas.size() != 3) return 0;

  // Days since 1970-01-01 (proleptic Gregorian, March first), every step checked.
  std::int64_t y = 0, era = 0, yoe = 0, doy = 0, doe = 0, dni = 0, x = 0;
  if (__builtin_sub_overflow(*rok, mesiac <= 1 ? 1 : 0, &y)) return 0;
  if (y >= 0) {
    era = y / 400;
  } else if (__builtin_sub_overflow(y, 399, &x)) {
    return 0;
  } else {
    era = x / 400;
  }
  if (__builtin_mul_overflow(era, 400, &x) || __builtin_sub_overflow(y, x, &yoe)) return 0;
  const std::int64_t mp = mesiac <= 1 ? mesiac + 10 : mesiac - 2;
  if (__builtin_add_overflow((153 * mp + 2) / 5, *den, &doy) || __builtin_sub_overflow(doy, 1, &doy)) return 0;
  if (__builtin_mul_overflow(yoe, 365, &doe) || __builtin_add_overflow(doe, yoe / 4, &doe) ||
      __builtin_sub_overflow(doe, yoe / 100, &doe) || __builtin_add_overflow(doe, doy, &doe)) {
    return 0;
  }
  if (__builtin_mul_overflow(era, 146097, &dni) || __builtin_add_overflow(dni, doe, &dni) ||
      __builtin_sub_overflow(dni, 719468, &dni)) {
    return 0;
  }
  std::int64_t sekundy = 0, a = 0, b = 0;
  if (__builtin_mul_overflow(dni, 86400, &sekundy) || __builtin_mul_overflow(cas[0], 3600, &a) ||
      __builtin_mul_overflow(cas[1], 60, &b) || __builtin_add_overflow(sekundy, a, &sekundy) ||
      __builtin_add_overflow(sekundy, b, &sekundy) || __builtin_add_overflow(sekundy, cas[2], &sekundy)) {
    return 0;
  }
  std::int64_t server_ms = 0, rozdiel = 0;
  if (__builtin_mul_overflow(sekundy, 1000, &server_ms) || __builtin_sub_overflow(server_ms, lokalne, &rozdiel)) {
    return 0;
  }
  return rozdiel / 1000;
}

}  // namespace sprava
