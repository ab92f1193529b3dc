// The desktop shell as the rest of the program sees it: web-view windows
// looked up by label, events to the interface, the menu-bar item, global
// shortcuts, notifications and the run events of the application. The
// window-system implementation (platforma/gtk), a window-less one and the
// tests' recording fake stand behind it.
//
// Unless a member says otherwise, it is called on the main thread only, and
// failures that change nothing the user can do are ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platforma/cookies.hpp"

namespace platforma {

// The application's own origin: the embedded interface is served here and
// only documents of this origin reach the command bridge.
inline constexpr std::string_view schema_aplikacie = "tellavora";
inline constexpr std::string_view povod_aplikacie = "tellavora://localhost";

// The address of a page of the embedded interface, e.g. "index.html#/podpora".
inline std::string adresa_aplikacie(std::string_view stranka) {
  std::string a(povod_aplikacie);
  a += '/';
  a += stranka;
  return a;
}

// Whether an address lies on the application's own origin.
inline bool povod_aplikacie_je(std::string_view adresa) {
  if (adresa.substr(0, povod_aplikacie.size()) != povod_aplikacie) return false;
  const auto zvysok = adresa.substr(povod_aplikacie.size());
  return zvysok.empty() || zvysok[0] == '/' || zvysok[0] == '?' || zvysok[0] == '#';
}

struct Farba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Farba&) const = default;
};

// One cookie of a web view's store.
struct Susienka {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  bool secure = false;
  bool http_only = false;
  std::optional<std::int64_t> expires;  // Unix seconds; none: a session cookie
  bool operator==(const Susienka&) const = default;
};

enum class Nacitanie { zacate, dokoncene };

// Why a web view's page process ended without the program asking: it
// crashed or was killed, or it went past its memory limit.
enum class KoniecStranky { pad, pamat };

// The journal's words for it.
inline const char* koniec_stranky_text(KoniecStranky k) {
  return k == KoniecStranky::pamat ? "proces stránky prekročil limit pamäte"
                                   : "proces stránky spadol alebo ho niekto ukončil";
}

// A rectangle on the display in physical pixels.
struct Obdlznik {
  int x = 0, y = 0, sirka = 0, vyska = 0;
  bool operator==(const Obdlznik&) const = default;
};

// A monitor as the shell names and measures it, in physical pixels.
struct MonitorOkien {
  std::string nazov;  // empty: the monitor has no name
  Obdlznik plocha;    // the whole monitor
  Obdlznik pracovna;  // its work area (without panels and docks)
  double mierka = 1;  // physical pixels per logical point
  bool hlavny = false;
  bool operator==(const MonitorOkien&) const = default;
};

// A window event; a listener sets `zabranit` to keep a close request from
// closing the window. A move is reported whenever the window's position on
// the display changed, whoever moved it; a change of the frame whenever its
// position or size changed (after the move, when it moved).
struct UdalostOkna {
  enum class Typ { ziadost_o_zatvorenie, znicene, presunute, zmena_mierky, ramec_zmeneny };
  Typ typ;
  bool zabranit = false;
};

// A run event of the application. An exit request carries the exit code of a
// program's own exit, none when the shell asks after the last window closed;
// a handler sets `zabranit` to keep the program running.
struct UdalostBehu {
  enum class Typ { ziadost_o_ukoncenie };
  Typ typ = Typ::ziadost_o_ukoncenie;
  std::optional<int> kod;
  bool zabranit = false;
};

// What a new web-view window is built with. Every property not set here keeps
// the shell's default: visible, resizable, decorated, not full screen, not on
// top, on one workspace.
struct OknoParametre {
  std::string label;
  std::string adresa;  // a whole address (adresa_aplikacie for the interface)
  std::string titulok;
  double sirka = 800, vyska = 600;
  std::optional<std::pair<double, double>> min_velkost;
  std::optional<std::pair<int, int>> pozicia;
  std::optional<Farba> pozadie;  // window and web view
  bool viditelne = true;
  bool vzdy_navrchu = false;
  bool na_vsetkych_plochach = false;  // shown on every workspace (sticky)
  bool dekoracie = true;
  bool zmenitelna_velkost = true;
  bool na_paneli = true;  // shown in the task bar
  // The size is the one the program sets (velkost_nastav, ramec_nastav) and
  // nothing else: the window asks the window manager for exactly that size
  // (as its least and its greatest), whatever its content requests, and the
  // user cannot resize it. `zmenitelna_velkost` is then not read.
  bool pevna_velkost = false;
  // A small tool window of the program (a palette's kind) rather than an
  // application window: window managers that fill the screen with
  // application windows leave it at its size and place.
  bool nastroj = false;
  // Injected into the top frame at the start of every document.
  std::string init_skript;
  // Asked before each top-level navigation; false refuses it.
  std::function<bool(const std::string& adresa)> navigacia;
  // Told when a page starts and finishes loading.
  std::function<void(const std::string& adresa, Nacitanie)> nacitanie;
  // Told when the page loaded again after the view's page process ended
  // shows on the display: its load has finished and the view shows more
  // than one colour.
  std::function<void()> ukazane;
};

