// The person at the computer in end-to-end tests, on an X connection of its
// own: moves, rests, presses, holds and releases at a person's pace.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <utility>

#include "xvfb.hpp"

namespace e2e {

using namespace std::chrono_literals;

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
  // Moves to the point, lets the pointer settle (or rests there),
  // presses, holds, releases.
  Klik klikni(int x, int y, std::chrono::milliseconds pokoj = 150ms) {
    const auto tu = std::make_pair(std::make_pair(x, y), 0u);
    XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    XSync(d_, False);
    // The desktop's other programs (the test's own windows among them) go
    // on meanwhile; the person presses once the test's own windows have
    // handled what reached them, as a person waits for the screen to settle.
    e2e::pumpuj_kym([] { return false; }, pokoj);
    e2e::pumpuj_kym(
        [] {
          XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
          return !gtk_events_pending();
        },
        30s);
    bool pristal = mys() == tu;
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XSync(d_, False);
    const auto stlacene = std::chrono::steady_clock::now();
    e2e::pumpuj_kym([] { return false; }, 80ms);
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

}  // namespace e2e
