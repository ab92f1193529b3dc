// gtest before Xlib: Xlib defines macros such as None and Bool.
#include <gtest/gtest.h>

#include "pomocky.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace tvt {

namespace {

// Fixed server path; je_k_dispozicii only checks that it is executable, so tests can skip without
// it.
constexpr const char* kXvfb = "/usr/bin/Xvfb";

// The whole test program runs with HOME, XDG_* and TELLAVORA_DATA_DIR in a
// private temporary folder, removed at the end; Xvfb points HOME further into
// a folder of its own.
class SukromnyDomov : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, and a failure aborts the whole test program through
    // the exception.
    char sablona[] = "/tmp/tv-video-domov-XXXXXX";
    if (!mkdtemp(sablona)) throw std::runtime_error("mkdtemp");
    koren_ = sablona;
    // Only home and run are created, with mode 0700; mkdir failures are ignored, and the XDG
    // folders under home are only named, not created.
    for (const char* podpriecinok : {"/home", "/run"}) mkdir((koren_ + podpriecinok).c_str(), 0700);
    setenv("HOME", (koren_ + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (koren_ + "/home/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (koren_ + "/home/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (koren_ + "/home/.cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (koren_ + "/run").c_str(), 1);
    setenv("TELLAVORA_DATA_DIR", (koren_ + "/data").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps TearDown from throwing when removal fails.
    std::filesystem::remove_all(koren_, ec);
  }

 private:
  std::string koren_;
};

// Registered during static initialisation, before any test runs; gtest then owns the environment
// object.
[[maybe_unused]] auto* const sukromny_domov = ::testing::AddGlobalTestEnvironment(new SukromnyDomov);

}  // namespace

bool Xvfb::je_k_dispozicii() { return access(kXvfb, X_OK) == 0; }

Xvfb::Xvfb(std::vector<std::string> dalsie, std::string obrazovka) {
  char sablona[] = "/tmp/tv-video-test-XXXXXX";
  if (!mkdtemp(sablona)) throw std::runtime_error("mkdtemp");
  priecinok_ = sablona;
  // These are process-wide and override the values set by SukromnyDomov for as long as the process
  // runs.
  setenv("HOME", priecinok_.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", priecinok_.c_str(), 1);
  setenv("XAUTHORITY", (priecinok_ + "/.Xauthority").c_str(), 1);
  int rura[2];
  // Both ends are close-on-exec; only the child clears the flag on the write end, so the server
  // inherits nothing else.
  if (pipe2(rura, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // With -displayfd, Xvfb writes the display number it chose, then a newline, to that descriptor;
  // -noreset keeps the server from resetting when its last client disconnects.
  std::vector<std::string> arg = {kXvfb, "-displayfd", std::to_string(rura[1]), "-nolisten", "tcp",
                                  "-screen", "0", obrazovka, "-noreset"};
  arg.insert(arg.end(), dalsie.begin(), dalsie.end());
  std::vector<char*> argv;
  for (auto& a : arg) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Server output goes to /dev/null; if opening it fails, the child keeps the test's stdout and
  // stderr.
  const int nic = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_ = fork();
  if (pid_ == 0) {
    fcntl(rura[1], F_SETFD, 0);  // the write end stays open across exec
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // no stray server when a test dies
    if (nic >= 0) {
      dup2(nic, 1);
      dup2(nic, 2);
    }
    execv(kXvfb, argv.data());
    // _exit with 127 when exec fails, so the child runs no atexit handlers or static destructors
    // of the test program.
    _exit(127);
  }
  // The parent closes its copy of the write end, so read returns 0 if the server exits without
  // writing a number.
  close(rura[1]);
  if (nic >= 0) close(nic);
  std::string cislo;
  const auto koniec = std::chrono::steady_clock::now() + 30s;
  // Polls in 500 ms slices until a newline arrives or 30 s pass; a poll timeout or error just
  // retries, while end of file or a read error stops the loop.
  while (cislo.find('\n') == std::string::npos && std::chrono::steady_clock::now() < koniec) {
    pollfd p{rura[0], POLLIN, 0};
    if (poll(&p, 1, 500) <= 0) continue;
    char buf[32];
    const ssize_t n = read(rura[0], buf, sizeof buf);
    if (n <= 0) break;
    cislo.append(buf, size_t(n));
  }
  close(rura[0]);
  // On failure the child is killed and reaped; rmdir only removes the folder if the server left
  // nothing in it.
  if (cislo.find('\n') == std::string::npos) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    rmdir(priecinok_.c_str());
    throw std::runtime_error("Xvfb did not start");
  }
  // For example, "7\n" becomes ":7", and DISPLAY is then set so later X clients connect to this
  // server.
  meno_ = ":" + cislo.substr(0, cislo.find('\n'));
  setenv("DISPLAY", meno_.c_str(), 1);
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  rmdir(priecinok_.c_str());
}

// The connection goes to the display named by DISPLAY, so an Xvfb must already be running.
Kreslic::Kreslic() : d_(XOpenDisplay(nullptr)) {
  if (!d_) throw std::runtime_error("no X display");
  gc_ = XCreateGC(d_, DefaultRootWindow(d_), 0, nullptr);
}

Kreslic::~Kreslic() {
  XFreeGC(d_, gc_);
  XCloseDisplay(d_);
}

void Kreslic::vypln(int x, int y, int w, int h, uint32_t rgb) {
  // rgb is used directly as the pixel value, which gives 0xRRGGBB on the 24-bit default screen.
  // XSync returns only after the server has done the fill.
  XSetForeground(d_, gc_, rgb);
  XFillRectangle(d_, DefaultRootWindow(d_), gc_, x, y, unsigned(w), unsigned(h));
  XSync(d_, False);
}

// The thread starts in the initialiser list; koniec_ is declared before t_, so it is initialised
// before the thread reads it.
Pohyb::Pohyb()
    : t_([this] {
        Kreslic k;
        // Every 8 ms the band from y = 1000 to 1080 is cleared to black and a 60x60 yellow square
        // is drawn at x = (i*37) % 1800; for example, i = 50 gives x = 50.
        for (int i = 0; !koniec_; ++i) {
          k.vypln(0, 1000, 1920, 80, 0x000000);
          k.vypln((i * 37) % 1800, 1010, 60, 60, 0xffff00);
          std::this_thread::sleep_for(8ms);
        }
      }) {}

Pohyb::~Pohyb() {
  // Setting the flag then joining stops the drawing, and the thread's Kreslic closes its
  // connection before join returns.
  koniec_ = true;
  t_.join();
}

Zaznam zaznamy[2];

namespace {
// A null data pointer or a length of zero or less records empty data. The hook is copied under the
// lock and called after unlocking, so it may use kopia or pocet without deadlocking.
void zapis(Zaznam& z, const uint8_t* data, intptr_t len, int32_t kind, uint64_t ts) {
  Volanie v{kind, ts, {}, std::chrono::steady_clock::now()};
  if (data && len > 0) v.data.assign(data, data + len);
  std::function<void(const Volanie&)> hak;
  {
    std::lock_guard l(z.m);
    z.volania.push_back(v);
    hak = z.hak;
  }
  z.cv.notify_all();
  if (hak) hak(v);
}
}  // namespace

void vystup0(const uint8_t* data, intptr_t len, int32_t kind, uint64_t ts) { zapis(zaznamy[0], data, len, kind, ts); }
void vystup1(const uint8_t* data, intptr_t len, int32_t kind, uint64_t ts) { zapis(zaznamy[1], data, len, kind, ts); }

void Zaznam::vymaz() {
  std::lock_guard l(m);
  volania.clear();
  // Clearing also drops the hook, so a hook from one test never fires in the next.
  hak = nullptr;
}

std::vector<Volanie> Zaznam::kopia() {
  std::lock_guard l(m);
  return volania;
}

size_t Zaznam::pocet() {
  std::lock_guard l(m);
  return volania.size();
}

bool Zaznam::cakaj(const std::function<bool(const std::vector<Volanie>&)>& pred, std::chrono::milliseconds limit) {
  std::unique_lock l(m);
  // The predicate form copes with spurious wakeups and returns pred's last result, which is false
  // when the limit passes first.
  return cv.wait_for(l, limit, [&] { return pred(volania); });
}

std::optional<Obraz> dekoduj_samostatne(const std::vector<uint8_t>& au) {
  // Returns nullopt when no H.264 decoder is available, the decoder fails to open, no frame comes
  // out, or the frame is not YUV420P.
  const AVCodec* kodek = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!kodek) return std::nullopt;
  AVCodecContext* ctx = avcodec_alloc_context3(kodek);
  ctx->thread_count = 1;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* fr = av_frame_alloc();
  std::optional<Obraz> vysledok;
  // av_new_packet allocates the padded buffer that the decoder needs, and the access unit is
  // copied into it.
  if (avcodec_open2(ctx, kodek, nullptr) == 0 && av_new_packet(pkt, int(au.size())) == 0) {
    std::memcpy(pkt->data, au.data(), au.size());
    if (avcodec_send_packet(ctx, pkt) == 0) {
      // The null packet starts draining, so the single frame is returned without further input.
      avcodec_send_packet(ctx, nullptr);
      if (avcodec_receive_frame(ctx, fr) == 0 && fr->format == AV_PIX_FMT_YUV420P) {
        Obraz o;
        o.w = fr->width;
        o.h = fr->height;
        // Rows are copied without linesize padding; chroma planes are half size in each direction,
        // truncated for odd sizes.
        auto rovina = [&](int i, int w, int h, std::vector<uint8_t>& ciel) {
          for (int r = 0; r < h; ++r)
            ciel.insert(ciel.end(), fr->data[i] + r * fr->linesize[i], fr->data[i] + r * fr->linesize[i] + w);
        };
        rovina(0, o.w, o.h, o.y);
        rovina(1, o.w / 2, o.h / 2, o.u);
        rovina(2, o.w / 2, o.h / 2, o.v);
        vysledok = std::move(o);
      }
    }
  }
  av_frame_free(&fr);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return vysledok;
}

std::vector<int> nal_typy(const std::vector<uint8_t>& au) {
  std::vector<int> typy;
  // The unit must open with a 4-byte start code, otherwise the result is empty.
  if (au.size() < 5 || au[0] != 0 || au[1] != 0 || au[2] != 0 || au[3] != 1) return {};
  // For 00 00 00 01 65 .. 00 00 00 01 41 the result is {5, 1}: the type is the low five bits of
  // the byte after each 00 00 01.
  for (size_t i = 0; i + 3 < au.size(); ++i) {
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
      if (i == 0 || au[i - 1] != 0) return {};  // a 3-byte start code
      if (i + 3 < au.size()) typy.push_back(au[i + 3] & 0x1f);
      i += 2;
    }
  }
  return typy;
}

Yuv yuv_z_rgb(uint32_t rgb) {
  const double r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  // Adding 0.5 before the int conversion rounds; for example, white gives (235, 128, 128) and
  // black gives (16, 128, 128).
  return {int(16 + 0.257 * r + 0.504 * g + 0.098 * b + 0.5), int(128 - 0.148 * r - 0.291 * g + 0.439 * b + 0.5),
          int(128 + 0.439 * r - 0.368 * g - 0.071 * b + 0.5)};
}

bool farba_blizko(const Obraz& o, int x, int y, uint32_t rgb, int tol) {
  const Yuv c = yuv_z_rgb(rgb);
  // All three components must be within tol; U and V are read at the halved coordinates of the
  // 4:2:0 planes.
  return std::abs(o.Y(x, y) - c.y) <= tol && std::abs(o.U(x, y) - c.u) <= tol && std::abs(o.V(x, y) - c.v) <= tol;
}

}  // namespace tvt
