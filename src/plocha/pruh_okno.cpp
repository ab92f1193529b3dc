// The session bar's window: built, sized, placed and shown for each phase of
// the session, snapped and remembered where the user leaves it while a
// technician is connected, and the menu-bar item that tells a connection.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string_view>

#include "jadro/dennik.hpp"
#include "jadro/hodiny.hpp"
#include "jadro/prostredie.hpp"
#include "jadro/subory.hpp"
#include "konfig.hpp"
#include "plocha/pruh.hpp"
#include "plocha/stav.hpp"
#include "plocha/vstup.hpp"
#include "siet/adresy.hpp"

namespace plocha {

namespace {

using namespace std::chrono_literals;

// A move within this time of the program's own layout is the program's own.
constexpr auto vlastny_presun = 800ms;
// A drag is snapped once no move came for this long.
constexpr auto ustalenie = 600ms;
// A scale change re-shows the request after this wait.
constexpr auto znovu_ukaz = 300ms;
// The bar's page reads the status again on this event of the interface.
constexpr std::string_view udalost_pruhu = "pruh";
// How long the page waits for the window system to give the bar the size of
// its new layout; it then shows the status in the window as it is.
constexpr auto najdlhsie_cakanie = 3s;

// The phase and pill flag the bar was last laid out for; unset forces a
// fresh layout. The frame of a layout whose size the window has not reached
// yet, with the number of that layout.
struct Rozlozenie {
  std::mutex zamok;
  std::string faza;
  std::optional<bool> maly;
  std::optional<platforma::Obdlznik> caka;
  std::uint64_t cislo = 0;
};

// When the program last moved or resized the bar (the program clock's
// nanoseconds), and the count of the moves it did not cause.
struct Presuny {
  std::atomic<std::int64_t> posledne_rozlozenie{std::numeric_limits<std::int64_t>::min() / 2};
  std::atomic<std::uint64_t> generacia{0};
};

std::int64_t teraz_ns() { return jadro::hodiny().teraz().time_since_epoch().count(); }

// The phase the bar was last laid out for.
std::string rozlozena_faza(jadro::Aplikacia& app) {
  auto& r = app.sluzba<Rozlozenie>();
  std::lock_guard g(r.zamok);
  return r.faza;
}

void rozlozenie_zrus(jadro::Aplikacia& app) {
  auto& r = app.sluzba<Rozlozenie>();
  std::lock_guard g(r.zamok);
  r.maly.reset();
}

// Rounds halves away from zero into an int.
int zaokruhli(double v) { return static_cast<int>(std::lround(v)); }

std::string desatinne(double v) {
  char b[64];
  const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 2);
  return std::string(b, r.ptr);
}

struct Rozmery {
  int okraj, sirka, vyska;
};

Rozmery rozmery(const platforma::MonitorOkien& m, double w, double h) {
  const double s = std::isfinite(m.mierka) && m.mierka > 0 ? m.mierka : 1.0;
  const int okraj = zaokruhli(16 * s);
  const auto& p = m.pracovna;
  return {okraj, std::min(zaokruhli(w * s), std::max(p.sirka - 2 * okraj, 1)),
          std::min(zaokruhli(h * s), std::max(p.vyska - 2 * okraj, 1))};
}

double podiel(double f) { return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.5; }

void presun_ustal(jadro::Aplikacia& app, std::uint64_t generacia) {
  jadro::uloha_spusti(app.prostredie(), [&app, generacia]() -> boost::asio::awaitable<void> {
    co_await jadro::cakaj(ustalenie);
    if (app.sluzba<Presuny>().generacia.load() == generacia) app.hlavne().posli([&app] { pruh_presun(app); });
  });
}

void pruh_znovu_ukaz(jadro::Aplikacia& app) {
  jadro::uloha_spusti(app.prostredie(), [&app]() -> boost::asio::awaitable<void> {
    co_await jadro::cakaj(znovu_ukaz);
    rozlozenie_zrus(app);
    pruh_obnov(app);
  });
}

// Whether a frame has the size of a layout, within the pixels of rounding.
bool ma_velkost(const std::optional<platforma::Obdlznik>& ramec, const platforma::Obdlznik& ciel) {
  return ramec && std::abs(ramec->sirka - ciel.sirka) <= 2 && std::abs(ramec->vyska - ciel.vyska) <= 2;
}

// Tells the bar's page to read its status again, so that it draws a new
// phase only in a window of that phase's size: once the frame has the size
// of the layout that waits for it, or at once when none waits (unless
// `len_cakajuce`).
void stranku_oznam(jadro::Aplikacia& app, const std::optional<platforma::Obdlznik>& ramec, bool len_cakajuce) {
  auto& r = app.sluzba<Rozlozenie>();
  {
    std::lock_guard g(r.zamok);
    if (r.caka) {
      if (!ma_velkost(ramec, *r.caka)) return;
      r.caka.reset();
    } else if (len_cakajuce) {
      return;
    }
  }
  app.shell().udalost_posli(udalost_pruhu);
}

// A window system that does not give the bar its size keeps the page from
// its new status only for a while.
void cakanie_ohranic(jadro::Aplikacia& app, std::uint64_t cislo) {
  jadro::uloha_spusti(app.prostredie(), [&app, cislo]() -> boost::asio::awaitable<void> {
    co_await jadro::cakaj(najdlhsie_cakanie);
    app.hlavne().posli([&app, cislo] {
      auto& r = app.sluzba<Rozlozenie>();
      std::optional<platforma::Obdlznik> ciel;
      {
        std::lock_guard g(r.zamok);
        if (r.cislo != cislo || !r.caka) return;
        ciel.swap(r.caka);
      }
      jadro::dennik_zapis("vzdialená plocha: okno pruhu nedostalo rozmer " + std::to_string(ciel->sirka) + "×" +
                          std::to_string(ciel->vyska) + ", pruh sa ukáže v okne, aké je");
      app.shell().udalost_posli(udalost_pruhu);
    });
  });
}

// The bar's page after its process ended: whether it is being loaded again
// (with the number of that loading), and when it last came back.
struct ObnovaPruhu {
  std::mutex zamok;
  bool caka = false;
  std::uint64_t cislo = 0;
  std::optional<std::chrono::steady_clock::time_point> spat;
};

// A new bar window: its page has not ended yet, and a wait for an earlier
// window's page is over.
void obnova_zabudni(jadro::Aplikacia& app) {
  auto& o = app.sluzba<ObnovaPruhu>();
  std::lock_guard g(o.zamok);
  o.caka = false;
  ++o.cislo;
  o.spat.reset();
}

// The bar's page loaded again after its end shows on the display: it is
// back, and reads and draws the session's status itself.
void pruh_ukazany(jadro::Aplikacia& app) {
  auto& o = app.sluzba<ObnovaPruhu>();
  {
    std::lock_guard g(o.zamok);
    if (!o.caka) return;
    o.caka = false;
    o.spat = jadro::hodiny().teraz();
  }
  jadro::dennik_zapis("vzdialená plocha: pruh je späť");
}

// The bar cannot show the person End, nor a request: a request the person
// has not answered is declined, and a session ends as End ends it. A
// session the person has allowed, whose admission is still on its way (the
// answer is being sent), ends as soon as it is admitted; one the person
// declined ends by that answer.
void pruh_vzdaj(jadro::Aplikacia& app, const std::string& preco) {
  const auto faza = plocha_stav_kopia(app).faza;
  if (faza == "nic") return;
  if (faza == "ziadost") {
    const auto ziadost = ziadost_stav(app);
    if (ziadost == StavZiadosti::caka) {
      jadro::dennik_zapis("vzdialená plocha: žiadosť sa nedá ukázať (" + preco + ") — odmietnutá");
      ziadost_odpovedz(app, false);
      return;
    }
    if (ziadost != StavZiadosti::povolena) return;
  }
  jadro::dennik_zapis("vzdialená plocha: pruh nemá funkčné Ukončiť (" + preco +
                      ") — relácia končí, ako keby obsluha klikla Ukončiť");
  if (faza == "pripojeny")
    plocha_ukonci(app);
  else
    po_prijati_ukonci_oznac(app);
}

void presunute(jadro::Aplikacia& app) {
  auto& p = app.sluzba<Presuny>();
  if (teraz_ns() - p.posledne_rozlozenie.load() < std::chrono::nanoseconds(vlastny_presun).count()) return;
  presun_ustal(app, ++p.generacia);
}

}  // namespace

