// Screen-video benchmark. Two modes:
//   tv_video_bench kresli                  draws moving content on $DISPLAY until ended
//   tv_video_bench nas fps edge [seconds] [zataz|bez] [1core]  runs only ours (for a profiler)
//   tv_video_bench meraj [seconds] [load] [rounds]
//                                          runs our capture + encode and ffmpeg's x11grab +
//                                          libx264 at the same settings, in turns, and prints
//                                          delivered frames per second beside CPU per frame,
//                                          then the medians over the rounds (default 3)
// load: "zataz" (default) runs every mode under the bench's own load, one busy
// loop pinned to every processor, started before and stopped after each run,
// the same for ours and the peer's; "bez" runs without it; "oboje" does both.
// spusti.sh starts Xvfb and the drawing, then measures. It reports; it asserts nothing.
// The drawing counts its screen updates in the file named by TV_BENCH_ZMENY, so
// each run also reports how often the screen changed: we send no frame for an
// unchanged screen, so that rate is the most we can deliver.
#include "tv_video.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The drawing's update counter, shared through a file; -1 without one.
int zmeny_subor(bool zapis) {
  const char* cesta = std::getenv("TV_BENCH_ZMENY");
  if (!cesta || !*cesta) return -1;
  return open(cesta, zapis ? (O_RDWR | O_CREAT | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC), 0600);
}

long zmeny_citaj() {
  static const int fd = zmeny_subor(false);
  long n = 0;
  if (fd < 0 || pread(fd, &n, sizeof n, 0) != ssize_t(sizeof n)) return -1;
  return n;
}

int kresli() {
  const int zmeny_fd = zmeny_subor(true);
  long zmien = 0;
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
    ++zmien;
    if (zmeny_fd >= 0 && pwrite(zmeny_fd, &zmien, sizeof zmien, 0) < 0) std::perror("kresli: counter");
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

// The processors the bench was started on; pinning to one core and back uses it.
cpu_set_t vsetky_procesory() {
  static const cpu_set_t s = [] {
    cpu_set_t m;
    CPU_ZERO(&m);
    sched_getaffinity(0, sizeof m, &m);
    return m;
  }();
  return s;
}

// One busy loop per processor the bench was started on, each pinned to its
// processor. Each is this program started afresh ("slucka"), not a fork of it:
// a forked child would share the bench's memory copy-on-write, and every first
// write of ours to a shared page would cost a copy the peer never pays.
class Zataz {
 public:
  explicit Zataz(bool zapnuta) {
    if (!zapnuta) return;
    const cpu_set_t s = vsetky_procesory();
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &s)) continue;
      std::string cislo = std::to_string(cpu);
      char program[] = "/proc/self/exe", prikaz[] = "slucka";
      char* argv[] = {program, prikaz, cislo.data(), nullptr};
      pid_t pid = -1;
      if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0) deti_.push_back(pid);
    }
  }
  ~Zataz() {
    for (pid_t p : deti_) kill(p, SIGKILL);
    for (pid_t p : deti_) waitpid(p, nullptr, 0);
  }

 private:
  std::vector<pid_t> deti_;
};

// The busy loop of one processor; ends with the bench.
int slucka(int cpu) {
  const pid_t rodic = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != rodic) return 0;
  cpu_set_t jedno;
  CPU_ZERO(&jedno);
  CPU_SET(cpu, &jedno);
  sched_setaffinity(0, sizeof jedno, &jedno);
  volatile unsigned long n = 0;
  for (;;) n = n + 1;
}

struct Vysledok {
  long ramcov = 0;
  double cpu = 0;
  double sekund = 0;  // wall time of the run
  long bajtov = 0;
  double tempo = 0;   // frames per second while frames flowed
  double obrazovka = -1;  // screen updates per second during the run; -1 unknown
};

// Screen updates per second between two readings of the drawing's counter.
double zmeny_za_sekundu(long pred, long po, std::chrono::steady_clock::time_point t0,
                        std::chrono::steady_clock::time_point t1) {
  if (pred < 0 || po < 0) return -1;
  return double(po - pred) / std::chrono::duration<double>(t1 - t0).count();
}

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

// All processors, or the first one, for every thread of this process (the
// video queue's thread outlives a run, and the threads it starts inherit its
// processors) and for the children started afterwards.
void jadra(bool jedno) {
  cpu_set_t s = vsetky_procesory();
  if (jedno) {
    int prvy = 0;
    while (prvy < CPU_SETSIZE - 1 && !CPU_ISSET(prvy, &s)) ++prvy;
    CPU_ZERO(&s);
    CPU_SET(prvy, &s);
  }
  std::error_code ec;
  for (const auto& vlakno : std::filesystem::directory_iterator("/proc/self/task", ec))
    sched_setaffinity(pid_t(std::atoi(vlakno.path().filename().c_str())), sizeof s, &s);
}

