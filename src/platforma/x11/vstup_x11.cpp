// Input through XTest on one connection of its own, used under a lock.
// Characters that no key of the layout carries are typed by giving a spare
// key (one without any keysym) that character for a while; the spare keys
// keep what they were given until they are needed for another character and
// are emptied again when the connection closes.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platforma/vstup.hpp"

namespace platforma {

namespace {

// The keysym of a Unicode character: Latin-1 directly, a few controls by
// their function keys, everything else in the Unicode keysym range.
KeySym keysym_znaku(char32_t c) {
  if (c == U'\n' || c == U'\r') return XK_Return;
  if (c == U'\t') return XK_Tab;
  if (c == U'\b') return XK_BackSpace;
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return static_cast<KeySym>(c);
  return static_cast<KeySym>(0x01000000u | static_cast<std::uint32_t>(c));
}

class VstupX11 : public VstupSystemu {
 public:
  VstupX11() : d_(XOpenDisplay(nullptr)) {
    if (d_ == nullptr) return;
    int udalost = 0, chyba = 0, hlavna = 0, vedlajsia = 0;
    xtest_ = XTestQueryExtension(d_, &udalost, &chyba, &hlavna, &vedlajsia) == True;
    XDisplayKeycodes(d_, &min_kod_, &max_kod_);
  }
  ~VstupX11() override {
    if (d_ == nullptr) return;
    std::lock_guard g(zamok_);
    for (const auto& [kod, ks] : nahradne_) {
      (void)ks;
      nastav_kod(kod, NoSymbol);
    }
    XSync(d_, False);
    XCloseDisplay(d_);
  }

  bool mozne() override { return d_ != nullptr && xtest_; }

  bool pohyb(int x, int y) override {
    std::lock_guard g(zamok_);
    if (!mozne()) return false;
    return posli(XTestFakeMotionEvent(d_, -1, x, y, CurrentTime));
  }

  bool tlacidlo(int tlacidlo, bool dole) override {
    std::lock_guard g(zamok_);
    if (!mozne() || tlacidlo < 1) return false;
    return posli(XTestFakeButtonEvent(d_, static_cast<unsigned>(tlacidlo), dole ? True : False, CurrentTime));
  }

  bool koliesko(int dx, int dy) override {
    std::lock_guard g(zamok_);
    if (!mozne()) return false;
    // Buttons 4/5 scroll up/down, 6/7 left/right: one click per step.
    const std::pair<int, unsigned> osi[] = {{dy, dy > 0 ? 5u : 4u}, {dx, dx > 0 ? 7u : 6u}};
    for (const auto& [kroky, tlacidlo] : osi) {
      for (int i = 0; i < (kroky < 0 ? -kroky : kroky); ++i) {
        if (!XTestFakeButtonEvent(d_, tlacidlo, True, CurrentTime)) return false;
        if (!XTestFakeButtonEvent(d_, tlacidlo, False, CurrentTime)) return false;
      }
    }
    return posli(True);
  }

  bool klaves(std::uint32_t keysym, bool dole) override {
    std::lock_guard g(zamok_);
    if (!mozne()) return false;
    const auto [kod, shift] = kod_pre(keysym);
    (void)shift;  // a named key is pressed as it is, the caller's modifiers apply
    if (kod == 0) return false;
    return posli(XTestFakeKeyEvent(d_, kod, dole ? True : False, CurrentTime));
  }

  bool znak(char32_t c) override {
    std::lock_guard g(zamok_);
    if (!mozne()) return false;
    const auto [kod, shift] = kod_pre(keysym_znaku(c));
    if (kod == 0) return false;
    const KeyCode shift_kod = XKeysymToKeycode(d_, XK_Shift_L);
    if (shift && shift_kod == 0) return false;
    bool ok = true;
    if (shift) ok = XTestFakeKeyEvent(d_, shift_kod, True, CurrentTime) && ok;
    ok = XTestFakeKeyEvent(d_, kod, True, CurrentTime) && ok;
    ok = XTestFakeKeyEvent(d_, kod, False, CurrentTime) && ok;
    if (shift) ok = XTestFakeKeyEvent(d_, shift_kod, False, CurrentTime) && ok;
    return posli(ok ? True : False);
  }

  std::optional<StavMysi> mys() override {
    std::lock_guard g(zamok_);
    if (d_ == nullptr) return std::nullopt;
    Window koren = 0, dieta = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned maska = 0;
    if (!XQueryPointer(d_, DefaultRootWindow(d_), &koren, &dieta, &x, &y, &wx, &wy, &maska)) return std::nullopt;
    StavMysi s{x, y, 0};
    const unsigned tlacidla[] = {Button1Mask, Button2Mask, Button3Mask};
    for (unsigned i = 0; i < 3; ++i)
      if (maska & tlacidla[i]) s.tlacidla |= 1u << i;
    return s;
  }

