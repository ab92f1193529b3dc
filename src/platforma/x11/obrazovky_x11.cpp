// Monitors from RandR (1.5 monitors; the whole screen before that) and the
// idle time from the MIT-SCREEN-SAVER extension. One connection to the X
// server, used under a lock: Xlib is not made thread-safe here.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>

#include <cmath>
#include <limits>
#include <mutex>

#include "platforma/obrazovky.hpp"

namespace platforma {

double ObrazovkyBezOkien::necinnost_s() { return std::numeric_limits<double>::quiet_NaN(); }

namespace {

// The screen-video component names the main monitor 0 and every other one
// by its RandR name atom; the session must use the same identifiers.
class ObrazovkyX11 : public Obrazovky {
 public:
  explicit ObrazovkyX11(Display* d) : d_(d) {
    int udalost = 0, chyba = 0, hlavna = 0, vedlajsia = 0;
    randr15_ = XRRQueryExtension(d_, &udalost, &chyba) && XRRQueryVersion(d_, &hlavna, &vedlajsia) &&
               (hlavna > 1 || (hlavna == 1 && vedlajsia >= 5));
    setric_ = XScreenSaverQueryExtension(d_, &udalost, &chyba);
    shm_ = XShmQueryExtension(d_);
    int hlavna_t = 0, vedlajsia_t = 0;
    xtest_ = XTestQueryExtension(d_, &udalost, &chyba, &hlavna_t, &vedlajsia_t);
  }
  ~ObrazovkyX11() override { XCloseDisplay(d_); }

  std::optional<std::vector<MonitorSystemu>> monitory() override {
    std::lock_guard g(zamok_);
    std::vector<MonitorSystemu> zoznam;
    if (!randr15_) {
      const auto [w, h] = velkost();
      zoznam.push_back({0, 0, 0, w, h, true});
      return zoznam;
    }
    int n = 0;
    XRRMonitorInfo* mi = XRRGetMonitors(d_, DefaultRootWindow(d_), True, &n);
    if (!mi) return std::nullopt;
    for (int i = 0; i < n && i < 16; ++i)
      zoznam.push_back({static_cast<std::uint32_t>(mi[i].name), double(mi[i].x), double(mi[i].y),
                        double(mi[i].width), double(mi[i].height), mi[i].primary != 0});
    XRRFreeMonitors(mi);
    // A server without a primary monitor: the first one is the main one, as
    // the screen-video component takes it for 0.
    bool hlavny = false;
    for (const auto& m : zoznam) hlavny = hlavny || m.hlavny;
    if (!hlavny && !zoznam.empty()) zoznam.front().hlavny = true;
    for (auto& m : zoznam)
      if (m.hlavny) m.id = 0;
    return zoznam;
  }

  bool snimanie_mozne() override { return shm_; }
  bool ovladanie_mozne() override { return xtest_; }

  std::pair<double, double> hlavna_velkost() override {
    std::lock_guard g(zamok_);
    return velkost();
  }

  double necinnost_s() override {
    std::lock_guard g(zamok_);
    if (!setric_) return std::numeric_limits<double>::quiet_NaN();
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return std::numeric_limits<double>::quiet_NaN();
    double s = std::numeric_limits<double>::quiet_NaN();
    if (XScreenSaverQueryInfo(d_, DefaultRootWindow(d_), info)) s = double(info->idle) / 1000.0;
    XFree(info);
    return s;
  }

 private:
  std::pair<double, double> velkost() {
    const int scr = DefaultScreen(d_);
    return {double(DisplayWidth(d_, scr)), double(DisplayHeight(d_, scr))};
  }

  std::mutex zamok_;
  Display* d_;
  bool randr15_ = false;
  bool setric_ = false;
  bool shm_ = false;
  bool xtest_ = false;
};

}  // namespace

std::shared_ptr<Obrazovky> obrazovky_x11() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::make_shared<ObrazovkyBezOkien>();
  return std::make_shared<ObrazovkyX11>(d);
}

}  // namespace platforma
