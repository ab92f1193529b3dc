// Screen-video benchmark. Two modes:
//   tv_video_bench kresli            draws moving content on $DISPLAY until ended
//   tv_video_bench meraj [seconds]   runs our capture + encode, then ffmpeg's
//                                    x11grab + libx264 at the same settings, and
//                                    prints frames, CPU per frame and the ratio
// spusti.sh starts Xvfb and the drawing, then measures. It reports; it asserts nothing.
#include "tv_video.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <sched.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int kresli() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "kresli: no X display\n");
    return 1;
  }
  // SIGTERM is taken synchronously between frames, so it never interrupts a
  // call into Xlib.
  sigset_t koniec_signal;
  sigemptyset(&koniec_signal);
  sigaddset(&koniec_signal, SIGTERM);
  sigprocmask(SIG_BLOCK, &koniec_signal, nullptr);
  const timespec hned{0, 0};
  const Window koren = DefaultRootWindow(d);
  const int W = DisplayWidth(d, DefaultScreen(d)), H = DisplayHeight(d, DefaultScreen(d));
  GC gc = XCreateGC(d, koren, 0, nullptr);
  std::mt19937 rnd(7);
  auto farba = [&] { return uint32_t(rnd() & 0xffffff); };
  // Static desktop: coloured panels with "text" lines.
  for (int i = 0; i < 60; ++i) {
    XSetForeground(d, gc, farba());
    XFillRectangle(d, koren, gc, int(rnd() % unsigned(W)), int(rnd() % unsigned(H)), 50 + rnd() % 400, 30 + rnd() % 300);
  }
  // A wide strip scrolled across the middle third: a page of text-like marks.
  const int pw = 2 * W, ph = H / 2;
  Pixmap pix = XCreatePixmap(d, koren, unsigned(pw), unsigned(ph), unsigned(DefaultDepth(d, DefaultScreen(d))));
  XSetForeground(d, gc, 0xf4f4f4);
  XFillRectangle(d, pix, gc, 0, 0, unsigned(pw), unsigned(ph));
  for (int y = 8; y < ph - 12; y += 18)
    for (int x = 8; x < pw - 60;) {
      const int slovo = 8 + int(rnd() % 60);
      XSetForeground(d, gc, (rnd() % 9 == 0) ? farba() : 0x202020);
      XFillRectangle(d, pix, gc, x, y, unsigned(slovo), 10);
      x += slovo + 6;
    }
  for (int i = 0; i < 40; ++i) {
    XSetForeground(d, gc, farba());
    XFillRectangle(d, pix, gc, int(rnd() % unsigned(pw)), int(rnd() % unsigned(ph)), 40 + rnd() % 200, 40 + rnd() % 160);
  }
  int posun = 0, bx = 0, by = 0, dx = 9, dy = 7;
  while (sigtimedwait(&koniec_signal, nullptr, &hned) != SIGTERM) {
    XCopyArea(d, pix, koren, gc, posun % W, 0, unsigned(W), unsigned(ph), 0, H / 4);
    XSetForeground(d, gc, 0x000000);
    XFillRectangle(d, koren, gc, bx, by, 120, 120);
    bx += dx;
    by += dy;
    if (bx < 0 || bx > W - 120) dx = -dx, bx += 2 * dx;
    if (by < 0 || by > H / 4 - 120) dy = -dy, by += 2 * dy;
    XSetForeground(d, gc, 0xe03030);
    XFillRectangle(d, koren, gc, bx, by, 120, 120);
    XSync(d, False);
    posun += 7;
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  XFreePixmap(d, pix);
  XFreeGC(d, gc);
  XCloseDisplay(d);
  return 0;
}

