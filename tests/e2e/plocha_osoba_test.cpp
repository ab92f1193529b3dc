// The person at the computer ends a session with the bar's End while the
// technician floods the pointer: taps or drags sent far faster than they can
// be applied, a backlog of them already queued on the device. A second X
// client acts as the person, at a person's pace (move, settle, press, hold,
// release). The person's click lands on End, the pointer left alone from the
// move to the release: at the first click, or at the second when the
// technician's move overtook the person's. The session then ends, and no
// technician input reaches the screen after it.
#include "plocha_program.hpp"
#include "technik.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <iostream>

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// The technician's target: a window of the test over the lower part of the
// primary monitor, below the bar. It reads, in the order the server
// delivers them, the presses ('B') and motions ('M') that reach it and the
// person's markers ('Z').
class Terc {
 public:
  const std::string& citaj() {
    XSync(okno.d, False);
    while (XPending(okno.d)) {
      XEvent e;
      XNextEvent(okno.d, &e);
      if (e.type == ButtonPress) udalosti += 'B';
      if (e.type == MotionNotify) udalosti += 'M';
      if (e.type == PropertyNotify) udalosti += 'Z';
    }
    return udalosti;
  }

  e2e::OknoNaMonitore okno{700, 300, 700, 600, PointerMotionMask | PropertyChangeMask};
  std::string udalosti;
};

// The person, on an X connection of its own.
class Osoba {
 public:
  Osoba() : d_(XOpenDisplay(nullptr)) {}
  ~Osoba() { XCloseDisplay(d_); }

  struct Klik {
    std::chrono::steady_clock::time_point stlacene;
    // Press and release came with the pointer at the point and no other
    // button down: the click went where the person aimed.
    bool pristal = false;
  };
  // Moves to the point, lets the pointer settle, presses, holds, releases.
  Klik klikni(int x, int y) {
    const auto tu = std::make_pair(std::make_pair(x, y), 0u);
    XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    XSync(d_, False);
    std::this_thread::sleep_for(150ms);
    bool pristal = mys() == tu;
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XSync(d_, False);
    const auto stlacene = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(80ms);
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XSync(d_, False);
    pristal = pristal && mys() == tu;
    return {stlacene, pristal};
  }
  // A marker in the window's stream of events, after everything so far.
  void znacka(Window w) {
    const Atom a = XInternAtom(d_, "TV_ZNACKA", False);
    XChangeProperty(d_, w, a, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>("z"), 1);
    XSync(d_, False);
  }
  std::pair<std::pair<int, int>, unsigned> mys() {
    Window koren = 0, dieta = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned maska = 0;
    XQueryPointer(d_, DefaultRootWindow(d_), &koren, &dieta, &x, &y, &wx, &wy, &maska);
    return {{x, y}, maska & (Button1Mask | Button2Mask | Button3Mask)};
  }

 private:
  Display* d_;
};

class PlochaOsoba : public e2e::PlochaProgram {
 protected:
  bool skoncena() { return !server_.plocha().spravy(r_, "koniec").empty(); }