  std::pair<int, int> ciel_pohybu(int x, int y) override {
    std::lock_guard g(zamok_);
    if (d_ == nullptr) return {x, y};
    const int s = DefaultScreen(d_);
    return {std::clamp(x, 0, DisplayWidth(d_, s) - 1), std::clamp(y, 0, DisplayHeight(d_, s) - 1)};
  }

  void vyhradne(bool zapnut) override {
    std::lock_guard g(zamok_);
    if (d_ == nullptr) return;
    if (zapnut)
      XGrabServer(d_);
    else
      XUngrabServer(d_);
    XFlush(d_);
  }

 private:
  bool posli(Bool ok) {
    XSync(d_, False);
    return ok == True;
  }

  void nastav_kod(KeyCode kod, KeySym ks) {
    std::vector<KeySym> s(static_cast<std::size_t>(na_kod()), ks);
    XChangeKeyboardMapping(d_, kod, na_kod(), s.data(), 1);
  }

  int na_kod() {
    if (na_kod_ == 0) {
      KeySym* m = XGetKeyboardMapping(d_, static_cast<KeyCode>(min_kod_), 1, &na_kod_);
      if (m != nullptr) XFree(m);
      if (na_kod_ <= 0) na_kod_ = 2;
    }
    return na_kod_;
  }

  // The key code that gives the keysym, and whether Shift is needed for it;
  // 0 when no key has it and no spare key is left.
  std::pair<KeyCode, bool> kod_pre(KeySym ks) {
    if (ks == NoSymbol) return {0, false};
    for (const auto& [kod, nahradny] : nahradne_)
      if (nahradny == ks) return {kod, false};
    const KeyCode kod = XKeysymToKeycode(d_, ks);
    if (kod != 0) {
      int na = 0;
      KeySym* m = XGetKeyboardMapping(d_, kod, 1, &na);
      KeySym prvy = NoSymbol, druhy = NoSymbol;
      if (m != nullptr) {
        prvy = na > 0 ? m[0] : NoSymbol;
        druhy = na > 1 ? m[1] : NoSymbol;
        XFree(m);
      }
      // A key with only a letter gives its upper case with Shift.
      if (druhy == NoSymbol) {
        KeySym dolne = NoSymbol, horne = NoSymbol;
        XConvertCase(prvy, &dolne, &horne);
        if (horne != dolne) druhy = horne;
      }
      if (prvy == ks) return {kod, false};
      if (druhy == ks) return {kod, true};
    }
    return {nahradny_kod(ks), false};
  }

  // Gives a spare key the keysym. Spare keys are taken in turn; one that
  // still carries an earlier character is reused last, after a pause that
  // lets clients read the key press it sent.
  KeyCode nahradny_kod(KeySym ks) {
    if (volne_.empty() && nahradne_.empty()) {
      int na = 0;
      const int pocet = max_kod_ - min_kod_ + 1;
      KeySym* m = XGetKeyboardMapping(d_, static_cast<KeyCode>(min_kod_), pocet, &na);
      if (m == nullptr) return 0;
      for (int i = 0; i < pocet; ++i) {
        bool prazdny = true;
        for (int j = 0; j < na; ++j) prazdny = prazdny && m[i * na + j] == NoSymbol;
        if (prazdny) volne_.push_back(static_cast<KeyCode>(min_kod_ + i));
      }
      XFree(m);
    }
    KeyCode kod = 0;
    if (!volne_.empty()) {
      kod = volne_.front();
      volne_.pop_front();
    } else if (!nahradne_.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      kod = nahradne_.front().first;
      nahradne_.pop_front();
    } else {
      return 0;
    }
    nastav_kod(kod, ks);
    nahradne_.emplace_back(kod, ks);
    XSync(d_, False);
    return kod;
  }

  std::mutex zamok_;
  Display* d_ = nullptr;
  bool xtest_ = false;
  int min_kod_ = 8, max_kod_ = 255;
  int na_kod_ = 0;
  std::deque<KeyCode> volne_;
  std::deque<std::pair<KeyCode, KeySym>> nahradne_;
};

}  // namespace

std::shared_ptr<VstupSystemu> vstup_x11() { return std::make_shared<VstupX11>(); }

}  // namespace platforma
