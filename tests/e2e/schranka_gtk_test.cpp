// The GTK clipboard under a private Xvfb, against a second X client of the
// test's own: text set here is read there, text set there is read here, and
// a clipboard without text is told as such.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
// After the test framework, whose own names the X headers' macros would hit.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <future>
#include <thread>

#include "platforma/gtk/gtk.hpp"
#include "platforma/gtk/schranka_gtk.hpp"
#include "pomocka.hpp"
#include "xvfb.hpp"

namespace {

using namespace std::chrono_literals;

// Another program on the display: reads the CLIPBOARD as UTF-8 text, or owns
// it with a text and answers requests until it is destroyed.
class InyKlient {
 public:
  InyKlient() {
    d_ = XOpenDisplay(nullptr);
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    clip_ = XInternAtom(d_, "CLIPBOARD", False);
    utf8_ = XInternAtom(d_, "UTF8_STRING", False);
    targets_ = XInternAtom(d_, "TARGETS", False);
  }
  ~InyKlient() {
    koniec_ = true;
    if (vlakno_.joinable()) vlakno_.join();
    XCloseDisplay(d_);
  }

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
          o.property = r.property != None ? r.property : r.target;
          if (r.target == targets_) {
            const Atom a[] = {targets_, utf8_};
            XChangeProperty(d_, r.requestor, o.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(a), 2);
          } else if (r.target == utf8_) {
            XChangeProperty(d_, r.requestor, o.property, utf8_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
          } else {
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

class SchrankaXvfb : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    xvfb_ = std::make_unique<e2e::Xvfb>();
    ASSERT_TRUE(platforma::gtk::displej_otvor());
    hlavne_ = std::make_shared<platforma::gtk::HlavneVlaknoGtk>();
    schranka_ = platforma::gtk::schranka_vytvor(hlavne_);
  }
  void TearDown() override {
    schranka_.reset();
    xvfb_.reset();
    DocasnyDomov::TearDown();
  }
  // Runs the work on another thread (as the blocking pool does) while the
  // GTK loop serves this one.
  template <class F>
  auto mimo_hlavneho(F f) {
    auto v = std::async(std::launch::async, f);
    EXPECT_TRUE(e2e::pumpuj_kym([&] { return v.wait_for(0s) == std::future_status::ready; }));
    return v.get();
  }

  std::unique_ptr<e2e::Xvfb> xvfb_;
  std::shared_ptr<platforma::gtk::HlavneVlaknoGtk> hlavne_;
  std::shared_ptr<platforma::Schranka> schranka_;
};

TEST_F(SchrankaXvfb, TextObomaSmermi) {
  const std::string nas = "Žltý kôň 😀 úpel";
  EXPECT_EQ(mimo_hlavneho([&] { return schranka_->zapis(nas); }), std::nullopt);
  InyKlient citatel;
  EXPECT_EQ(mimo_hlavneho([&] { return citatel.citaj(); }), nas);
  // Our own clipboard reads back too.
  EXPECT_EQ(mimo_hlavneho([&] { return schranka_->citaj(); }).text, nas);

  InyKlient vlastnik;
  vlastnik.vlastni("z iného programu: ľščť");
  const auto t = mimo_hlavneho([&] { return schranka_->citaj(); });
  EXPECT_EQ(t.text, "z iného programu: ľščť") << t.chyba;
}

TEST_F(SchrankaXvfb, ObrazokBezTextu) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
  gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), p);
  g_object_unref(p);
  const auto t = mimo_hlavneho([&] { return schranka_->citaj(); });
  EXPECT_FALSE(t.text);
  EXPECT_EQ(t.chyba, platforma::schranka_bez_textu);
  // Called on the main thread it refuses instead of waiting for itself.
  EXPECT_FALSE(schranka_->citaj().text);
}

}  // namespace
