// One web-view window of the GTK shell: a top-level GtkWindow holding one
// WebKitWebView, with its navigation and load hooks and its cookie store.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platforma/shell.hpp"

namespace platforma::gtk {

class ShellGtk;

class OknoGtk : public Okno {
 public:
  OknoGtk(ShellGtk& shell, const OknoParametre& p, WebKitWebContext* kontext);
  ~OknoGtk() override;
  OknoGtk(const OknoGtk&) = delete;
  OknoGtk& operator=(const OknoGtk&) = delete;

  std::string label() const override { return label_; }
  void odminimalizuj() override;
  void ukaz() override;
  void skry() override;
  void zameraj() override;
  bool viditelne() const override;
  void cela_obrazovka(bool z) override;
  void vzdy_navrchu(bool z) override;
  void na_vsetkych_plochach(bool z) override;
  void zatvoritelne(bool z) override;
  void velkost_nastav(double s, double v) override;
  void min_velkost_nastav(double s, double v) override;
  void pozicia_nastav(int x, int y) override;
  void ramec_nastav(const Obdlznik& r) override;
  std::optional<Obdlznik> ramec() const override;
  std::optional<MonitorOkien> monitor() const override;
  void pozadie_nastav(Farba f) override;
  void titulok_nastav(const std::string& t) override;
  void zatvor() override;
  void znic() override;
  void udalosti_okna(std::function<void(UdalostOkna&)> f) override { posluchac_ = std::move(f); }

  void naviguj(const std::string& adresa) override;
  void obnov() override;
  std::string adresa() const override;
  void priblizenie_nastav(double f) override;
  void skript_vykonaj(const std::string& skript, std::function<void(std::optional<std::string>)> hotovo) override;

  // The web view's cookie store (okno_susienky.cpp).
  SkladCookies* cookies() override;
  void susienky_vsetky(std::function<void(std::optional<std::vector<Susienka>>)> hotovo) override;
  void susienka_pridaj(const Susienka& s, std::function<void(bool)> hotovo) override;
  void data_zmaz(std::function<void(bool)> hotovo) override;

  // The keyboard focus (okno_gtk.cpp).
  void klavesnica_prijimaj(bool z) override;
  void zameranie_vrat() override;

  // Runs the listener on a close request; true when it refused.
  bool ziadost_o_zatvorenie();

  GtkWindow* gtk_okno() { return okno_; }
  WebKitWebView* web() { return web_; }
  ShellGtk& shell() { return shell_; }
  const OknoParametre& parametre() const { return parametre_; }

  // The key of the bridge for the page load now shown; empty: none.
  std::string& kluc_mostu() { return kluc_mostu_; }

  // The GTK window is gone: nothing reaches this object from GTK any more.
  void odpojene();
  void znicene_oznam();
  // The window was configured with its top-left corner at (x, y) and the
  // size w × h: a change of place is told to the listener as a move, any
  // change as a change of the frame (okno_poloha.cpp).
  void konfiguracia(int x, int y, int w, int h);
  void mierka_zmenena();
  // A window of fixed size: asks the window manager for exactly w × h
  // (application pixels).
  void velkost_drz(int w, int h);

 private:
  void signaly_webu_pripoj();
  void signaly_okna_pripoj();
  // A page loaded in a new page process, after the last one ended, has
  // finished loading: until the view shows it, its size is changed a little
  // now and then, and then `ukazane` is told. The web engine can miss the
  // buffers a new process draws into, and the view stays blank while the
  // page runs and draws (seen with a slow program, about one time in ten)
  // until its size changes. The checks end with the window, with another
  // end of its page process, or after `zobrazenie_pokusov`.
  void zobrazenie_strez();
  void zobrazenie_zrus();
  // Whether the view is on the display and shows more than one colour
  // (within a small margin of its edges).
  bool stranka_ukazana() const;

  // The keyboard focus and the context menu (okno_gtk.cpp).
  void kontextove_menu_obmedz();
  void zameranie_zapamataj();
  // Whether the X window is this window's or lies in it.
  bool x_okno_v_okne(unsigned long x_okno) const;
  // Keys reach the web view; off: the window drops them.
  bool klavesnica_ = true;
  bool klavesy_sledovane_ = false;
  // Where the keyboard focus was before zameraj took it: the X window (or
  // PointerRoot, None) and how it reverts.
  std::optional<std::pair<unsigned long, int>> zameranie_pred_;

  ShellGtk& shell_;
  std::string label_;
  OknoParametre parametre_;
  GtkWindow* okno_ = nullptr;     // owned by GTK's list of top-level windows
  WebKitWebView* web_ = nullptr;  // owned by the window it lies in
  std::function<void(UdalostOkna&)> posluchac_;
  std::string kluc_mostu_;
  // The address the window was last asked to show (when it was built or by
  // naviguj), and whether the view has committed a load since.
  std::string ziadana_;
  bool ziadana_potvrdena_ = false;
  // The view's page process ended, and no load has finished since.
  bool po_konci_procesu_ = false;
  // The check whether the page loaded after that end shows, and its count.
  static constexpr guint zobrazenie_interval_ms = 250;
  // Every quarter of a second for two minutes; the size is changed at the
  // 4th, 8th, 16th… check.
  static constexpr int zobrazenie_pokusov = 480;
  static constexpr int zobrazenie_prva_zmena = 4;
  guint zobrazenie_ = 0;
  int zobrazenie_pokusy_ = 0;
  // The view has been drawn since the watch began.
  bool nakreslene_ = false;
  // The last place and size the window was configured with; none before
  // the first.
  std::optional<std::pair<int, int>> poloha_;
  std::optional<std::pair<int, int>> velkost_;
};

}  // namespace platforma::gtk
