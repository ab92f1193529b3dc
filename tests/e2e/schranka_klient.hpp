// Another X client of the test's own for clipboard checks.
#pragma once

#include <gtest/gtest.h>
// After the test framework, whose own names the X headers' macros would hit.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace e2e {

using namespace std::chrono_literals;

// Another program on the display: reads the CLIPBOARD as UTF-8 text, or owns
// it with a text and answers requests until it is destroyed.
class InyKlient {
 public:
  // Opens its own display connection and a 1×1 window that serves both as the requestor when
  // reading and as the owner when owning; the atoms are interned once here.
  InyKlient() {
    d_ = XOpenDisplay(nullptr);
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    clip_ = XInternAtom(d_, "CLIPBOARD", False);
    utf8_ = XInternAtom(d_, "UTF8_STRING", False);
    targets_ = XInternAtom(d_, "TARGETS", False);
  }
  ~InyKlient() {
    // The flag is set before the join so the serving thread's loop ends; the display is closed
    // only after that thread, which uses `d_`, has finished.
    koniec_ = true;
    if (vlakno_.joinable()) vlakno_.join();
    XCloseDisplay(d_);
  }

  // Asks the owner to convert CLIPBOARD to UTF8_STRING into a property on our window, then polls
  // every 2 ms for up to 10 s; a refusal (property None) or no answer gives nothing.
  std::optional<std::string> citaj() {
    const Atom prop = XInternAtom(d_, "TV_TEST_SCHRANKA", False);
    XConvertSelection(d_, clip_, utf8_, prop, w_, CurrentTime);
    XFlush(d_);
    const auto koniec = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < koniec) {
      while (XPending(d_)) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type != SelectionNotify) continue;
        if (e.xselection.property == None) return std::nullopt;
        Atom typ;
        int format;
        unsigned long n, zvysok;
        unsigned char* data = nullptr;
        // The length is in 32-bit units, so up to 64 MiB is read; `True` deletes the property, so
        // the next read starts without it.
        XGetWindowProperty(d_, w_, prop, 0, 1 << 24, True, AnyPropertyType, &typ, &format, &n, &zvysok, &data);
        std::string s(reinterpret_cast<char*>(data), n);
        XFree(data);
        return s;
      }
      std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
  }

  void vlastni(std::string text) {
    // Ownership is confirmed before the serving thread starts, so a test fails at once if another
    // client still holds the clipboard.
    XSetSelectionOwner(d_, clip_, w_, CurrentTime);
    XFlush(d_);
    ASSERT_EQ(XGetSelectionOwner(d_, clip_), w_);
    vlakno_ = std::thread([this, text] {
      while (!koniec_) {
        while (XPending(d_)) {
          XEvent e;
          XNextEvent(d_, &e);
          if (e.type != SelectionRequest) continue;
          const XSelectionRequestEvent& r = e.xselectionrequest;
          XSelectionEvent o{};
          o.type = SelectionNotify;
          o.requestor = r.requestor;
          o.selection = r.selection;
          o.target = r.target;
          o.time = r.time;
          // A requestor that names no property gets the reply in the target's own atom, as ICCCM
          // allows.
          o.property = r.property != None ? r.property : r.target;
          if (r.target == targets_) {
            const Atom a[] = {targets_, utf8_};
            XChangeProperty(d_, r.requestor, o.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(a), 2);
          } else if (r.target == utf8_) {
            XChangeProperty(d_, r.requestor, o.property, utf8_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
          } else {
            // Any target besides TARGETS and UTF8_STRING is refused with property None.
            o.property = None;
          }
          XSendEvent(d_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&o));
          XFlush(d_);
        }
        std::this_thread::sleep_for(2ms);
      }
    });
  }

 private:
  Display* d_ = nullptr;
  Window w_ = 0;
  Atom clip_ = 0, utf8_ = 0, targets_ = 0;
  std::atomic<bool> koniec_{false};
  std::thread vlakno_;
};

}  // namespace e2e
