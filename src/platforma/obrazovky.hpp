// The screens of the machine and the idle time of the person at it, as the
// remote-desktop session needs them. Implementations: X11 (x11/), the one of
// a start without a window system, and a fake in the tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platforma {

// One active monitor as the system lists it.
struct MonitorSystemu {
  std::uint32_t id = 0;  // the identifier the screen-video component takes
  double x = 0, y = 0;   // origin in the global screen space, y downwards
  double w = 0, h = 0;
  bool hlavny = false;

  bool operator==(const MonitorSystemu&) const = default;
};

class Obrazovky {
 public:
  virtual ~Obrazovky() = default;
  // The active monitors in the system's order, at most 16; nothing when the
  // query fails.
  virtual std::optional<std::vector<MonitorSystemu>> monitory() = 0;
  // Width and height of the main screen as a whole, for when no monitor can
  // be listed.
  virtual std::pair<double, double> hlavna_velkost() = 0;
  // Seconds since the last input event of any kind; not a number when the
  // system cannot tell.
  virtual double necinnost_s() = 0;
  // Whether the screen can be captured (a display with shared-memory images)
  // and input injected (the test extension) here.
  virtual bool snimanie_mozne() = 0;
  virtual bool ovladanie_mozne() = 0;
};

// Without a window system there is no screen and no idle time.
class ObrazovkyBezOkien : public Obrazovky {
 public:
  std::optional<std::vector<MonitorSystemu>> monitory() override { return std::nullopt; }
  std::pair<double, double> hlavna_velkost() override { return {0, 0}; }
  double necinnost_s() override;
  bool snimanie_mozne() override { return false; }
  bool ovladanie_mozne() override { return false; }
};

// The X server named by DISPLAY; the window-less form when none can be opened.
std::shared_ptr<Obrazovky> obrazovky_x11();

}  // namespace platforma