  // The flood of `prikaz` against the person's clicks on End.
  void koniec_pocas_zaplavy(const json& prikaz) {
    Terc terc;
    pripoj(r_);
    if (HasFatalFailure()) return;
    // End as the person sees it: the bar's button of its colour, at the
    // bar's right end once the bar is laid out for the connected technician;
    // looked for again before a click when the bar has been laid out anew.
    std::optional<std::pair<int, int>> koniec;
    std::string kde;
    auto najdi_koniec = [&] {
      return e2e::pumpuj_kym(
          [&] {
            const auto pruh = e2e::okno_obdlznik(e2e::titulok_pruhu);
            std::string rgb;
            int w = 0;
            if (!pruh) return false;
            const std::string tu = "bar " + std::to_string(pruh->w) + "×" + std::to_string(pruh->h) + " at " +
                                   std::to_string(pruh->x) + "," + std::to_string(pruh->y);
            if (koniec && kde.starts_with(tu + ",")) return true;
            kde = tu;
            if (!e2e::snimka_uloz(artefakt_osoby_, &rgb, &w)) return false;
            koniec = e2e::stred_farby(rgb, w, *pruh, e2e::ukoncit[0], e2e::ukoncit[1], e2e::ukoncit[2]);
            if (koniec) kde += ", End at " + std::to_string(koniec->first) + "," + std::to_string(koniec->second);
            if (koniec && koniec->first < pruh->x + pruh->w * 3 / 4) koniec.reset();
            return koniec.has_value();
          },
          30s);
    };
    ASSERT_TRUE(najdi_koniec()) << "no End button in the bar: " << kde;

    // The technician sends a command every millisecond, far more than the
    // device can apply; for 3 s a backlog builds up.
    std::atomic<bool> dost{false};
    std::thread technik([&] {
      const std::string text = prikaz.dump();
      while (!dost.load()) {
        server_.plocha().posli(r_, {true, text});
        std::this_thread::sleep_for(1ms);
      }
    });
    struct Koniec {
      std::atomic<bool>& dost;
      std::thread& t;
      ~Koniec() {
        dost = true;
        t.join();
      }
    } koniec_zaplavy{dost, technik};
    ASSERT_TRUE(e2e::pumpuj_kym([&] { return terc.citaj().find_first_of("BM") != std::string::npos; }, 30s))
        << "the technician's input does not reach the target\n"
        << dennik();
    e2e::pumpuj_kym([] { return false; }, 3s);

    // The person clicks End, about every 0.7 s, until the session ends. On
    // a quiet machine it ends at once; a loaded one may take a while to
    // carry the click through the bar's page to the session.
    Osoba osoba;
    std::optional<std::chrono::steady_clock::time_point> prvy, skoncila;
    std::string kliky;  // each press: when, from the first one, and whether it landed
    std::optional<int> pristal;
    for (int i = 0; i < 40 && !skoncila; ++i) {
      if (i > 0) {
        ASSERT_TRUE(najdi_koniec()) << "no End button in the bar: " << kde;
      }
      const auto k = osoba.klikni(koniec->first, koniec->second);
      if (!prvy) prvy = k.stlacene;
      if (k.pristal && !pristal) pristal = i;
      kliky += " " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(k.stlacene - *prvy).count()) +
               (k.pristal ? "" : "(vedľa)");
      osoba.znacka(terc.okno.w);
      e2e::pumpuj_kym(
          [&] {
            if (skoncena()) skoncila = std::chrono::steady_clock::now();
            return skoncila.has_value();
          },
          470ms);
    }
    EXPECT_LE(pristal.value_or(99), 1) << "presses at" << kliky << " ms (" << kde << ")";
    ASSERT_TRUE(skoncila) << "clicks on End did not end the session; presses at" << kliky << " ms (" << kde
                          << ")\n"
                          << dennik();
    std::cout << "[ koniec   ] "
              << std::chrono::duration_cast<std::chrono::milliseconds>(*skoncila - *prvy).count()
              << " ms after the first press; presses at" << kliky << " ms (" << kde << ")\n";
    pockaj_riadok("vzdialená plocha: koniec (ukončené na zariadení)");

    // Nothing of the technician's reaches the screen after the click that
    // ended the session: the pointer stays on End with its buttons up, and
    // the target gets nothing after the last click's marker.
    dost = true;
    e2e::pumpuj_kym([] { return false; }, 1500ms);
    EXPECT_EQ(osoba.mys(), std::make_pair(*koniec, 0u));
    const std::string& u = terc.citaj();
    EXPECT_EQ(u.substr(u.rfind('Z') + 1), "") << u.substr(u.size() > 200 ? u.size() - 200 : 0);

    // The technician and the journal were told once.
    std::size_t oznamov = 0;
    for (const auto& c : server_.plocha().spravy(r_, "chyba"))
      if (json::parse(c).value("s", "") ==
          "obsluha práve používa myš — pohyby a kliky sa zahadzujú, kým ju na chvíľu nepustí")
        ++oznamov;
    EXPECT_EQ(oznamov, 1u);
    const std::string riadok =
        "vzdialená plocha: obsluha používa myš — pohyby a kliky technika zahadzujem, kým ju nepustí";
    const auto d = dennik();
    EXPECT_NE(d.find(riadok), std::string::npos);
    EXPECT_EQ(d.find(riadok), d.rfind(riadok));
  }

  const std::string r_ = e2e::nova_relacia();
  const std::filesystem::path artefakt_osoby_ = std::filesystem::path(TV_ARTEFAKTY) / "plocha_osoba.png";
};

TEST_F(PlochaOsoba, KoniecPocasZaplavyKlikov) {
  koniec_pocas_zaplavy({{"t", "tap"}, {"x", 0.5}, {"y", 0.7}});
}

TEST_F(PlochaOsoba, KoniecPocasZaplavyTahov) {
  koniec_pocas_zaplavy({{"t", "tah"}, {"x1", 0.2}, {"y1", 0.5}, {"x2", 0.8}, {"y2", 0.9}, {"ms", 300}});
}

}  // namespace
