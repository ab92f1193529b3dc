// The session's snapshots and input on a private Xvfb: a drawn rectangle
// comes back in the decoded JPEG, a click and typed text (letters outside
// the keyboard layout included) reach a small X client.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "platforma/obrazovky.hpp"
#include "platforma/vstup.hpp"
#include "plocha/displeje.hpp"
#include "plocha/snimky.hpp"
#include "plocha/vstup.hpp"
#include "xvfb.hpp"

// Last: Xlib's macros clash with names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "technik.hpp"

namespace {

// Same colour within 40 per channel.
bool blizko(std::array<int, 3> a, std::array<int, 3> b) { return e2e::blizko(a, b, 40); }

class PlochaX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    d = XOpenDisplay(xvfb.displej().c_str());
    ASSERT_NE(d, nullptr);
    plocha::obrazovky_platforma_nastav(platforma::obrazovky_x11());
    plocha::zvoleny_monitor_nastav(0);
  }
  void TearDown() override {
    plocha::snimanie_platforma_nastav(nullptr);
    plocha::vstup_platforma_nastav(nullptr);
    plocha::obrazovky_platforma_nastav(nullptr);
    if (d != nullptr) XCloseDisplay(d);
  }
  void obdlznik(int x, int y, int w, int h, unsigned long farba) {
    GC gc = XCreateGC(d, DefaultRootWindow(d), 0, nullptr);
    XSetForeground(d, gc, farba);
    XFillRectangle(d, DefaultRootWindow(d), gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFreeGC(d, gc);
    XSync(d, False);
  }

  e2e::Xvfb xvfb;
  Display* d = nullptr;
};

TEST_F(PlochaX11, SnimkaUkazeNakreslenyObdlznik) {
  obdlznik(0, 0, 1400, 900, 0x000000);
  obdlznik(200, 100, 400, 300, 0xff0000);
  plocha::snimanie_platforma_nastav(plocha::snimanie_x11());

  // 1400 × 900 brought down to an edge of 700: half the size.
  const auto prva = plocha::snimka_urob(90, 700);
  ASSERT_TRUE(plocha::snimka_ok(prva)) << std::get<1>(prva);
  const auto& jpeg = std::get<0>(prva);
  ASSERT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
  const auto r = e2e::jpeg_dekoduj(jpeg);
  ASSERT_EQ(r.w, 700);
  ASSERT_EQ(r.h, 450);
  EXPECT_TRUE(blizko(r.bod(200, 100), {255, 0, 0}));
  EXPECT_TRUE(blizko(r.bod(110, 60), {255, 0, 0}));
  EXPECT_TRUE(blizko(r.bod(50, 50), {0, 0, 0}));
  EXPECT_TRUE(blizko(r.bod(650, 400), {0, 0, 0}));

  // The same screen gives the same bytes; a rectangle drawn now shows.
  const auto druha = plocha::snimka_urob(90, 700);
  ASSERT_TRUE(plocha::snimka_ok(druha));
  EXPECT_EQ(plocha::odtlacok(std::get<0>(druha)), plocha::odtlacok(jpeg));
  obdlznik(1000, 600, 200, 200, 0x00ff00);
  const auto tretia = plocha::snimka_urob(90, 700);
  ASSERT_TRUE(plocha::snimka_ok(tretia));
  const auto r3 = e2e::jpeg_dekoduj(std::get<0>(tretia));
  EXPECT_TRUE(blizko(r3.bod(550, 350), {0, 255, 0}));
  EXPECT_TRUE(blizko(r3.bod(200, 100), {255, 0, 0}));

  // Without scaling the picture keeps its size.
  const auto cela = plocha::snimka_urob(60, 1400);
  ASSERT_TRUE(plocha::snimka_ok(cela));
  const auto rc = e2e::jpeg_dekoduj(std::get<0>(cela));
  EXPECT_EQ(std::make_pair(rc.w, rc.h), std::make_pair(1400, 900));
}

TEST_F(PlochaX11, KlikATextDorazia) {
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0xffffff;
  a.event_mask = ButtonPressMask | KeyPressMask | StructureNotifyMask;
  const Window okno = XCreateWindow(d, DefaultRootWindow(d), 200, 150, 400, 300, 0, CopyFromParent, InputOutput,
                                    CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
  XMapRaised(d, okno);
  XEvent e;
  do XNextEvent(d, &e);
  while (e.type != MapNotify);
  XSetInputFocus(d, okno, RevertToParent, CurrentTime);
  XSync(d, False);

  auto vstup = platforma::vstup_x11();
  ASSERT_TRUE(vstup->mozne());
  plocha::vstup_platforma_nastav(vstup);

  // (300, 250) on the 1400 × 900 display is (100, 100) in the window.
  ASSERT_EQ(plocha::vstup_vloz(plocha::vstup::Tap{300.0 / 1400, 250.0 / 900}), plocha::VysledokVstupu{});
  const std::u32string cakany = U"Ahoj ľš€ 5";
  ASSERT_EQ(plocha::vstup_vloz(plocha::vstup::Text{"Ahoj ľš€ "}), plocha::VysledokVstupu{});
  ASSERT_EQ(plocha::vstup_vloz(plocha::vstup::Klaves{"5", {}}), plocha::VysledokVstupu{});

  std::optional<std::pair<int, int>> klik;
  std::u32string text;
  const auto koniec = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((!klik || text.size() < cakany.size()) && std::chrono::steady_clock::now() < koniec) {
    if (!XPending(d)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    XNextEvent(d, &e);
    if (e.type == MappingNotify) {
      XRefreshKeyboardMapping(&e.xmapping);
    } else if (e.type == ButtonPress && e.xbutton.button == Button1) {
      klik = std::make_pair(e.xbutton.x, e.xbutton.y);
    } else if (e.type == KeyPress) {
      if (const char32_t c = e2e::znak_stlacenia(e.xkey)) text.push_back(c);
    }
  }
  ASSERT_TRUE(klik);
  EXPECT_EQ(*klik, std::make_pair(100, 100));
  EXPECT_TRUE(text == cakany) << text.size();
  XDestroyWindow(d, okno);
}

}  // namespace
