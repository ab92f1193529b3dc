// The technician's side of a session in end-to-end runs: the device's
// screen decoded from H.264 access units or JPEG snapshots, and a window of
// the test covering the primary monitor of the two that PlochaProgram sets up.
#pragma once

#include <openssl/sha.h>
#include <turbojpeg.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace e2e {

inline std::string sha256_hex(const std::string& data) {
  unsigned char h[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), h);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char c : h) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

// An RGB picture, from either decoder.
struct Obraz {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  std::array<int, 3> bod(int x, int y) const {
    const auto* p = &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3];
    return {p[0], p[1], p[2]};
  }
};

inline bool blizko(std::array<int, 3> a, std::array<int, 3> b, int odchylka = 48) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > odchylka) return false;
  return true;
}

// The character a key press gives an X client (0 for none). A spare key
// given its character just now may be read before the client's copy of the
// key map caught up; the server is then asked.
inline char32_t znak_stlacenia(XKeyEvent& e) {
  char buf[16];
  KeySym ks = NoSymbol;
  XLookupString(&e, buf, sizeof buf, &ks, nullptr);
  if (ks == NoSymbol) {
    int na = 0;
    if (KeySym* m = XGetKeyboardMapping(e.display, static_cast<KeyCode>(e.keycode), 1, &na)) {
      ks = na > 0 ? m[0] : NoSymbol;
      XFree(m);
    }
  }
  if ((ks & 0xff000000) == 0x01000000) return static_cast<char32_t>(ks & 0xffffff);
  if (ks >= 0x20 && ks < 0x100) return static_cast<char32_t>(ks);
  return 0;
}

inline Obraz jpeg_dekoduj(const std::string& jpeg) {
  Obraz r;
  tjhandle t = tjInitDecompress();
  int sub = 0, farby = 0;
  auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  if (tjDecompressHeader3(t, data, static_cast<unsigned long>(jpeg.size()), &r.w, &r.h, &sub, &farby) == 0) {
    r.px.resize(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h) * 3);
    if (tjDecompress2(t, data, static_cast<unsigned long>(jpeg.size()), r.px.data(), r.w, 0, r.h, TJPF_RGB, 0) != 0)
      r.px.clear();
  }
  tjDestroy(t);
  return r;
}

// One H.264 stream decoded in order, as a technician does it.
class Dekoder {
 public:
  Dekoder() {
    ctx_ = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    avcodec_open2(ctx_, avcodec_find_decoder(AV_CODEC_ID_H264), nullptr);
    fr_ = av_frame_alloc();
    pkt_ = av_packet_alloc();
  }
  ~Dekoder() {
    av_packet_free(&pkt_);
    av_frame_free(&fr_);
    avcodec_free_context(&ctx_);
  }
  // The picture of one access unit, as RGB (limited-range BT.601).
  std::optional<Obraz> dekoduj(const std::string& au) {
    if (!prijmi(au)) return std::nullopt;
    Obraz o;
    o.w = fr_->width;
    o.h = fr_->height;
    o.px.resize(static_cast<std::size_t>(o.w) * static_cast<std::size_t>(o.h) * 3);
    for (int y = 0; y < o.h; ++y) {
      for (int x = 0; x < o.w; ++x) {
        const double Y = 1.164 * (fr_->data[0][y * fr_->linesize[0] + x] - 16);
        const double U = fr_->data[1][(y / 2) * fr_->linesize[1] + x / 2] - 128;
        const double V = fr_->data[2][(y / 2) * fr_->linesize[2] + x / 2] - 128;
        auto k = [](double v) { return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0)); };
        auto* p = &o.px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(o.w) + static_cast<std::size_t>(x)) * 3];
        p[0] = k(Y + 1.596 * V);
        p[1] = k(Y - 0.392 * U - 0.813 * V);
        p[2] = k(Y + 2.017 * U);
      }
    }
    return o;
  }

 // Only the luma at one point of the access unit's picture: no conversion.
  std::optional<int> jas(const std::string& au, int x, int y) {
    if (!prijmi(au) || x >= fr_->width || y >= fr_->height) return std::nullopt;
    return fr_->data[0][y * fr_->linesize[0] + x];
  }

 private:
  bool prijmi(const std::string& au) {
    if (av_new_packet(pkt_, static_cast<int>(au.size())) != 0) return false;
    std::memcpy(pkt_->data, au.data(), au.size());
    const int e = avcodec_send_packet(ctx_, pkt_);
    av_packet_unref(pkt_);
    return e == 0 && avcodec_receive_frame(ctx_, fr_) == 0 && fr_->format == AV_PIX_FMT_YUV420P;
  }

  AVCodecContext* ctx_ = nullptr;
  AVFrame* fr_ = nullptr;
  AVPacket* pkt_ = nullptr;
};

// The primary monitor (x 700..1400, y 0..900), or a part of it, covered by a
// window of the test: black, taking clicks and keys, and the events of
// `navyse`.
class OknoNaMonitore {
 public:
  explicit OknoNaMonitore(int x = 700, int y = 0, unsigned sirka = 700, unsigned vyska = 900, long navyse = 0) {
    d = XOpenDisplay(nullptr);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0x000000;
    a.event_mask = ButtonPressMask | KeyPressMask | StructureNotifyMask | ExposureMask | FocusChangeMask | navyse;
    w = XCreateWindow(d, DefaultRootWindow(d), x, y, sirka, vyska, 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XMapRaised(d, w);
    XEvent e;
    do XNextEvent(d, &e);
    while (e.type != MapNotify);
    gc = XCreateGC(d, w, 0, nullptr);
    XSync(d, False);
  }
  ~OknoNaMonitore() {
    XFreeGC(d, gc);
    XDestroyWindow(d, w);
    XCloseDisplay(d);
  }
  void vypln(int x, int y, int sirka, int vyska, unsigned long farba) {
    XRaiseWindow(d, w);
    XSetForeground(d, gc, farba);
    XFillRectangle(d, w, gc, x, y, static_cast<unsigned>(sirka), static_cast<unsigned>(vyska));
    XSync(d, False);
  }
  void zameraj() {
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
  }

  Display* d = nullptr;
  Window w = 0;
  GC gc = nullptr;
};

}  // namespace e2e
