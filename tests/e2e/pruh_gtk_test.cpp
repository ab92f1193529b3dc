// The GTK shell's monitors and window places under a private Xvfb with two
// RandR monitors side by side (the right one primary): the monitors come
// with their RandR names, a window is placed in physical pixels and tells
// its monitor, and the session bar goes where the bar's rules put it; a
// drag by another X client is snapped and its monitor and place are saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "aplikacia/konfiguracia.hpp"
#include "jadro/aplikacia.hpp"
#include "jadro/hodiny.hpp"
#include "platforma/gtk/gtk.hpp"
#include "platforma/gtk/okno_gtk.hpp"
#include "plocha/pruh.hpp"
#include "plocha/stav.hpp"
#include "pomocka.hpp"
#include "xvfb.hpp"

// Last: Xlib's macros clash with names of the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

namespace {

using namespace std::chrono_literals;
using platforma::Obdlznik;

// VLAVO at 0..699 and VPRAVO (primary) at 700..1399 of the 1400×900 screen,
// in place of the one monitor Xvfb sets up over the whole screen.
bool monitory_nastav() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  // The left one takes over Xvfb's output, whose own monitor then goes.
  RROutput vystup = None;
  if (XRRScreenResources* r = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d))) {
    if (r->noutput > 0) vystup = r->outputs[0];
    XRRFreeScreenResources(r);
  }
  for (auto [meno, x, hlavny] : {std::tuple{"VLAVO", 0, false}, std::tuple{"VPRAVO", 700, true}}) {
    const bool s_vystupom = !hlavny && vystup != None;
    XRRMonitorInfo* m = XRRAllocateMonitor(d, s_vystupom ? 1 : 0);
    if (s_vystupom) m->outputs[0] = vystup;
    m->name = XInternAtom(d, meno, False);
    m->primary = hlavny;
    m->x = x;
    m->y = 0;
    m->width = 700;
    m->height = 900;
    m->mwidth = 185;
    m->mheight = 238;
    XRRSetMonitor(d, DefaultRootWindow(d), m);
    XRRFreeMonitors(m);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

// Moves a top-level window as another client (a user's drag) would.
void presun_zvonka(platforma::Okno* o, int x, int y) {
  auto* g = static_cast<platforma::gtk::OknoGtk*>(o);
  const Window w = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(g->gtk_okno())));
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  XMoveWindow(d, w, x, y);
  XSync(d, False);
  XCloseDisplay(d);
}

// The states a top-level window asks the window manager for (the atoms of
// its _NET_WM_STATE), as another X client reads them.
std::vector<std::string> stavy_okna(platforma::Okno* o) {
  auto* g = static_cast<platforma::gtk::OknoGtk*>(o);
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(g->gtk_okno()));
  if (!gw) return {};
  return e2e::atomy_vlastnosti(gdk_x11_window_get_xid(gw), "_NET_WM_STATE");
}

class PruhGtk : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    xvfb_ = std::make_unique<e2e::Xvfb>();
    ASSERT_TRUE(monitory_nastav());
    ASSERT_TRUE(platforma::gtk::displej_otvor());
    // 10 times faster: the bar's 800 ms and 600 ms rules take tens of ms.
    jadro::hodiny_nastav(std::make_shared<jadro::ZrychleneHodiny>(10.0, 1'800'000'000));
    hlavne_ = std::make_shared<platforma::gtk::HlavneVlaknoGtk>();
    const auto k = aplikacia::konfiguracia_zostav();
    shell_ = platforma::gtk::shell_vytvor({k.produkt, k.identifikator, k.opravnenia, data / "web"}, hlavne_);
    app_ = std::make_unique<jadro::Aplikacia>(jadro::Nastavenia{}, shell_, hlavne_, 1);
  }
  void TearDown() override {
    app_.reset();
    jadro::hodiny_nastav(nullptr);
    DocasnyDomov::TearDown();
  }
  ::testing::AssertionResult ramec_je(platforma::Okno* o, const Obdlznik& r) {
    if (e2e::pumpuj_kym([&] { return o->ramec() == r; }, 20s)) return ::testing::AssertionSuccess();
    const auto v = o->ramec();
    if (!v) return ::testing::AssertionFailure() << "no frame";
    return ::testing::AssertionFailure() << "frame " << v->x << "," << v->y << " " << v->sirka << "x" << v->vyska;
  }

  std::unique_ptr<e2e::Xvfb> xvfb_;
  std::shared_ptr<platforma::gtk::HlavneVlaknoGtk> hlavne_;
  std::shared_ptr<platforma::Shell> shell_;
  std::unique_ptr<jadro::Aplikacia> app_;
};

