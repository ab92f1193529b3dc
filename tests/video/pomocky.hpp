// Test helpers: a private Xvfb per test, drawing on it, recording the
// component's callbacks and decoding key frames with libavcodec.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace tvt {

using namespace std::chrono_literals;

// Xvfb on a display number it picks itself (-displayfd), so parallel tests
// never clash. DISPLAY is set for the process while it runs; HOME, XAUTHORITY
// and XDG_RUNTIME_DIR point into a private temporary folder.
class Xvfb {
 public:
  static bool je_k_dispozicii();
  explicit Xvfb(std::vector<std::string> dalsie = {}, std::string obrazovka = "1920x1080x24");
  ~Xvfb();
  const std::string& meno() const { return meno_; }

 private:
  int pid_ = -1;
  std::string meno_;
  std::string priecinok_;
};

// Our own connection for drawing on the root window.
class Kreslic {
 public:
  Kreslic();
  ~Kreslic();
  void vypln(int x, int y, int w, int h, uint32_t rgb);
  Display* d() const { return d_; }

 private:
  Display* d_;
  GC gc_;
};

// Keeps the screen changing: a small square hops around the bottom band of a
// 1920x1080 screen.
class Pohyb {
 public:
  Pohyb();
  ~Pohyb();

 private:
  std::atomic<bool> koniec_{false};
  std::thread t_;
};

struct Volanie {
  int32_t kind;
  uint64_t ts;
  std::vector<uint8_t> data;
  std::chrono::steady_clock::time_point prijate;
  std::string text() const { return std::string(data.begin(), data.end()); }
};

// Records every call of the callback; index 0 and 1 are two separate callbacks.
struct Zaznam {
  std::mutex m;
  std::condition_variable cv;
  std::vector<Volanie> volania;
  // Runs inside the callback, on the video thread, after the call is recorded.
  std::function<void(const Volanie&)> hak;

  void vymaz();
  std::vector<Volanie> kopia();
  size_t pocet();
  // Waits until pred holds for the recorded calls; false on timeout.
  bool cakaj(const std::function<bool(const std::vector<Volanie>&)>& pred,
             std::chrono::milliseconds limit = 20s);
};

extern Zaznam zaznamy[2];
void vystup0(const uint8_t* data, intptr_t len, int32_t kind, uint64_t ts);
void vystup1(const uint8_t* data, intptr_t len, int32_t kind, uint64_t ts);

struct Obraz {
  int w = 0, h = 0;
  std::vector<uint8_t> y, u, v;  // tightly packed planes, 4:2:0
  int Y(int x, int yy) const { return y[size_t(yy) * size_t(w) + size_t(x)]; }
  int U(int x, int yy) const { return u[size_t(yy / 2) * size_t(w / 2) + size_t(x / 2)]; }
  int V(int x, int yy) const { return v[size_t(yy / 2) * size_t(w / 2) + size_t(x / 2)]; }
};

// Decodes one access unit with a fresh decoder: a key frame must stand alone.
std::optional<Obraz> dekoduj_samostatne(const std::vector<uint8_t>& au);

// NAL unit types of an Annex-B access unit in order; empty when any unit is
// not introduced by 00 00 00 01.
std::vector<int> nal_typy(const std::vector<uint8_t>& au);

// Expected limited-range BT.601 Y, U, V of an RGB colour.
struct Yuv {
  int y, u, v;
};
Yuv yuv_z_rgb(uint32_t rgb);
// Whether the decoded colour at (x, y) is near the colour.
bool farba_blizko(const Obraz& o, int x, int y, uint32_t rgb, int tolerancia = 14);

}  // namespace tvt