platforma::Obdlznik miesto_hore_zisti(const platforma::MonitorOkien& m, double sirka, double vyska) {
  const auto r = rozmery(m, sirka, vyska);
  const auto& p = m.pracovna;
  return {p.x + zaokruhli((p.sirka - r.sirka) * 0.5), p.y + r.okraj, r.sirka, r.vyska};
}

platforma::Obdlznik miesto_podielom_zisti(const platforma::MonitorOkien& m, double sirka, double vyska, double fx,
                                          double fy) {
  const auto r = rozmery(m, sirka, vyska);
  const auto& p = m.pracovna;
  return {p.x + zaokruhli(podiel(fx) * std::max(p.sirka - r.sirka, 0)),
          p.y + zaokruhli(podiel(fy) * std::max(p.vyska - r.vyska, 0)), r.sirka, r.vyska};
}

void pruh_ukaz(jadro::Aplikacia& app, const std::string& faza) {
  auto& shell = app.shell();
  auto& r = app.sluzba<Rozlozenie>();
  platforma::Okno* okno = shell.okno("plocha");
  if (faza == "nic") {
    rozlozenie_zrus(app);
    {
      std::lock_guard g(r.zamok);
      r.caka.reset();
      ++r.cislo;
    }
    if (okno) {
      okno->zameranie_vrat();
      okno->znic();
    }
    pruh_oblast_nastav(std::nullopt);
    return;
  }
  // A session the bar gave up on before it was admitted ends now that it is.
  if (faza == "pripojeny" && po_prijati_ukonci_vezmi(app)) plocha_ukonci(app);
  const bool maly = faza == "pripojeny" && pruh_nacitaj(app).maly;
  const auto [sirka, vyska] = pruh_velkost(faza, maly);
  if (!okno) {
    platforma::OknoParametre p;
    p.label = "plocha";
    p.adresa = platforma::adresa_aplikacie("index.html#/plocha");
    p.titulok = std::string(konfig::produkt) + " — vzdialená podpora";
    p.sirka = sirka;
    p.vyska = vyska;
    // Exactly the size of its layout, under any window manager: a tool
    // window is neither maximised nor framed as an application.
    p.zmenitelna_velkost = false;
    p.pevna_velkost = true;
    p.nastroj = true;
    p.dekoracie = false;
    p.vzdy_navrchu = true;
    p.na_vsetkych_plochach = true;
    p.ukazane = [&app] { pruh_ukazany(app); };
    obnova_zabudni(app);
    std::string chyba;
    okno = shell.okno_vytvor(p, chyba);
    if (!okno) {
      jadro::dennik_zapis("vzdialená plocha: okno pruhu sa nevytvorilo (" + siet::riadiace_odstran(chyba) + ")");
      return;
    }
    okno->udalosti_okna([&app](platforma::UdalostOkna& u) { pruh_udalost_okna(app, u); });
  }
  bool znovu = false;
  std::optional<platforma::Obdlznik> rozlozene;
  {
    std::lock_guard g(r.zamok);
    if (!r.maly || r.faza != faza || *r.maly != maly) {
      r.faza = faza;
      r.maly = maly;
      znovu = true;
    }
  }
  if (znovu) {
    // While connected the bar goes where the user left it; a request always
    // shows at the top of the primary monitor.
    const Poloha poloha = pruh_nacitaj(app);
    const auto monitory = shell.monitory();
    const platforma::MonitorOkien* m = nullptr;
    if (faza == "pripojeny" && poloha.monitor) {
      for (const auto& k : monitory)
        if (!k.nazov.empty() && k.nazov == *poloha.monitor) m = &k;
    }
    if (!m)
      for (const auto& k : monitory)
        if (k.hlavny && !m) m = &k;
    if (!m) {
      okno->velkost_nastav(sirka, vyska);
    } else {
      const auto miesto = faza == "pripojeny" && poloha.fx && poloha.fy
                              ? miesto_podielom_zisti(*m, sirka, vyska, *poloha.fx, *poloha.fy)
                              : miesto_hore_zisti(*m, sirka, vyska);
      app.sluzba<Presuny>().posledne_rozlozenie = teraz_ns();
      okno->ramec_nastav(miesto);
      rozlozene = miesto;
      std::uint64_t cislo = 0;
      {
        std::lock_guard g(r.zamok);
        r.caka = miesto;
        cislo = ++r.cislo;
      }
      cakanie_ohranic(app, cislo);
      jadro::dennik_zapis("vzdialená plocha: okno " + faza + (maly ? " pilulka" : "") + " " +
                          std::to_string(miesto.sirka) + "×" + std::to_string(miesto.vyska) + " na " +
                          std::to_string(miesto.x) + "," + std::to_string(miesto.y) + " (mierka " +
                          desatinne(std::isfinite(m->mierka) && m->mierka > 0 ? m->mierka : 1.0) + ", plocha " +
                          std::to_string(m->pracovna.sirka) + "×" + std::to_string(m->pracovna.vyska) + ")");
    }
  }
  // Above every other window and on every workspace, whatever the window
  // system did to it since the last update.
  okno->vzdy_navrchu(true);
  okno->na_vsetkych_plochach(true);
  // The request takes the keyboard, so that the person answers it at once.
  // Once it is answered the keyboard goes back to where the person was and
  // the bar never takes it again: the technician's keys, injected where the
  // focus is, reach the person's window and never the bar's buttons.
  const bool ziadost = faza == "ziadost";
  okno->klavesnica_prijimaj(ziadost);
  okno->ukaz();
  if (ziadost)
    okno->zameraj();
  else
    okno->zameranie_vrat();
  // Where the bar lies for the injector, while a technician may steer (the
  // request is answered before any input is taken): where it was laid out,
  // until the window system has placed it there, and then each change of
  // its frame as it comes.
  const auto ramec = okno->ramec();
  pruh_oblast_nastav(faza != "pripojeny" ? std::nullopt : rozlozene ? rozlozene : ramec);
  stranku_oznam(app, ramec, false);
}

