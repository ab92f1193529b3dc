// A recording shell and a main thread for unit tests.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jadro/aplikacia.hpp"
#include "platforma/bez_okien.hpp"
#include "platforma/shell.hpp"

namespace test {

// An in-memory cookie store: cookies in the order they were first set (a
// cookie of the same name, domain and path replaces the old one in place),
// and switches that make reads or sets fail.
class PametovySklad : public platforma::SkladCookies {
 public:
  void vsetky_citaj(std::function<void(std::optional<std::vector<platforma::CookieSkladu>>)> hotovo) override {
    std::optional<std::vector<platforma::CookieSkladu>> v;
    {
      std::lock_guard g(zamok_);
      ++citania;
      if (!citanie_zlyha) v = cookies;
    }
    hotovo(std::move(v));
  }
  bool nastav(const platforma::CookieSkladu& c) override {
    std::lock_guard g(zamok_);
    if (odmietni.count(c.name) || !c.domain) return false;
    for (auto& k : cookies) {
      if (k.name == c.name && k.domain == c.domain && k.path == c.path) {
        k = c;
        return true;
      }
    }
    cookies.push_back(c);
    return true;
  }
  bool data_zmaz() override {
    std::lock_guard g(zamok_);
    ++zmazania;
    cookies.clear();
    return true;
  }
  std::vector<platforma::CookieSkladu> obsah() {
    std::lock_guard g(zamok_);
    return cookies;
  }

  std::vector<platforma::CookieSkladu> cookies;
  std::set<std::string> odmietni;  // names whose set is refused
  bool citanie_zlyha = false;
  int citania = 0;
  int zmazania = 0;

 private:
  std::mutex zamok_;
};

// A window that records every call as one text ("ukaz", "cela_obrazovka:1",
// "naviguj:<address>", "priblizenie:1.1"…).
class ZaznamoveOkno : public platforma::Okno {
 public:
  ZaznamoveOkno() = default;
  explicit ZaznamoveOkno(platforma::OknoParametre p) : parametre(std::move(p)), adresa_(parametre.adresa) {
    viditelne_ = parametre.viditelne;
  }

  std::string label() const override { return parametre.label; }
  void odminimalizuj() override { zapis("odminimalizuj"); }
  void ukaz() override {
    zapis("ukaz");
    viditelne_ = true;
  }
  void skry() override {
    zapis("skry");
    viditelne_ = false;
  }
  void zameraj() override { zapis("zameraj"); }
  bool viditelne() const override { return viditelne_; }
  void cela_obrazovka(bool z) override { zapis("cela_obrazovka:" + std::to_string(z)); }
  void vzdy_navrchu(bool z) override { zapis("vzdy_navrchu:" + std::to_string(z)); }
  void na_vsetkych_plochach(bool z) override { zapis("na_vsetkych_plochach:" + std::to_string(z)); }
  void zatvoritelne(bool z) override { zapis("zatvoritelne:" + std::to_string(z)); }
  void velkost_nastav(double s, double v) override { zapis("velkost:" + cislo(s) + "x" + cislo(v)); }
  // Records "ramec:X,Y WxH" and keeps the frame, which `ramec` then tells.
  void ramec_nastav(const platforma::Obdlznik& r) override {
    zapis("ramec:" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.sirka) + "x" +
          std::to_string(r.vyska));
    poloha = r;
  }
  std::optional<platforma::Obdlznik> ramec() const override { return poloha; }
  std::optional<platforma::MonitorOkien> monitor() const override { return na_monitore; }
  void naviguj(const std::string& a) override {
    zapis("naviguj:" + a);
    std::lock_guard g(zamok_);
    adresa_ = a;
  }
  void obnov() override { zapis("obnov"); }
  // Tells the window's hooks that the page finished loading and shows.
  void nacitane() {
    if (parametre.nacitanie) parametre.nacitanie(adresa(), platforma::Nacitanie::dokoncene);
    if (parametre.ukazane) parametre.ukazane();
  }
  platforma::SkladCookies* cookies() override { return &sklad; }
  std::string adresa() const override {
    std::lock_guard g(zamok_);
    return adresa_;
  }
  void priblizenie_nastav(double f) override { zapis("priblizenie:" + cislo(f)); }
  void udalosti_okna(std::function<void(platforma::UdalostOkna&)> f) override { posluchac_ = std::move(f); }
  // Tells the window's listener of an event; answers whether it refused it.
  bool udalost(platforma::UdalostOkna::Typ typ) {
    platforma::UdalostOkna u{typ};
    if (posluchac_) posluchac_(u);
    return u.zabranit;
  }
  void zatvor() override {
    platforma::UdalostOkna u{platforma::UdalostOkna::Typ::ziadost_o_zatvorenie};
    if (posluchac_) posluchac_(u);
    if (u.zabranit) return;
    zapis("zatvorene");
    zatvorene = true;
  }
  void znic() override {
    zapis("znic");
    zatvorene = true;
  }

