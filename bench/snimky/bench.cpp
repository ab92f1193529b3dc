// Snapshot benchmark: our grab + scale + JPEG against ffmpeg's x11grab +
// scale + mjpeg, both at 30 pictures a second brought down to an edge of
// 1280, in one run, one after the other on the same moving screen.
//   tv_snimky_bench [seconds] [ffmpeg -q:v]
// Prints CPU time per picture (user + system of the process doing the work)
// and the mean picture size of each, then the ratio ours / peer's. The
// peer's quality scale differs from the JPEG quality; its -q:v is given so
// that the picture sizes come out alike, which the printout shows.
// spusti.sh starts Xvfb and the moving content. It reports; it asserts nothing.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platforma/obrazovky.hpp"
#include "plocha/displeje.hpp"
#include "plocha/snimky.hpp"

extern char** environ;

namespace {

double cpu_s(const rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

struct Vysledok {
  int obrazkov = 0;
  double cpu_ms_na_obrazok = 0;
  double kb_na_obrazok = 0;
};

Vysledok nas(int obrazkov) {
  plocha::snimanie_platforma_nastav(plocha::snimanie_x11());
  rusage pred{}, po{};
  getrusage(RUSAGE_SELF, &pred);
  const auto start = std::chrono::steady_clock::now();
  const auto krok = std::chrono::microseconds(1'000'000 / 30);
  double bajtov = 0;
  Vysledok v;
  for (int i = 0; i < obrazkov; ++i) {
    std::this_thread::sleep_until(start + i * krok);
    const auto s = plocha::snimka_urob(60, 1280);
    if (!plocha::snimka_ok(s)) {
      std::fprintf(stderr, "ours: %s\n", std::get<1>(s).c_str());
      continue;
    }
    bajtov += static_cast<double>(std::get<0>(s).size());
    ++v.obrazkov;
  }
  getrusage(RUSAGE_SELF, &po);
  if (v.obrazkov > 0) {
    v.cpu_ms_na_obrazok = (cpu_s(po) - cpu_s(pred)) * 1000 / v.obrazkov;
    v.kb_na_obrazok = bajtov / 1024 / v.obrazkov;
  }
  return v;
}

Vysledok peer(int obrazkov, int sirka, int vyska, const std::string& q) {
  const char* displej = std::getenv("DISPLAY");
  char subor[] = "/tmp/tv-snimky-bench-XXXXXX";
  const int fd = mkstemp(subor);
  if (fd >= 0) close(fd);
  const std::vector<std::string> arg = {"/usr/bin/ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                        "-f", "x11grab", "-framerate", "30", "-video_size",
                                        std::to_string(sirka) + "x" + std::to_string(vyska), "-i",
                                        displej ? displej : ":0", "-vf", "scale=1280:-2", "-c:v", "mjpeg",
                                        "-q:v", q, "-frames:v", std::to_string(obrazkov), "-f", "mjpeg", subor};
  std::vector<char*> argv;
  for (const auto& a : arg) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  Vysledok v;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("peer: ffmpeg");
    return v;
  }
  int stav = 0;
  rusage r{};
  wait4(pid, &stav, 0, &r);
  if (!WIFEXITED(stav) || WEXITSTATUS(stav) != 0) std::fprintf(stderr, "peer: ffmpeg ended with status %d\n", stav);
  struct stat st{};
  const bool ok = ::stat(subor, &st) == 0;
  ::unlink(subor);
  v.obrazkov = obrazkov;
  v.cpu_ms_na_obrazok = cpu_s(r) * 1000 / obrazkov;
  v.kb_na_obrazok = ok ? static_cast<double>(st.st_size) / 1024 / obrazkov : 0;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const double sekundy = argc > 1 ? std::atof(argv[1]) : 10;
  const std::string q = argc > 2 ? argv[2] : "6";
  const int obrazkov = std::max(1, static_cast<int>(sekundy * 30));
  plocha::obrazovky_platforma_nastav(platforma::obrazovky_x11());
  const auto d = plocha::obrazovka_zvolena();
  std::printf("screen %gx%g, %d pictures at 30/s, edge 1280\n", d.w, d.h, obrazkov);
  const auto a = nas(obrazkov);
  std::printf("ours  (XShm + libyuv + TurboJPEG q60): %6.2f ms CPU/picture, %6.1f KiB/picture, %d pictures\n",
              a.cpu_ms_na_obrazok, a.kb_na_obrazok, a.obrazkov);
  const auto b = peer(obrazkov, static_cast<int>(d.w), static_cast<int>(d.h), q);
  std::printf("peer  (ffmpeg x11grab + scale + mjpeg -q:v %s): %6.2f ms CPU/picture, %6.1f KiB/picture\n", q.c_str(),
              b.cpu_ms_na_obrazok, b.kb_na_obrazok);
  if (b.cpu_ms_na_obrazok > 0)
    std::printf("ours / peer CPU per picture: %.2f (goal <= 0.70)\n", a.cpu_ms_na_obrazok / b.cpu_ms_na_obrazok);
  return 0;
}
