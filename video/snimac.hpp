// Capture of one X11 monitor through MIT-SHM. Two shared-memory images take
// turns: each grab lands in the one not holding the previous picture, so an
// unchanged screen is recognised by comparing the two without any copy. The
// pointer (XFixes) is drawn into the picture after the comparison; the pixels
// under it are put back before the next one.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tv::video {

struct Monitor {
  uint32_t id = 0;  // RandR monitor name atom; 0 when the server has no RandR 1.5
  int x = 0, y = 0, w = 0, h = 0;
  bool primarny = false;
};

// Which monitor a display identifier selects: the one with that id, else the
// primary one, else the first. No value for an empty list.
std::optional<Monitor> monitor_vyber(const std::vector<Monitor>& zoznam, uint32_t id);

struct ZatvorDisplej {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using XDisplej = std::unique_ptr<Display, ZatvorDisplej>;

// One XShm image: segment made 0600 and marked for removal right after the
// server attached it, so it disappears with the last user even on a crash.
class ShmObraz {
 public:
  static std::unique_ptr<ShmObraz> vytvor(Display* d, int w, int h, std::string& chyba);
  ~ShmObraz();
  ShmObraz(const ShmObraz&) = delete;
  ShmObraz& operator=(const ShmObraz&) = delete;

  XImage* obraz() const { return obraz_; }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(obraz_->data); }
  int riadok() const { return obraz_->bytes_per_line; }

 private:
  ShmObraz(Display* d) : d_(d) {}
  Display* d_;
  XImage* obraz_ = nullptr;
  XShmSegmentInfo info_{};
  bool pripojeny_ = false;
};

class Snimac {
 public:
  // Connects to the X server named by DISPLAY; on failure says why.
  static std::unique_ptr<Snimac> otvor(std::string& chyba);
  ~Snimac();

  std::vector<Monitor> monitory();

  // Makes the two shared-memory images for the monitor's rectangle.
  bool priprav(const Monitor& m, std::string& chyba);

  enum class Zaber { novy, rovnaky, chyba };
  // Grabs the rectangle. novy: the picture differs from the previous grab (or is
  // the first one) and is now at obraz(); rovnaky: nothing changed.
  Zaber zachyt(std::string& chyba);

  const ShmObraz& obraz() const { return *obrazy_[aktualny_]; }
  int sirka() const { return m_.w; }
  int vyska() const { return m_.h; }

 private:
  Snimac() = default;
  std::string chyba_text(int kod);
  struct Kurzor {
    int x = 0, y = 0;  // top-left corner relative to the monitor
    unsigned long serial = 0;
    bool operator==(const Kurzor&) const = default;
  };
  void kurzor_kresli(ShmObraz& o, const XFixesCursorImage& ci, const Kurzor& k);
  void kurzor_zmaz();

  XDisplej d_;
  Window koren_ = 0;
  Monitor m_;
  std::unique_ptr<ShmObraz> obrazy_[2];
  int aktualny_ = 0;
  bool ma_obraz_ = false;
  bool xfixes_ = false;
  std::optional<Kurzor> kurzor_;
  // Pixels under the drawn pointer: rectangle and rows.
  int pod_x_ = 0, pod_y_ = 0, pod_w_ = 0, pod_h_ = 0;
  std::vector<uint32_t> pod_;
};

}  // namespace tv::video