class Okno {
 public:
  virtual ~Okno() = default;
  virtual std::string label() const { return {}; }

  virtual void odminimalizuj() = 0;
  virtual void ukaz() = 0;
  virtual void skry() = 0;
  virtual void zameraj() = 0;
  virtual bool viditelne() const = 0;

  // Whether the window takes the keyboard (on for a new window). A window
  // that does not is given the focus neither when shown nor when clicked
  // (zameraj only raises it), and keys that reach it anyway, as under a
  // display without a window manager where they go to the window below the
  // pointer, act on nothing in it; clicks act as before.
  virtual void klavesnica_prijimaj(bool /*zapnut*/) {}
  // Hands the keyboard focus back to where it was before this window last
  // took it with zameraj, if the focus is still in this window: to that
  // window when it still exists and is shown, else away from this window.
  // Once for each zameraj; nothing happens when the focus is elsewhere.
  virtual void zameranie_vrat() {}

  virtual void cela_obrazovka(bool /*zapnut*/) {}
  virtual void vzdy_navrchu(bool /*zapnut*/) {}
  // Shown on every workspace (sticky), or on its own one only.
  virtual void na_vsetkych_plochach(bool /*zapnut*/) {}
  virtual void zatvoritelne(bool /*zapnut*/) {}
  virtual void velkost_nastav(double /*sirka*/, double /*vyska*/) {}
  virtual void min_velkost_nastav(double /*sirka*/, double /*vyska*/) {}
  virtual void pozicia_nastav(int /*x*/, int /*y*/) {}
  // Sets the size, then the position, in physical pixels of the display;
  // the position is that of the window's outer frame.
  virtual void ramec_nastav(const Obdlznik& /*r*/) {}
  // The outer frame's position and size in physical pixels; nothing when the
  // window is not placed on the display.
  virtual std::optional<Obdlznik> ramec() const { return std::nullopt; }
  // The monitor the window is on (the one holding most of it); nothing when
  // none is known.
  virtual std::optional<MonitorOkien> monitor() const { return std::nullopt; }
  virtual void pozadie_nastav(Farba) {}
  virtual void titulok_nastav(const std::string&) {}
  // A close request as from the window's close button: the window's listener
  // may refuse it.
  virtual void zatvor() {}
  // Ends the window at once, asking nobody.
  virtual void znic() {}

  // The window's listener of window events (one; a later one replaces it).
  virtual void udalosti_okna(std::function<void(UdalostOkna&)>) {}

  // The web view.
  virtual void naviguj(const std::string& /*adresa*/) {}
  // Loads the page again: the page shown, or the address last asked for
  // (when the window was built or by naviguj) while that load has not been
  // committed, as when the page process ended during it.
  virtual void obnov() {}
  virtual std::string adresa() const { return {}; }
  virtual void priblizenie_nastav(double /*faktor*/) {}
  // Runs a script in the top frame; the answer is its value as JSON, or
  // nothing when it failed. The callback runs on the main thread.
  virtual void skript_vykonaj(const std::string& /*skript*/,
                              std::function<void(std::optional<std::string>)> hotovo = {}) {
    if (hotovo) hotovo(std::nullopt);
  }

  // The cookie store the web view uses; null when it has none.
  virtual SkladCookies* cookies() { return nullptr; }

  // The web view's cookie store; callbacks run on the main thread. Nothing
  // (or false) means the store could not be read or changed.
  virtual void susienky_vsetky(std::function<void(std::optional<std::vector<Susienka>>)> hotovo) {
    hotovo(std::nullopt);
  }
  virtual void susienka_pridaj(const Susienka&, std::function<void(bool)> hotovo) { hotovo(false); }
  // Clears all browsing data of the web view's session (cookies included).
  virtual void data_zmaz(std::function<void(bool)> hotovo) { hotovo(false); }
};

