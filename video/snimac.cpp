/*
 * Connects to the X server, lists its RandR monitors and grabs one monitor into two alternating
 * shared-memory images, blending the XFixes pointer in. A failing X request reports through
 * posledna_x_chyba, which is cleared before the request and read after a round trip has let the
 * hook run. The calls go otvor, then priprav for the chosen monitor, then zachyt as often as
 * needed.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "snimac.hpp"

#include <X11/Xlibint.h>  // XESetError; it also defines min and max as macros
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#undef min
#undef max
#include <sys/ipc.h>
#include <sys/shm.h>

namespace tv::video {

namespace {

// X errors of our own connection land here instead of the process-wide handler
// (whose default ends the process): the hook is registered per display, and
// only the video thread uses this connection.
thread_local int posledna_x_chyba = 0;

int x_chyba_hak(Display*, xError* e, XExtCodes*, int* vysledok) {
  posledna_x_chyba = e->errorCode;
  *vysledok = 0;
  return True;  // handled: the process-wide handler is not called
}

}  // namespace

std::optional<Monitor> monitor_vyber(const std::vector<Monitor>& zoznam, uint32_t id) {
  // An id of 0 never matches here, not even the fallback monitor whose id is 0, so 0 selects the
  // primary monitor when the list has one.
  for (const auto& m : zoznam)
    if (id != 0 && m.id == id) return m;
  for (const auto& m : zoznam)
    if (m.primarny) return m;
  if (zoznam.empty()) return std::nullopt;
  return zoznam.front();
}

std::unique_ptr<ShmObraz> ShmObraz::vytvor(Display* d, int w, int h, std::string& chyba) {
  std::unique_ptr<ShmObraz> o(new ShmObraz(d));
  const int scr = DefaultScreen(d);
  Visual* vis = DefaultVisual(d, scr);
  // Sentinel values tell the destructor, which runs on every early return below, that no segment
  // was made or attached yet.
  o->info_.shmid = -1;
  o->info_.shmaddr = reinterpret_cast<char*>(-1);
  o->obraz_ = XShmCreateImage(d, vis, DefaultDepth(d, scr), ZPixmap, nullptr, &o->info_, w, h);
  if (!o->obraz_) {
    chyba = "obraz zdieľanej pamäte sa nevytvoril";
    return nullptr;
  }
  // Only 32-bit little-endian pixels with red, green and blue in bytes 2, 1 and 0 are accepted,
  // the layout kurzor_kresli blends into.
  if (o->obraz_->bits_per_pixel != 32 || o->obraz_->byte_order != LSBFirst ||
      vis->red_mask != 0xff0000 || vis->green_mask != 0xff00 || vis->blue_mask != 0xff) {
    chyba = "nepodporovaný formát pixelov (hĺbka " + std::to_string(DefaultDepth(d, scr)) + ")";
    return nullptr;
  }
  const size_t velkost = static_cast<size_t>(o->obraz_->bytes_per_line) * static_cast<size_t>(h);
  o->info_.shmid = shmget(IPC_PRIVATE, velkost, IPC_CREAT | 0600);
  if (o->info_.shmid < 0) {
    chyba = std::string("zdieľaná pamäť: ") + std::strerror(errno);
    return nullptr;
  }
  void* adresa = shmat(o->info_.shmid, nullptr, 0);
  if (adresa == reinterpret_cast<void*>(-1)) {
    chyba = std::string("zdieľaná pamäť: ") + std::strerror(errno);
    return nullptr;
  }
  o->info_.shmaddr = o->obraz_->data = static_cast<char*>(adresa);
  o->info_.readOnly = False;
  posledna_x_chyba = 0;
  const Bool ok = XShmAttach(d, &o->info_);
  // XSync makes the server process the attach, so any error it raised has reached x_chyba_hak
  // before posledna_x_chyba is checked.
  XSync(d, False);
  // Removed right away: the segment lives on only while attached.
  shmctl(o->info_.shmid, IPC_RMID, nullptr);
  o->info_.shmid = -1;
  if (!ok || posledna_x_chyba != 0) {
    chyba = "X server sa nepripojil k zdieľanej pamäti";
    return nullptr;
  }
  o->pripojeny_ = true;
  return o;
}

ShmObraz::~ShmObraz() {
  if (pripojeny_) {
    XShmDetach(d_, &info_);
    XSync(d_, False);
  }
  if (obraz_) XDestroyImage(obraz_);  // shm images do not free their data
  if (info_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info_.shmaddr);
  if (info_.shmid >= 0) shmctl(info_.shmid, IPC_RMID, nullptr);
}

std::unique_ptr<Snimac> Snimac::otvor(std::string& chyba) {
  const char* meno = std::getenv("DISPLAY");
  std::unique_ptr<Snimac> s(new Snimac());
  s->d_.reset(XOpenDisplay(nullptr));
  if (!s->d_) {
    chyba = std::string("X server „") + (meno ? meno : "") + "“ nie je dostupný";
    return nullptr;
  }
  Display* d = s->d_.get();
  // XAddExtension gives this display its own extension codes, so the error hook applies to this
  // connection alone; if it fails, no hook is set.
  if (XExtCodes* kody = XAddExtension(d)) XESetError(d, kody->extension, x_chyba_hak);
  s->koren_ = DefaultRootWindow(d);
  int udalost = 0, chyba_kod = 0;
  s->xfixes_ = XFixesQueryExtension(d, &udalost, &chyba_kod);
  return s;
}

Snimac::~Snimac() {
  // The images detach through the display, so they go before d_ closes it.
  obrazy_[0].reset();
  obrazy_[1].reset();
}

std::vector<Monitor> Snimac::monitory() {
  Display* d = d_.get();
  std::vector<Monitor> zoznam;
  int udalost = 0, chyba = 0, hlavna = 0, vedlajsia = 0;
  if (XRRQueryExtension(d, &udalost, &chyba) && XRRQueryVersion(d, &hlavna, &vedlajsia) &&
      (hlavna > 1 || (hlavna == 1 && vedlajsia >= 5))) {
    int n = 0;
    if (XRRMonitorInfo* mi = XRRGetMonitors(d, koren_, True, &n)) {
      for (int i = 0; i < n; ++i)
        zoznam.push_back({static_cast<uint32_t>(mi[i].name), mi[i].x, mi[i].y, mi[i].width,
                          mi[i].height, mi[i].primary != 0});
      XRRFreeMonitors(mi);
    }
    return zoznam;
  }
  // Without RandR 1.5 the whole screen is the one display.
  const int scr = DefaultScreen(d);
  zoznam.push_back({0, 0, 0, DisplayWidth(d, scr), DisplayHeight(d, scr), true});
  return zoznam;
}

bool Snimac::priprav(const Monitor& m, std::string& chyba) {
  Display* d = d_.get();
  if (!XShmQueryExtension(d)) {
    chyba = "X server nemá rozšírenie MIT-SHM";
    return false;
  }
  m_ = m;
  // Both images take the monitor's full size; the first failure stops the loop and leaves chyba as
  // ShmObraz::vytvor set it.
  for (auto& o : obrazy_) {
    o = ShmObraz::vytvor(d, m.w, m.h, chyba);
    if (!o) return false;
  }
  return true;
}

std::string Snimac::chyba_text(int kod) {
  char text[160] = {};
  XGetErrorText(d_.get(), kod, text, sizeof text - 1);
  return text;
}

void Snimac::kurzor_kresli(ShmObraz& o, const XFixesCursorImage& ci, const Kurzor& k) {
  // The pointer rectangle is clipped to the monitor; zachyt calls this only when the clipped
  // rectangle is not empty.
  const int x0 = std::max(k.x, 0), y0 = std::max(k.y, 0);
  const int x1 = std::min(k.x + int(ci.width), m_.w), y1 = std::min(k.y + int(ci.height), m_.h);
  pod_x_ = x0;
  pod_y_ = y0;
  pod_w_ = x1 - x0;
  pod_h_ = y1 - y0;
  pod_.resize(size_t(pod_w_) * size_t(pod_h_));
  auto* data = reinterpret_cast<uint8_t*>(o.obraz()->data);
  for (int y = y0; y < y1; ++y) {
    auto* riadok = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(o.riadok()));
    // Each row's original pixels are saved into pod_ before that row is blended, so kurzor_zmaz
    // can restore them.
    std::memcpy(&pod_[size_t(y - y0) * size_t(pod_w_)], riadok + x0, size_t(pod_w_) * 4);
    for (int x = x0; x < x1; ++x) {
      // Premultiplied ARGB, one pixel per unsigned long.
      const auto c = static_cast<uint32_t>(ci.pixels[size_t(y - k.y) * ci.width + size_t(x - k.x)]);
      const uint32_t a = c >> 24;
      if (a == 0) continue;
      const uint32_t p = riadok[x];
      auto zmiesaj = [&](int posun) {
        const uint32_t z = (c >> posun) & 0xff, d = (p >> posun) & 0xff;
        // Premultiplied over: colour plus destination times (255 - a) / 255, capped at 255; with a
        // = 128, z = 100 and d = 200 that is 100 + 25400 / 255 = 100 + 99 = 199.
        return std::min<uint32_t>(255, z + d * (255 - a) / 255) << posun;
      };
      riadok[x] = 0xff000000u | zmiesaj(16) | zmiesaj(8) | zmiesaj(0);
    }
  }
}

void Snimac::kurzor_zmaz() {
  // A pod_w_ of 0 means no pointer was drawn into the current picture.
  if (pod_w_ == 0) return;
  auto* data = reinterpret_cast<uint8_t*>(obrazy_[aktualny_]->obraz()->data);
  for (int y = 0; y < pod_h_; ++y)
    std::memcpy(data + size_t(pod_y_ + y) * size_t(obrazy_[aktualny_]->riadok()) + size_t(pod_x_) * 4,
                &pod_[size_t(y) * size_t(pod_w_)], size_t(pod_w_) * 4);
  pod_w_ = pod_h_ = 0;
}

Snimac::Zaber Snimac::zachyt(std::string& chyba) {
  kurzor_zmaz();  // the previous picture as the screen had it
  // Later grabs go to the image not holding the current picture; after rovnaky the same image is
  // reused, since aktualny_ stays.
  const int ciel = ma_obraz_ ? 1 - aktualny_ : aktualny_;
  posledna_x_chyba = 0;
  const Bool ok = XShmGetImage(d_.get(), koren_, obrazy_[ciel]->obraz(), m_.x, m_.y, AllPlanes);
  if (!ok || posledna_x_chyba != 0) {
    // On failure aktualny_, ma_obraz_ and kurzor_ stay as they were.
    chyba = posledna_x_chyba ? chyba_text(posledna_x_chyba) : "obraz sa nedal prečítať";
    return Zaber::chyba;
  }
  // The pointer counts as a change only where it lies on this monitor; it is
  // drawn only into a picture that goes out.
  struct Uvolni {
    void operator()(XFixesCursorImage* ci) const { XFree(ci); }
  };
  std::unique_ptr<XFixesCursorImage, Uvolni> ci(xfixes_ ? XFixesGetCursorImage(d_.get()) : nullptr);
  std::optional<Kurzor> kurzor;
  if (ci) {
    const Kurzor k{ci->x - ci->xhot - m_.x, ci->y - ci->yhot - m_.y, ci->cursor_serial};
    // Kept only if the pointer rectangle overlaps the monitor at least partly.
    if (k.x < m_.w && k.y < m_.h && k.x + int(ci->width) > 0 && k.y + int(ci->height) > 0) kurzor = k;
  }
  // A pointer that moved, changed shape (serial) or appeared makes the grab new without comparing
  // pixels; since kurzor_zmaz ran first, the current picture is compared without the drawn
  // pointer.
  if (ma_obraz_ && kurzor == kurzor_) {
    const size_t dlzka = static_cast<size_t>(obrazy_[0]->riadok()) * static_cast<size_t>(m_.h);
    if (std::memcmp(obrazy_[0]->data(), obrazy_[1]->data(), dlzka) == 0) return Zaber::rovnaky;
  }
  aktualny_ = ciel;
  ma_obraz_ = true;
  kurzor_ = kurzor;
  // Drawn only after the state is updated, so pod_ belongs to the image kurzor_zmaz restores next
  // time.
  if (kurzor) kurzor_kresli(*obrazy_[aktualny_], *ci, *kurzor);
  return Zaber::novy;
}

}  // namespace tv::video