  std::vector<std::string> volania() {
    std::lock_guard g(zamok_);
    return volania_;
  }
  void vymaz() {
    std::lock_guard g(zamok_);
    volania_.clear();
  }

  platforma::OknoParametre parametre;
  // The outer frame and the monitor the window is on, as a test sets them.
  std::optional<platforma::Obdlznik> poloha;
  std::optional<platforma::MonitorOkien> na_monitore;
  // Closed by a test thread while the program looks the window up.
  std::atomic<bool> zatvorene{false};
  PametovySklad sklad;

 private:
  static std::string cislo(double d) {
    std::ostringstream s;
    s << d;
    return s.str();
  }
  void zapis(std::string s) {
    std::lock_guard g(zamok_);
    volania_.push_back(std::move(s));
  }
  mutable std::mutex zamok_;  // guards the calls and the address: content tasks navigate from runtime threads
  std::vector<std::string> volania_;
  bool viditelne_ = true;
  std::string adresa_;
  std::function<void(platforma::UdalostOkna&)> posluchac_;
};

class ZaznamovyShell : public platforma::Shell {
 public:
  platforma::Okno* okno(std::string_view label) override {
    std::lock_guard g(okna_zamok_);
    return otvorene(label);
  }
  platforma::Okno* okno_vytvor(const platforma::OknoParametre& p, std::string& chyba) override {
    zapis("okno_vytvor:" + p.label);
    std::lock_guard g(okna_zamok_);
    if (!okna_povolene) {
      chyba = "okno sa nedá vytvoriť";
      return nullptr;
    }
    if (otvorene(p.label)) {
      chyba = "okno už existuje";
      return nullptr;
    }
    auto nove = std::make_unique<ZaznamoveOkno>(p);
    auto* o = nove.get();
    okna.insert_or_assign(p.label, std::move(nove));
    return o;
  }
  // The recorded window of that label, closed or not (null when none was
  // made), for a test thread that waits while the program makes windows.
  ZaznamoveOkno* vytvorene(std::string_view label) {
    std::lock_guard g(okna_zamok_);
    auto it = okna.find(std::string(label));
    return it == okna.end() ? nullptr : it->second.get();
  }
  std::vector<platforma::MonitorOkien> monitory() const override { return monitory_zoznam; }
  void udalost_posli(std::string_view meno) override {
    std::lock_guard g(zamok_);
    udalosti_.emplace_back(meno);
  }
  std::vector<std::string> udalosti() {
    std::lock_guard g(zamok_);
    return udalosti_;
  }

  void udalosti_behu(std::function<void(platforma::UdalostBehu&)> f) override { beh_ = std::move(f); }
  void konce_stranok_obsluhuj(std::function<void(platforma::Okno&, platforma::KoniecStranky)> f) override {
    konce_stranok_ = std::move(f);
  }
  // The page process of the window of that label ended without the program
  // asking: tells the handler, as the shell does on the main thread.
  void stranka_skonci(std::string_view label, platforma::KoniecStranky dovod = platforma::KoniecStranky::pad) {
    if (auto* o = okno(label); o && konce_stranok_) konce_stranok_(*o, dovod);
  }
  // Runs the run-event handler at once; records "ukoncenie:<code>" when the
  // exit went ahead.
  void ukoncenie_ziadaj(std::optional<int> kod) override {
    platforma::UdalostBehu u{platforma::UdalostBehu::Typ::ziadost_o_ukoncenie, kod};
    if (beh_) beh_(u);
    if (!u.zabranit) zapis("ukoncenie:" + (kod ? std::to_string(*kod) : std::string("-")));
  }