// One entry of the menu-bar item's menu.
struct PolozkaMenu {
  std::string id;
  std::string text;
  bool povolena = true;
  bool oddelovac = false;
};

struct Lista {
  std::string id;
  std::string ikona_png;  // the icon's PNG bytes
  bool sablona = false;   // tinted by the system (a template image)
  std::string popis;      // tooltip
  std::vector<PolozkaMenu> menu;
  std::function<void(const std::string& id)> obsluha;
};

// One command call from the interface: the calling window, the command's
// name and its arguments as JSON text; `odpovedz` takes exactly one answer
// (success with the JSON value, or the refusal sentence) from any thread.
struct VolanieMostu {
  std::string okno;
  std::string nazov;
  std::string argumenty_json;
  std::function<void(bool ok, std::string json_alebo_veta)> odpovedz;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // The window with the label, or null.
  virtual Okno* okno(std::string_view label) = 0;
  // Builds a web-view window; null with the reason in `chyba` on failure or
  // when the label is taken.
  virtual Okno* okno_vytvor(const OknoParametre& /*p*/, std::string& chyba) {
    chyba = "okná nie sú k dispozícii";
    return nullptr;
  }

  // The monitors in the shell's order, the primary one marked; empty when
  // none is known.
  virtual std::vector<MonitorOkien> monitory() const { return {}; }

  // Emits an event without payload to the interface of every window (app
  // origin documents only); callable from any thread; a failure is ignored.
  virtual void udalost_posli(std::string_view meno) = 0;

  // The command handler of the bridge.
  virtual void prikazy_obsluhuj(std::function<void(VolanieMostu)>) {}

  // The handler of ended pages: told on the main thread when the page
  // process of a window's web view ended without the program asking (a
  // crash, a kill, out of memory). The window then shows no working page
  // until it is loaded again. Not told when the program closes the window
  // or ends.
  virtual void konce_stranok_obsluhuj(std::function<void(Okno&, KoniecStranky)>) {}

  // The handler of run events; called on the main thread.
  virtual void udalosti_behu(std::function<void(UdalostBehu&)>) {}
  // Asks the application to exit: through the run-event handler, which may
  // prevent it; `kod` none is the shell's own request. Callable from any thread.
  virtual void ukoncenie_ziadaj(std::optional<int> /*kod*/) {}

  // Shows a brand: the menu-bar item's icon and tooltip and the application
  // icon; `dochadzka` selects the attendance brand's icon, else the product's.
  // Failures leave the previous icon in place.
  virtual void znacka_zobraz(std::string_view /*nazov*/, bool /*dochadzka*/) {}

  // The menu-bar item; false with the reason when it cannot be built. A
  // desktop without a tray host is not an error.
  virtual bool lista_vytvor(const Lista& /*lista*/, std::string& chyba) {
    chyba = "lišta nie je k dispozícii";
    return false;
  }
  virtual void lista_ikona_nastav(const std::string& /*png*/, bool /*sablona*/, const std::string& /*popis*/) {}
  virtual void polozka_povol(std::string_view /*id*/, bool /*povolena*/) {}
  // The menu-bar item's tooltip and the text beside its icon (empty: none).
  virtual void lista_text_nastav(const std::string& /*popis*/, const std::string& /*titulok*/) {}
  // The application's icon (window icon; the dock icon of other systems).
  // False when the bytes are no image.
  virtual bool ikona_aplikacie_nastav(const std::string& /*png*/) { return false; }

  // Global shortcuts, in GTK's accelerator syntax ("<Super><Shift>k"); the
  // handler gets true on a press.
  virtual bool skratky_inicializuj(std::string& /*chyba*/) { return true; }
  virtual bool skratka_registruj(const std::string& /*klavesy*/, std::function<void(bool stlacene)>) {
    return false;
  }
  virtual bool skratka_registrovana(const std::string& /*klavesy*/) { return false; }

  // System notifications.
  virtual bool oznamenia_inicializuj(std::string& /*chyba*/) { return true; }
  virtual bool oznamenie_ukaz(const std::string& /*titulok*/, const std::string& /*text*/) { return false; }
};

}  // namespace platforma