TEST_F(PruhGtk, MonitoryAMiestoOkna) {
  const auto m = shell_->monitory();
  ASSERT_EQ(m.size(), 2u);
  const platforma::MonitorOkien vlavo{"VLAVO", {0, 0, 700, 900}, {0, 0, 700, 900}, 1.0, false};
  const platforma::MonitorOkien vpravo{"VPRAVO", {700, 0, 700, 900}, {700, 0, 700, 900}, 1.0, true};
  EXPECT_TRUE((m[0] == vlavo && m[1] == vpravo) || (m[0] == vpravo && m[1] == vlavo))
      << m[0].nazov << " " << m[0].plocha.x << " / " << m[1].nazov << " " << m[1].plocha.x;

  platforma::OknoParametre p;
  p.label = "skuska";
  p.adresa = "about:blank";
  p.titulok = "skuska";
  p.dekoracie = false;
  p.zmenitelna_velkost = false;
  std::string chyba;
  auto* o = shell_->okno_vytvor(p, chyba);
  ASSERT_TRUE(o) << chyba;
  int presuny = 0;
  o->udalosti_okna([&](platforma::UdalostOkna& u) { presuny += u.typ == platforma::UdalostOkna::Typ::presunute; });
  o->ramec_nastav({900, 100, 300, 80});
  ASSERT_TRUE(ramec_je(o, {900, 100, 300, 80}));
  EXPECT_EQ(o->monitor(), vpravo);

  // Placed mostly on the left monitor: that one is the window's.
  const int pred = presuny;
  o->ramec_nastav({450, 300, 300, 80});
  ASSERT_TRUE(ramec_je(o, {450, 300, 300, 80}));
  EXPECT_EQ(o->monitor(), vlavo);
  EXPECT_TRUE(e2e::pumpuj_kym([&] { return presuny > pred; }));
  EXPECT_EQ(e2e::okno_obdlznik("skuska").value_or(e2e::Obdlznik{}).x, 450);
}

TEST_F(PruhGtk, PruhNaMonitorochAPretiahnutie) {
  // A request: top centre of the primary monitor, whatever place is saved.
  test::zapis(data / "pruh.json", R"({"maly":true,"monitor":"VLAVO","fx":0,"fy":1})");
  plocha::pruh_ukaz(*app_, "ziadost");
  auto* o = shell_->okno("plocha");
  ASSERT_TRUE(o);
  ASSERT_TRUE(ramec_je(o, {810, 16, 480, 248}));
  const auto r = e2e::okno_obdlznik("Dorventis — vzdialená podpora");
  ASSERT_TRUE(r);
  EXPECT_EQ(std::tuple(r->x, r->y, r->w, r->h), std::tuple(810, 16, 480, 248));

  // Connected: the saved place, the pill at the left monitor's bottom.
  plocha::stav_pripojeny(*app_, "obsluha", "T");
  ASSERT_TRUE(ramec_je(o, {0, 840, 360, 60}));
  EXPECT_EQ(shell_->okno("plocha"), o);

  // Dragged by the user across both monitors, mostly on the left one: once
  // it settles it snaps inside the left work area, and that place is saved.
  e2e::pumpuj_kym([] { return false; }, 300ms);  // past 800 ms of the program's clock
  presun_zvonka(o, 500, 300);
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return plocha::pruh_nacitaj(*app_).monitor == std::optional<std::string>("VLAVO") &&
                                           plocha::pruh_nacitaj(*app_).fx == 1.0; }));
  EXPECT_TRUE(ramec_je(o, {340, 300, 360, 60}));
  const auto ulozene = nlohmann::json::parse(test::citaj(data / "pruh.json"));
  EXPECT_EQ(ulozene["monitor"], "VLAVO");
  EXPECT_EQ(ulozene["fx"], 1.0);
  EXPECT_NEAR(ulozene["fy"].get<double>(), 300.0 / 840.0, 1e-9);
  EXPECT_EQ(ulozene["maly"], true);

  plocha::stav_vynuluj(*app_);
  EXPECT_TRUE(e2e::pumpuj_kym([&] { return shell_->okno("plocha") == nullptr; }));
}

TEST_F(PruhGtk, PruhNavrchuANaVsetkychPlochach) {
  plocha::pruh_ukaz(*app_, "ziadost");
  auto* o = shell_->okno("plocha");
  ASSERT_TRUE(o);
  auto ziada = [&](const char* stav) {
    const auto s = stavy_okna(o);
    return std::find(s.begin(), s.end(), stav) != s.end();
  };
  EXPECT_TRUE(e2e::pumpuj_kym([&] { return ziada("_NET_WM_STATE_ABOVE"); }));
  EXPECT_TRUE(e2e::pumpuj_kym([&] { return ziada("_NET_WM_STATE_STICKY"); }));
}

}  // namespace