  void znacka_zobraz(std::string_view nazov, bool dochadzka) override {
    zapis("znacka:" + std::string(nazov) + ":" + std::to_string(dochadzka));
  }
  bool lista_vytvor(const platforma::Lista& l, std::string& chyba) override {
    zapis("lista_vytvor:" + l.id);
    if (!lista_povolena) {
      chyba = "lišta zlyhala";
      return false;
    }
    lista = l;
    return true;
  }
  void lista_ikona_nastav(const std::string&, bool sablona, const std::string& popis) override {
    zapis("lista_ikona:" + std::to_string(sablona) + ":" + popis);
  }
  void polozka_povol(std::string_view id, bool p) override {
    zapis("polozka_povol:" + std::string(id) + ":" + std::to_string(p));
  }
  void lista_text_nastav(const std::string& popis, const std::string& titulok) override {
    zapis("lista_text:" + popis + ":" + titulok);
  }
  bool ikona_aplikacie_nastav(const std::string&) override {
    zapis("ikona_aplikacie");
    return true;
  }
  bool skratky_inicializuj(std::string& chyba) override {
    zapis("skratky_inicializuj");
    if (!skratky_povolene) chyba = "skratky zlyhali";
    return skratky_povolene;
  }
  bool skratka_registruj(const std::string& klavesy, std::function<void(bool)> f) override {
    zapis("skratka:" + klavesy);
    if (obsadene_skratky.count(klavesy)) return false;
    skratky[klavesy] = std::move(f);
    return true;
  }
  bool skratka_registrovana(const std::string& klavesy) override { return skratky.count(klavesy) > 0; }
  // Presses (and releases) a registered shortcut.
  void stlac(const std::string& klavesy) {
    auto& f = skratky.at(klavesy);
    f(true);
    f(false);
  }
  bool oznamenia_inicializuj(std::string&) override {
    zapis("oznamenia_inicializuj");
    return true;
  }
  bool oznamenie_ukaz(const std::string& t, const std::string& s) override {
    zapis("oznamenie:" + t + ":" + s);
    return true;
  }

  // Shell calls other than window calls and events, in order.
  std::vector<std::string> zaznam() {
    std::lock_guard g(zamok_);
    return zaznam_;
  }

  std::map<std::string, std::unique_ptr<ZaznamoveOkno>> okna;
  std::optional<platforma::Lista> lista;
  std::vector<platforma::MonitorOkien> monitory_zoznam;
  std::map<std::string, std::function<void(bool)>> skratky;
  std::set<std::string> obsadene_skratky;
  bool okna_povolene = true;
  bool lista_povolena = true;
  bool skratky_povolene = true;

 private:
  void zapis(std::string s) {
    std::lock_guard g(zamok_);
    zaznam_.push_back(std::move(s));
  }
  ZaznamoveOkno* otvorene(std::string_view label) {
    auto it = okna.find(std::string(label));
    return it == okna.end() || it->second->zatvorene ? nullptr : it->second.get();
  }
  std::mutex zamok_;
  // Guards `okna` while the program looks windows up or makes them; a test
  // that sets the map up before the program runs needs no lock.
  std::mutex okna_zamok_;
  std::vector<std::string> udalosti_;
  std::vector<std::string> zaznam_;
  std::function<void(platforma::UdalostBehu&)> beh_;
  std::function<void(platforma::Okno&, platforma::KoniecStranky)> konce_stranok_;
};

// A main-thread loop running on a thread of its own for the test's duration.
class HlavneVlaknoTestu {
 public:
  HlavneVlaknoTestu() { spusti(); }
  ~HlavneVlaknoTestu() { zastav(); }

  // Ends an application that runs on this loop: its tasks first (while this
  // loop still serves the work they wait for), then this loop, so no queued
  // work reaches the application's state while it is destroyed; then it
  // starts a fresh loop for a next application.
  void ukonci(jadro::Aplikacia& app) {
    app.prostredie().zastav();
    zastav();
    spusti();
  }
  void ukonci(std::unique_ptr<jadro::Aplikacia>& app) {
    if (!app) return;
    ukonci(*app);
    app.reset();
  }

  std::shared_ptr<platforma::HlavneVlaknoBezOkien> hlavne;

 private:
  void spusti() {
    hlavne = std::make_shared<platforma::HlavneVlaknoBezOkien>();
    vlakno_ = std::thread([h = hlavne] { h->spusti(); });
    // Until the loop runs, the constructing thread counts as the main one.
    std::promise<void> bezi;
    hlavne->posli([&] { bezi.set_value(); });
    bezi.get_future().wait();
  }
  void zastav() {
    hlavne->ukonci(0);
    vlakno_.join();
  }

  std::thread vlakno_;
};

}  // namespace test