double cpu_s(const rusage& r) {
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

struct Vysledok {
  long ramcov = 0;
  double cpu = 0;
  double sekund = 0;  // wall time of the run
  long bajtov = 0;
  double tempo = 0;   // frames per second while frames flowed
};

std::atomic<long> nase_ramce{0}, nase_bajty{0};
std::atomic<uint64_t> prvy_ts{0}, posledny_ts{0};

void vystup(const uint8_t*, intptr_t len, int32_t kind, uint64_t ts) {
  if (kind == 1 || kind == 2) {
    if (nase_ramce++ == 0) prvy_ts = ts;
    posledny_ts = ts;
    nase_bajty += long(len);
  } else if (kind == 4) {
    std::fprintf(stderr, "ours: error reported\n");
  }
}

// All cores, or one core for this process and its children.
void jadra(bool jedno) {
  cpu_set_t s;
  CPU_ZERO(&s);
  if (jedno) {
    CPU_SET(0, &s);
  } else {
    for (int i = 0; i < CPU_SETSIZE; ++i) CPU_SET(i, &s);
  }
  sched_setaffinity(0, sizeof s, &s);
}

Vysledok nas(int fps, int hrana, int bitrate, double sekundy) {
  nase_ramce = 0;
  nase_bajty = 0;
  rusage pred{}, po{};
  getrusage(RUSAGE_SELF, &pred);
  const auto t0 = std::chrono::steady_clock::now();
  tv_video_start(hrana, fps, bitrate, false, 0, vystup);
  std::this_thread::sleep_for(std::chrono::duration<double>(sekundy));
  tv_video_stop();
  const auto t1 = std::chrono::steady_clock::now();
  getrusage(RUSAGE_SELF, &po);
  Vysledok v{nase_ramce.load(), cpu_s(po) - cpu_s(pred), std::chrono::duration<double>(t1 - t0).count(),
             nase_bajty.load(), 0};
  // From the first frame's time stamp to the last one's: leaves out the setup.
  if (v.ramcov > 1) v.tempo = double(v.ramcov - 1) / (double(posledny_ts - prvy_ts) / 1e6);
  return v;
}

Vysledok peer(int fps, int sw, int sh, int w, int h, int bitrate, double sekundy, const std::string& priecinok) {
  const char* displej = std::getenv("DISPLAY");
  const std::string progres = priecinok + "/progress.txt";
  const std::string vystup_subor = priecinok + "/peer.h264";
  std::vector<std::string> arg = {"/usr/bin/ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                  "-f", "x11grab", "-draw_mouse", "1", "-framerate", std::to_string(fps),
                                  "-video_size", std::to_string(sw) + "x" + std::to_string(sh), "-i", displej ? displej : "",
                                  "-vf", "scale=" + std::to_string(w) + ":" + std::to_string(h),
                                  "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency",
                                  "-b:v", std::to_string(bitrate), "-t", std::to_string(int(sekundy)),
                                  "-progress", progres, "-f", "h264", vystup_subor};
  std::vector<char*> argv;
  for (auto& a : arg) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int stav = 0;
  rusage r{};
  wait4(pid, &stav, 0, &r);
  const auto t1 = std::chrono::steady_clock::now();
  Vysledok v;
  v.cpu = cpu_s(r);
  v.sekund = std::chrono::duration<double>(t1 - t0).count();
  std::ifstream f(progres);
  for (std::string riadok; std::getline(f, riadok);)
    if (riadok.rfind("frame=", 0) == 0) v.ramcov = std::atol(riadok.c_str() + 6);
  std::ifstream o(vystup_subor, std::ios::binary | std::ios::ate);
  if (o) v.bajtov = long(o.tellg());
  // ffmpeg stops after the given output duration; its timestamps follow the
  // grab clock, so frames over that duration is the rate it delivered.
  v.tempo = double(v.ramcov) / sekundy;
  if (!WIFEXITED(stav) || WEXITSTATUS(stav) != 0) std::fprintf(stderr, "peer: ffmpeg ended with status %d\n", stav);
  std::remove(progres.c_str());
  std::remove(vystup_subor.c_str());
  return v;
}

void riadok(const char* rezim, const char* kto, int fps, double sekundy, const Vysledok& v) {
  std::printf("%-9s %-5s %5d %7ld %7.2f %8.1f %8.2f %9.3f %9.0f\n", rezim, kto, fps, v.ramcov, v.sekund, v.tempo, v.cpu,
              v.ramcov ? v.cpu * 1000 / double(v.ramcov) : 0.0, v.ramcov ? double(v.bajtov) * 8 / sekundy / 1000 : 0.0);
}

int meraj(double sekundy) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "meraj: no X display\n");
    return 1;
  }
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  XCloseDisplay(d);
  char sablona[] = "/tmp/tv-video-bench-XXXXXX";
  const char* priecinok = mkdtemp(sablona);
  if (!priecinok) return 1;
  const int hrana = 1280, bitrate = 1'500'000;
  const int w = sw >= sh ? hrana : sw * hrana / sh / 2 * 2, h = sw >= sh ? sh * hrana / sw / 2 * 2 : hrana;

  std::printf("modes: same = 30 fps on all cores; highest = 60 fps (our maximum) on all cores; "
              "1core = 60 fps at the screen's size, this process and ffmpeg pinned to one core\n");
  std::printf("screen %dx%d, encoded %dx%d, %d bit/s, x264 ultrafast/zerolatency, %.0f s per run\n", sw, sh, w, h,
              bitrate, sekundy);
  std::printf("%-9s %-5s %5s %7s %7s %8s %8s %9s %9s\n", "mode", "who", "fps", "frames", "wall s", "frames/s", "CPU s",
              "CPU ms/fr",
              "kbit/s");
  const Vysledok n30 = nas(30, hrana, bitrate, sekundy);
  riadok("same", "ours", 30, sekundy, n30);
  const Vysledok p30 = peer(30, sw, sh, w, h, bitrate, sekundy, priecinok);
  riadok("same", "peer", 30, sekundy, p30);
  const Vysledok n60 = nas(60, hrana, bitrate, sekundy);
  riadok("highest", "ours", 60, sekundy, n60);
  const Vysledok p60 = peer(60, sw, sh, w, h, bitrate, sekundy, priecinok);
  riadok("highest", "peer", 60, sekundy, p60);
  // The same on one core, at the screen's own size: where the rate gives out.
  const int natW = sw / 2 * 2, natH = sh / 2 * 2, natHrana = std::max(sw, sh);
  jadra(true);
  const Vysledok n1 = nas(60, natHrana, bitrate, sekundy);
  riadok("1core", "ours", 60, sekundy, n1);
  const Vysledok p1 = peer(60, sw, sh, natW, natH, bitrate, sekundy, priecinok);
  riadok("1core", "peer", 60, sekundy, p1);
  jadra(false);
  rmdir(priecinok);
  auto na_ramec = [](const Vysledok& v) { return v.ramcov ? v.cpu / double(v.ramcov) : 0.0; };
  std::printf("CPU per frame ours/peer at 30 fps: %.2f\n", na_ramec(p30) > 0 ? na_ramec(n30) / na_ramec(p30) : 0.0);
  std::printf("highest frame rate (60 asked, our interface's maximum): ours %.1f, peer %.1f; "
              "on one core at %dx%d: ours %.1f, peer %.1f\n",
              n60.tempo, p60.tempo, natW, natH, n1.tempo, p1.tempo);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string rezim = argc > 1 ? argv[1] : "";
  if (rezim == "kresli") return kresli();
  if (rezim == "meraj") return meraj(argc > 2 ? std::atof(argv[2]) : 10.0);
  std::fprintf(stderr, "usage: %s kresli | meraj [seconds]\n", argv[0]);
  return 2;
}