void pruh_udalost_okna(jadro::Aplikacia& app, platforma::UdalostOkna& u) {
  using Typ = platforma::UdalostOkna::Typ;
  switch (u.typ) {
    case Typ::ziadost_o_zatvorenie:
      // The bar stays while a session runs; End in the bar ends the session.
      if (plocha_stav_kopia(app).faza == "nic") return;
      u.zabranit = true;
      jadro::dennik_zapis("vzdialená plocha: pokus zavrieť pruh — počas relácie ostáva (koniec = Ukončiť)");
      return;
    case Typ::zmena_mierky:
      if (plocha_stav_kopia(app).faza == "ziadost") {
        pruh_znovu_ukaz(app);
      } else {
        presunute(app);
      }
      return;
    case Typ::presunute:
      presunute(app);
      return;
    case Typ::ramec_zmeneny:
      if (auto* okno = app.shell().okno("plocha")) {
        const auto ramec = okno->ramec();
        if (rozlozena_faza(app) == "pripojeny") pruh_oblast_nastav(ramec);
        stranku_oznam(app, ramec, true);
      }
      return;
    case Typ::znicene:
      pruh_oblast_nastav(std::nullopt);
      return;
    default:
      return;
  }
}

void pruh_stranka_skoncila(jadro::Aplikacia& app, platforma::Okno& okno, platforma::KoniecStranky dovod) {
  const std::string preco = platforma::koniec_stranky_text(dovod);
  auto& o = app.sluzba<ObnovaPruhu>();
  std::optional<std::uint64_t> cislo;
  {
    std::lock_guard g(o.zamok);
    const auto teraz = jadro::hodiny().teraz();
    if (!o.caka && !(o.spat && teraz - *o.spat < pruh_pokoj_po_navrate)) {
      o.caka = true;
      cislo = ++o.cislo;
    }
  }
  if (!cislo) {
    pruh_vzdaj(app, preco + " znova do " + std::to_string(pruh_pokoj_po_navrate.count()) + " s");
    return;
  }
  jadro::dennik_zapis("vzdialená plocha: okno pruhu (" + plocha_stav_kopia(app).faza + ") — " + preco +
                      ", načítavam ho znova");
  okno.obnov();
  jadro::uloha_spusti(app.prostredie(), [&app, c = *cislo]() -> boost::asio::awaitable<void> {
    co_await jadro::cakaj(pruh_navrat_limit());
    app.hlavne().posli([&app, c] {
      auto& o = app.sluzba<ObnovaPruhu>();
      {
        std::lock_guard g(o.zamok);
        if (o.cislo != c || !o.caka) return;
        o.caka = false;
      }
      pruh_vzdaj(app, "stránka sa nevrátila do " + std::to_string(pruh_navrat_limit().count()) + " s");
    });
  });
}

