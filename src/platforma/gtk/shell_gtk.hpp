// The GTK shell itself: the windows by label, the web context with the app's
// own origin, the command bridge's dispatch, run events, and the facilities
// it is composed of (menu-bar item, shortcuts, notifications).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platforma/gtk/gtk.hpp"
#include "platforma/gtk/lista_gtk.hpp"
#include "platforma/gtk/okno_gtk.hpp"
#include "platforma/gtk/oznamenia_gtk.hpp"
#include "platforma/gtk/skratky_gtk.hpp"
#include "platforma/gtk/vlastne.hpp"

namespace platforma::gtk {

// The image of PNG bytes; null when they are none.
Vlastne<GdkPixbuf> pixbuf_z_png(const std::string& png);

class ShellGtk : public Shell {
 public:
  ShellGtk(Zostava z, std::shared_ptr<HlavneVlaknoGtk> hlavne);
  ~ShellGtk() override;

  Okno* okno(std::string_view label) override;
  Okno* okno_vytvor(const OknoParametre& p, std::string& chyba) override;
  void udalost_posli(std::string_view meno) override;
  std::vector<MonitorOkien> monitory() const override;  // okno_poloha.cpp

  void prikazy_obsluhuj(std::function<void(VolanieMostu)> f) override { prikazy_ = std::move(f); }
  void udalosti_behu(std::function<void(UdalostBehu&)> f) override { beh_ = std::move(f); }
  void konce_stranok_obsluhuj(std::function<void(Okno&, KoniecStranky)> f) override { konce_stranok_ = std::move(f); }
  void ukoncenie_ziadaj(std::optional<int> kod) override;

  void znacka_zobraz(std::string_view nazov, bool dochadzka) override;

  bool lista_vytvor(const Lista& l, std::string& chyba) override { return lista_.vytvor(l, chyba); }
  void lista_ikona_nastav(const std::string& png, bool sablona, const std::string& popis) override {
    lista_.ikona_nastav(png, sablona, popis);
  }
  void polozka_povol(std::string_view id, bool p) override { lista_.polozka_povol(id, p); }
  void lista_text_nastav(const std::string& popis, const std::string& titulok) override {
    lista_.text_nastav(popis, titulok);
  }
  bool ikona_aplikacie_nastav(const std::string& png) override;

  bool skratky_inicializuj(std::string& chyba) override { return skratky_.inicializuj(chyba); }
  bool skratka_registruj(const std::string& klavesy, std::function<void(bool)> f) override {
    return skratky_.registruj(klavesy, std::move(f));
  }
  bool skratka_registrovana(const std::string& klavesy) override { return skratky_.registrovana(klavesy); }

  bool oznamenia_inicializuj(std::string& chyba) override { return oznamenia_.inicializuj(zostava_.produkt, chyba); }
  bool oznamenie_ukaz(const std::string& titulok, const std::string& text) override {
    return oznamenia_.ukaz(titulok, text);
  }

  // --- for the windows ---
  void okno_znicene(const std::string& label);
  // The page process of the window's web view ended without the program
  // asking; the handler is told once the signal's handling is over.
  void stranka_skoncila(OknoGtk& okno, KoniecStranky dovod);
  // One message of the bridge from the window's page (most_gtk.cpp).
  void sprava_mostu(OknoGtk& okno, JSCValue* hodnota, WebKitScriptMessageReply* odpoved);
  WebKitWebsiteDataManager* data() { return data_.get(); }
  SkladCookies* sklad() { return sklad_.get(); }
  HlavneVlaknoGtk& hlavne() { return *hlavne_; }

 private:
  // Serves the app's own origin from the embedded files (povod_gtk.cpp).
  void schema_obsluz(WebKitURISchemeRequest* ziadost);
  void schema_registruj();

  Zostava zostava_;
  std::shared_ptr<HlavneVlaknoGtk> hlavne_;
  Vlastne<WebKitWebsiteDataManager> data_;
  Vlastne<WebKitWebContext> kontext_;
  // Over the data manager, which it must not outlive.
  std::unique_ptr<SkladCookies> sklad_;
  // After the context: the windows go first.
  std::map<std::string, std::unique_ptr<OknoGtk>> okna_;
  std::function<void(VolanieMostu)> prikazy_;
  std::function<void(UdalostBehu&)> beh_;
  std::function<void(Okno&, KoniecStranky)> konce_stranok_;
  ListaGtk lista_;
  SkratkyGtk skratky_;
  OznameniaGtk oznamenia_;
};

}  // namespace platforma::gtk