Vysledok nas(int fps, int hrana, int bitrate, double sekundy, bool zataz) {
  nase_ramce = 0;
  nase_bajty = 0;
  Zataz z(zataz);
  rusage pred{}, po{};
  getrusage(RUSAGE_SELF, &pred);
  const long zmeny_pred = zmeny_citaj();
  const auto t0 = std::chrono::steady_clock::now();
  tv_video_start(hrana, fps, bitrate, false, 0, vystup);
  std::this_thread::sleep_for(std::chrono::duration<double>(sekundy));
  tv_video_stop();
  const auto t1 = std::chrono::steady_clock::now();
  const long zmeny_po = zmeny_citaj();
  getrusage(RUSAGE_SELF, &po);
  Vysledok v{nase_ramce.load(), cpu_s(po) - cpu_s(pred), std::chrono::duration<double>(t1 - t0).count(),
             nase_bajty.load(), 0, zmeny_za_sekundu(zmeny_pred, zmeny_po, t0, t1)};
  // From the first frame's time stamp to the last one's: leaves out the setup.
  if (v.ramcov > 1) v.tempo = double(v.ramcov - 1) / (double(posledny_ts - prvy_ts) / 1e6);
  return v;
}

Vysledok peer(int fps, int sw, int sh, int w, int h, int bitrate, double sekundy, const std::string& priecinok,
              bool zataz) {
  const char* displej = std::getenv("DISPLAY");
  const std::string progres = priecinok + "/progress.txt";
  const std::string vystup_subor = priecinok + "/peer.h264";
  // The same stream as ours: 4:2:0 baseline, a key frame at least every 2 x fps
  // frames, the average rate capped over half a second. Every grabbed frame is
  // encoded once (no frames duplicated to fill a constant rate), so frames
  // over the duration is the rate it delivered.
  const std::string kbps = std::to_string(bitrate / 1000) + "k", pol = std::to_string(bitrate / 2000) + "k";
  std::vector<std::string> arg = {"/usr/bin/ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                  "-f", "x11grab", "-draw_mouse", "1", "-framerate", std::to_string(fps),
                                  "-video_size", std::to_string(sw) + "x" + std::to_string(sh), "-i", displej ? displej : "",
                                  "-vf", "scale=" + std::to_string(w) + ":" + std::to_string(h), "-pix_fmt", "yuv420p",
                                  "-fps_mode", "passthrough", "-enc_time_base", "-1",
                                  "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency",
                                  "-profile:v", "baseline", "-g", std::to_string(2 * fps),
                                  "-b:v", kbps, "-maxrate", kbps, "-bufsize", pol, "-t", std::to_string(int(sekundy)),
                                  "-progress", progres, "-f", "h264", vystup_subor};
  Zataz z(zataz);
  std::vector<char*> argv;
  for (auto& a : arg) argv.push_back(a.data());
  argv.push_back(nullptr);
  const long zmeny_pred = zmeny_citaj();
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
  v.obrazovka = zmeny_za_sekundu(zmeny_pred, zmeny_citaj(), t0, t1);
  v.cpu = cpu_s(r);
  v.sekund = std::chrono::duration<double>(t1 - t0).count();
  std::ifstream f(progres);
  long dup = 0;
  for (std::string riadok; std::getline(f, riadok);) {
    if (riadok.rfind("frame=", 0) == 0) v.ramcov = std::atol(riadok.c_str() + 6);
    if (riadok.rfind("dup_frames=", 0) == 0) dup = std::atol(riadok.c_str() + 11);
  }
  if (dup > 0) std::fprintf(stderr, "peer: %ld duplicated frames left out\n", dup);
  v.ramcov -= dup;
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

void riadok(const char* rezim, const char* zataz, const char* kto, int fps, double sekundy, const Vysledok& v) {
  std::printf("%-9s %-5s %-5s %5d %7ld %7.2f %8.1f %8.1f %8.2f %9.3f %9.0f\n", rezim, zataz, kto, fps, v.ramcov,
              v.sekund, v.obrazovka, v.tempo, v.cpu,
              v.ramcov ? v.cpu * 1000 / double(v.ramcov) : 0.0, v.ramcov ? double(v.bajtov) * 8 / sekundy / 1000 : 0.0);
}

struct Rezim {
  const char* nazov;
  int fps;
  bool jedno_jadro;  // this process and ffmpeg on one processor, at the screen's own size
};

int meraj(double sekundy, const std::string& zataz, int kol) {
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
  const int natW = sw / 2 * 2, natH = sh / 2 * 2, natHrana = std::max(sw, sh);
  std::vector<bool> zatazenia;
  if (zataz != "zataz") zatazenia.push_back(false);
  if (zataz != "bez") zatazenia.push_back(true);

  std::printf("modes: same = 30 fps; highest = 60 fps (our maximum); 1core = 60 fps at the screen's size, this "
              "process and ffmpeg pinned to one processor\n");
  const cpu_set_t vsetky = vsetky_procesory();
  std::printf("load: %s; %d processors\n",
              zataz == "bez"     ? "none"
              : zataz == "zataz" ? "one busy loop pinned to every processor, during each run"
                                 : "none, then one busy loop pinned to every processor, during each run",
              CPU_COUNT(&vsetky));
  std::printf("screen %dx%d, encoded %dx%d (1core: %dx%d), %d bit/s, x264 ultrafast/zerolatency baseline, "
              "key frame every 2 x fps, %.0f s per run\n",
              sw, sh, w, h, natW, natH, bitrate, sekundy);
  std::printf("%-9s %-5s %-5s %5s %7s %7s %8s %8s %8s %9s %9s\n", "mode", "load", "who", "fps", "frames", "wall s",
              "screen/s", "frames/s", "CPU s", "CPU ms/fr", "kbit/s");
  const Rezim rezimy[] = {{"same", 30, false}, {"highest", 60, false}, {"1core", 60, true}};
  struct Par {
    std::string nazov;
    std::vector<Vysledok> nas, peer;
  };
  std::vector<Par> pary;
  for (bool z : zatazenia)
    for (const auto& r : rezimy) {
      Par par{std::string(r.nazov) + (z ? "/load" : ""), {}, {}};
      const int rw = r.jedno_jadro ? natW : w, rh = r.jedno_jadro ? natH : h;
      jadra(r.jedno_jadro);
      // Rounds alternate who goes first, so a change in the machine's other
      // work falls on both sides alike.
      for (int k = 0; k < kol; ++k)
        for (int krok = 0; krok < 2; ++krok) {
          if ((krok == 0) == (k % 2 == 0)) {
            par.nas.push_back(nas(r.fps, r.jedno_jadro ? natHrana : hrana, bitrate, sekundy, z));
            riadok(r.nazov, z ? "yes" : "no", "ours", r.fps, sekundy, par.nas.back());
          } else {
            par.peer.push_back(peer(r.fps, sw, sh, rw, rh, bitrate, sekundy, priecinok, z));
            riadok(r.nazov, z ? "yes" : "no", "peer", r.fps, sekundy, par.peer.back());
          }
        }
      jadra(false);
      pary.push_back(std::move(par));
    }
  rmdir(priecinok);
  auto median = [](std::vector<double> x) {
    if (x.empty()) return 0.0;
    std::sort(x.begin(), x.end());
    return x.size() % 2 ? x[x.size() / 2] : (x[x.size() / 2 - 1] + x[x.size() / 2]) / 2;
  };
  auto tempo = [&](const std::vector<Vysledok>& v) {
    std::vector<double> x;
    for (const auto& r : v) x.push_back(r.tempo);
    return median(x);
  };
  auto na_ramec = [&](const std::vector<Vysledok>& v) {
    std::vector<double> x;
    for (const auto& r : v)
      if (r.ramcov) x.push_back(r.cpu * 1000 / double(r.ramcov));
    return median(x);
  };
  std::printf("\nmedians of %d round(s)\n%-13s %9s %9s %13s %13s %10s\n", kol, "mode", "fps ours", "fps peer",
              "CPU ms/fr ours", "CPU ms/fr peer", "ours/peer");
  for (const auto& p : pary) {
    const double n = na_ramec(p.nas), q = na_ramec(p.peer);
    std::printf("%-13s %9.1f %9.1f %13.2f %13.2f %10.2f\n", p.nazov.c_str(), tempo(p.nas), tempo(p.peer), n, q,
                q > 0 ? n / q : 0.0);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vsetky_procesory();
  const std::string rezim = argc > 1 ? argv[1] : "";
  if (rezim == "kresli") return kresli();
  if (rezim == "slucka" && argc > 2) return slucka(std::atoi(argv[2]));
  if (rezim == "nas" && argc > 3) {
    const double sekundy = argc > 4 ? std::atof(argv[4]) : 10.0;
    const int fps = std::atoi(argv[2]);
    const bool zataz = argc > 5 && std::string(argv[5]) == "zataz";
    jadra(argc > 6 && std::string(argv[6]) == "1core");
    riadok("nas", zataz ? "yes" : "no", "ours", fps, sekundy, nas(fps, std::atoi(argv[3]), 1'500'000, sekundy, zataz));
    return 0;
  }
  if (rezim == "meraj") {
    const std::string zataz = argc > 3 ? argv[3] : "zataz";
    if (zataz != "zataz" && zataz != "bez" && zataz != "oboje") {
      std::fprintf(stderr, "load must be zataz, bez or oboje\n");
      return 2;
    }
    return meraj(argc > 2 ? std::atof(argv[2]) : 10.0, zataz, argc > 4 ? std::max(1, std::atoi(argv[4])) : 3);
  }
  std::fprintf(stderr, "usage: %s kresli | nas fps edge [seconds] | meraj [seconds] [zataz|bez|oboje] [rounds]\n", argv[0]);
  return 2;
}