void pruh_presun(jadro::Aplikacia& app) {
  platforma::Okno* okno = app.shell().okno("plocha");
  if (!okno) return;
  const auto stav = plocha_stav_zostav(app);
  if (stav.faza != "pripojeny") return;
  const auto r = okno->ramec();
  const auto m = okno->monitor();
  if (!r || !m) return;
  const auto& p = m->pracovna;
  const double fx = std::clamp(static_cast<double>(r->x - p.x) / std::max(p.sirka - r->sirka, 1), 0.0, 1.0);
  const double fy = std::clamp(static_cast<double>(r->y - p.y) / std::max(p.vyska - r->vyska, 1), 0.0, 1.0);
  const auto [sirka, vyska] = pruh_velkost("pripojeny", stav.maly);
  const auto ciel = miesto_podielom_zisti(*m, sirka, vyska, fx, fy);
  if (ciel.x != r->x || ciel.y != r->y || std::abs(ciel.sirka - r->sirka) > 2 || std::abs(ciel.vyska - r->vyska) > 2) {
    app.sluzba<Presuny>().posledne_rozlozenie = teraz_ns();
    okno->ramec_nastav(ciel);
  }
  Poloha nova{pruh_nacitaj(app).maly, std::nullopt, fx, fy};
  if (!m->nazov.empty()) nova.monitor = m->nazov;
  jadro::subor_zapis(pruh_cestu_zostav(), pruh_uloz(nova));
  pruh_poloha_nahrad(app, nova);
  jadro::dennik_zapis("vzdialená plocha: pruh presunutý na " + std::to_string(ciel.x) + "," + std::to_string(ciel.y) +
                      " (" + desatinne(fx) + ", " + desatinne(fy) + ")" + (stav.maly ? ", pilulka" : ""));
}

void pripojeny_indikator_ukaz(jadro::Aplikacia& app, bool pripojeny) {
  const std::string produkt(konfig::produkt);
  auto& shell = app.shell();
  shell.lista_text_nastav(pripojeny ? produkt + " — technik je pripojený" : produkt,
                          pripojeny ? "Technik pripojený" : "");
  shell.polozka_povol("plocha_koniec", pripojeny);
}

}  // namespace plocha
