// Video sessions end to end: capture from a private Xvfb, encode, shape, and
// decode what the callback received.
// gtest before Xlib: Xlib defines macros such as None and Bool.
#include <gtest/gtest.h>

#include "pomocky.hpp"
#include "tv_video.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <regex>
#include <thread>

using namespace tvt;

namespace {

constexpr uint32_t kCierna = 0x000000, kCervena = 0xff0000, kModra = 0x0000ff, kZelena = 0x00ff00;

std::vector<Volanie> ramce(const std::vector<Volanie>& v) {
  std::vector<Volanie> r;
  for (const auto& x : v)
    if (x.kind == 1 || x.kind == 2) r.push_back(x);
  return r;
}

size_t pocet_ramcov(const std::vector<Volanie>& v) { return ramce(v).size(); }

class Relacia : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Xvfb::je_k_dispozicii()) GTEST_SKIP() << "Xvfb is not installed (/usr/bin/Xvfb); X tests skipped";
    zaznamy[0].vymaz();
    zaznamy[1].vymaz();
    x_.emplace(argumenty_());
    k_.emplace();
    k_->vypln(0, 0, 1920, 1080, kCierna);
  }
  void TearDown() override {
    tv_video_stop();
    zaznamy[0].vymaz();
    zaznamy[1].vymaz();
  }
  virtual std::vector<std::string> argumenty_() { return {}; }

  std::optional<Xvfb> x_;
  std::optional<Kreslic> k_;
};

}  // namespace

TEST_F(Relacia, PrveVolaniaSuInfoAKlucovySnimokObrazovky) {
  k_->vypln(1200, 300, 400, 400, kCervena);
  k_->vypln(100, 700, 300, 200, kModra);
  tv_video_start(1280, 30, 1'500'000, false, 0, vystup0);
  ASSERT_TRUE(zaznamy[0].cakaj([](auto& v) { return v.size() >= 2; }));
  tv_video_stop();
  const auto v = zaznamy[0].kopia();

  EXPECT_EQ(v[0].kind, 3);
  EXPECT_EQ(v[0].ts, 0u);
  EXPECT_TRUE(std::regex_match(v[0].text(), std::regex(R"(\{"kodek":"avc1\.42C0[0-9A-F]{2}","w":1280,"h":720\})")))
      << v[0].text();

  ASSERT_EQ(v[1].kind, 2);
  const auto typy = nal_typy(v[1].data);
  ASSERT_GE(typy.size(), 3u);
  EXPECT_EQ(typy[0], 7);
  EXPECT_EQ(typy[1], 8);
  EXPECT_NE(std::find(typy.begin(), typy.end(), 5), typy.end());
  const auto o = dekoduj_samostatne(v[1].data);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->w, 1280);
  EXPECT_EQ(o->h, 720);
  // 1920 -> 1280 is a scale of 2/3.
  EXPECT_TRUE(farba_blizko(*o, 933, 333, kCervena)) << o->Y(933, 333) << " " << o->U(933, 333) << " " << o->V(933, 333);
  EXPECT_TRUE(farba_blizko(*o, 166, 533, kModra));
  EXPECT_TRUE(farba_blizko(*o, 640, 100, kCierna));
}

TEST_F(Relacia, KlucoveSnimkySaDekodujuSamostatneAZiadostPlatiHnedNasledujuci) {
  Pohyb pohyb;
  std::atomic<int> ramcov{0}, delt{0}, ziadost_po{-1};
  zaznamy[0].hak = [&](const Volanie& v) {
    if (v.kind != 1 && v.kind != 2) return;
    const int n = ++ramcov;
    // Asked from inside the callback, as the session's video path does.
    if (v.kind == 1 && ++delt == 10) {
      ziadost_po = n;
      tv_video_klucovy();
    }
  };
  tv_video_start(1280, 30, 1'500'000, false, 0, vystup0);
  ASSERT_TRUE(zaznamy[0].cakaj([](auto& v) { return pocet_ramcov(v) >= 40; }, 60s));
  tv_video_stop();
  const auto v = zaznamy[0].kopia();
  const auto r = ramce(v);

  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](auto& x) { return x.kind == 3; }), 1);
  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](auto& x) { return x.kind == 4; }), 0);
  ASSERT_GT(ziadost_po.load(), 0);
  EXPECT_EQ(r[size_t(ziadost_po.load())].kind, 2) << "the frame after the request is a key frame";
  for (size_t i = 1; i < r.size(); ++i) EXPECT_GT(r[i].ts, r[i - 1].ts);
  int klucovych = 0;
  for (const auto& f : r) {
    const auto typy = nal_typy(f.data);
    ASSERT_FALSE(typy.empty()) << "every unit after a 4-byte start code";
    const bool ma_sady = typy[0] == 7 && typy.size() > 1 && typy[1] == 8;
    if (f.kind == 2) {
      ++klucovych;
      EXPECT_TRUE(ma_sady);
      const auto o = dekoduj_samostatne(f.data);
      ASSERT_TRUE(o.has_value()) << "a key frame decodes on its own";
      EXPECT_EQ(o->w, 1280);
      EXPECT_EQ(o->h, 720);
    } else {
      EXPECT_EQ(std::count_if(typy.begin(), typy.end(), [](int t) { return t == 7 || t == 8 || t == 5; }), 0);
    }
  }
  EXPECT_GE(klucovych, 2);
}

TEST_F(Relacia, TichaObrazovkaDavaLenUdrziavacieKlucoveSnimky) {
  tv_video_start(1280, 30, 1'500'000, false, 0, vystup0);
  // Watched from the first frame on, so a slow start on a busy machine does not count.
  ASSERT_TRUE(zaznamy[0].cakaj([](auto& v) { return pocet_ramcov(v) >= 1; }));
  std::this_thread::sleep_for(8s);
  tv_video_stop();
  const auto v = zaznamy[0].kopia();
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ(v[0].kind, 3);
  const auto r = ramce(v);
  for (const auto& f : r) EXPECT_EQ(f.kind, 2) << "a still screen gives no delta frames";
  // Keep-alive frames come 2 to 3 s apart on an idle machine, never under 2 s:
  // in 8 s at least two, at most four.
  ASSERT_GE(r.size(), 3u);
  EXPECT_LE(r.size(), 5u);
  for (size_t i = 1; i < r.size(); ++i) {
    const double medzera = double(r[i].ts - r[i - 1].ts) / 1e6;
    EXPECT_GE(medzera, 1.95);
    EXPECT_LE(medzera, 4.5);
    EXPECT_TRUE(dekoduj_samostatne(r[i].data).has_value());
  }
}

TEST_F(Relacia, ZiadostNaTichejObrazovkeDaKlucovySnimokHned) {
  // Asked from inside the callback of each of the first key frames, as the
  // session's video path does; nothing changes on the screen meanwhile.
  std::atomic<int> ziadosti{0};
  zaznamy[0].hak = [&](const Volanie& v) {
    if (v.kind == 2 && ziadosti++ < 5) tv_video_klucovy();
  };
  tv_video_start(960, 30, 1'000'000, false, 0, vystup0);
  ASSERT_TRUE(zaznamy[0].cakaj([](auto& v) { return pocet_ramcov(v) >= 6; }, 60s));
  tv_video_stop();
  const auto r = ramce(zaznamy[0].kopia());
  // Without the request only the keep-alive makes frames here, never less than
  // 2 s apart. A request answered at once gives a much shorter gap; on a busy
  // machine one answer may come late, so the shortest gap is what counts.
  uint64_t najkratsia = UINT64_MAX;
  for (size_t i = 1; i < 6; ++i) {
    EXPECT_EQ(r[i].kind, 2) << "frame " << i;
    najkratsia = std::min(najkratsia, r[i].ts - r[i - 1].ts);
  }
  EXPECT_LT(najkratsia, 1'000'000u) << "the last image is encoded again at once";
  const auto o = dekoduj_samostatne(r[1].data);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->w, 960);
  EXPECT_EQ(o->h, 540);
}

TEST_F(Relacia, PoZastaveniNicNeprideANovyStartNahradiStary) {
  Pohyb pohyb;
  tv_video_start(640, 60, 800'000, false, 0, vystup0);
  ASSERT_TRUE(zaznamy[0].cakaj([](auto& v) { return pocet_ramcov(v) >= 10; }));
  tv_video_start(800, 60, 800'000, false, 0, vystup1);
  const size_t stary = zaznamy[0].pocet();
  ASSERT_TRUE(zaznamy[1].cakaj([](auto& v) { return pocet_ramcov(v) >= 10; }));
  tv_video_stop();
  const size_t novy = zaznamy[1].pocet();
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(zaznamy[0].pocet(), stary);
  EXPECT_EQ(zaznamy[1].pocet(), novy);
  const auto v = zaznamy[1].kopia();
  EXPECT_EQ(v[0].kind, 3);
  EXPECT_NE(v[0].text().find("\"w\":800,\"h\":450"), std::string::npos) << v[0].text();
  EXPECT_EQ(v[1].kind, 2);

  // Without a session both do nothing.
  tv_video_stop();
  tv_video_klucovy();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(zaznamy[1].pocet(), novy);
}

TEST_F(Relacia, UkazovatelJeVObrazeAJehoPohybJeZmena) {
  Display* d = k_->d();
  k_->vypln(0, 0, 1920, 1080, 0x808080);
  XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, 600, 600);
  XSync(d, False);
  tv_video_start(1280, 30, 1'500'000, false, 0, vystup0);
  ASSERT_TRUE(zaznamy[0].cakaj([](auto& v) { return pocet_ramcov(v) >= 1; }));
  std::this_thread::sleep_for(300ms);
  XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, 1200, 300);
  XSync(d, False);
  const bool delta = zaznamy[0].cakaj([](auto& v) {
    return std::any_of(v.begin(), v.end(), [](auto& x) { return x.kind == 1; });
  }, 5s);
  tv_video_stop();
  EXPECT_TRUE(delta) << "moving the pointer over a still screen gives a frame";

  const auto o = dekoduj_samostatne(ramce(zaznamy[0].kopia())[0].data);
  ASSERT_TRUE(o.has_value());
  // The pointer's hot spot at (600, 600) is at (400, 400) after the 2/3 scale.
  int odlisnych = 0;
  for (int y = 385; y <= 415; ++y)
    for (int x = 385; x <= 415; ++x) odlisnych += std::abs(o->Y(x, y) - yuv_z_rgb(0x808080).y) > 40;
  EXPECT_GT(odlisnych, 10) << "the pointer is drawn";
  EXPECT_TRUE(farba_blizko(*o, 1000, 600, 0x808080));
}

namespace {
// perms of the System V shared-memory segments this process created.
std::vector<unsigned> nase_segmenty() {
  std::vector<unsigned> prava;
  std::ifstream f("/proc/sysvipc/shm");
  std::string riadok;
  std::getline(f, riadok);
  while (std::getline(f, riadok)) {
    std::istringstream r(riadok);
    long long kluc, id, velkost, cpid;
    std::string perms;
    if (r >> kluc >> id >> perms >> velkost >> cpid && cpid == getpid()) prava.push_back(unsigned(std::stoul(perms, nullptr, 8)));
  }
  return prava;
}
}  // namespace

TEST_F(Relacia, ZdielanaPamatJeSukromnaAZmizne) {
  tv_video_start(1280, 30, 1'000'000, false, 0, vystup0);
  ASSERT_TRUE(zaznamy[0].cakaj([](auto& v) { return pocet_ramcov(v) >= 1; }));
  const auto pocas = nase_segmenty();
  EXPECT_EQ(pocas.size(), 2u);
  for (unsigned p : pocas) {
    EXPECT_EQ(p & 0777, 0600u);
    EXPECT_NE(p & 01000, 0u) << "marked for removal while still attached";
  }
  tv_video_stop();
  EXPECT_TRUE(nase_segmenty().empty());
}

TEST_F(Relacia, VolbaMonitora) {
  Display* d = k_->d();
  auto monitor = [&](const char* meno, int x, int y, int w, int h) {
    XRRMonitorInfo* m = XRRAllocateMonitor(d, 0);
    m->name = XInternAtom(d, meno, False);
    m->x = x;
    m->y = y;
    m->width = w;
    m->height = h;
    m->mwidth = w / 4;
    m->mheight = h / 4;
    XRRSetMonitor(d, DefaultRootWindow(d), m);
    const auto id = uint32_t(m->name);
    XFree(m);
    XSync(d, False);
    return id;
  };
  const uint32_t lavy = monitor("TV-LAVY", 0, 0, 960, 1080);
  const uint32_t pravy = monitor("TV-PRAVY", 960, 0, 960, 540);
  k_->vypln(0, 0, 960, 1080, kModra);
  k_->vypln(960, 0, 960, 540, kZelena);

  // What an unknown identifier falls back to: the primary monitor, else the first.
  int n = 0;
  XRRMonitorInfo* mi = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
  ASSERT_GE(n, 3);
  int nahradny = 0;
  for (int i = 0; i < n; ++i)
    if (mi[i].primary) {
      nahradny = i;
      break;
    }
  const int nw = mi[nahradny].width, nh = mi[nahradny].height;
  XRRFreeMonitors(mi);

  struct Pripad {
    uint32_t id;
    int w, h;
    std::optional<uint32_t> farba;
  };
  const auto sc = [nw, nh](int s) { return s * 1280 / std::max(nw, nh) / 2 * 2; };
  const Pripad pripady[] = {
      {pravy, 960, 540, kZelena},
      {lavy, 960, 1080, kModra},
      {0x7ffffff0u, nw > 1280 || nh > 1280 ? sc(nw) : nw, nw > 1280 || nh > 1280 ? sc(nh) : nh, std::nullopt},
  };
  for (const auto& p : pripady) {
    zaznamy[0].vymaz();
    tv_video_start(1280, 30, 1'000'000, false, p.id, vystup0);
    ASSERT_TRUE(zaznamy[0].cakaj([](auto& v) { return v.size() >= 2; }));
    tv_video_stop();
    const auto v = zaznamy[0].kopia();
    ASSERT_EQ(v[1].kind, 2) << v[0].text();
    const auto o = dekoduj_samostatne(v[1].data);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->w, p.w) << "id " << p.id;
    EXPECT_EQ(o->h, p.h) << "id " << p.id;
    if (p.farba) {
      EXPECT_TRUE(farba_blizko(*o, o->w / 2, o->h / 2, *p.farba)) << "id " << p.id;
    }
  }
}

// Failures: each is reported once, as kind 4 with ts 0, and nothing follows.
struct ChybovyPripad {
  const char* nazov;
  std::vector<std::string> xvfb;
  std::string obrazovka;
  bool bez_displeja;
  bool monitor_mimo;
  std::string zaciatok;
};

// A failing case names itself.
void PrintTo(const ChybovyPripad& p, std::ostream* os) { *os << p.nazov; }

class Chyby : public ::testing::TestWithParam<ChybovyPripad> {};

TEST_P(Chyby, HlasiSaRazADalejNic) {
  if (!Xvfb::je_k_dispozicii()) GTEST_SKIP() << "Xvfb is not installed (/usr/bin/Xvfb); X tests skipped";
  const auto& p = GetParam();
  zaznamy[0].vymaz();
  Xvfb x(p.xvfb, p.obrazovka);
  uint32_t id = 0;
  if (p.monitor_mimo) {
    Kreslic k;
    XRRMonitorInfo* m = XRRAllocateMonitor(k.d(), 0);
    m->name = XInternAtom(k.d(), "TV-MIMO", False);
    m->x = 1500;
    m->y = 500;
    m->width = 800;
    m->height = 800;
    XRRSetMonitor(k.d(), DefaultRootWindow(k.d()), m);
    id = uint32_t(m->name);
    XFree(m);
    XSync(k.d(), False);
  }
  if (p.bez_displeja) setenv("DISPLAY", "", 1);
  tv_video_start(1280, 30, 1'000'000, false, id, vystup0);
  ASSERT_TRUE(zaznamy[0].cakaj([](auto& v) { return !v.empty(); }));
  std::this_thread::sleep_for(1500ms);
  tv_video_stop();
  const auto v = zaznamy[0].kopia();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].kind, 4);
  EXPECT_EQ(v[0].ts, 0u);
  EXPECT_EQ(v[0].text().rfind(p.zaciatok, 0), 0u) << v[0].text();
}

INSTANTIATE_TEST_SUITE_P(
    Video, Chyby,
    ::testing::Values(
        ChybovyPripad{"BezXServera", {}, "1920x1080x24", true, false,
                      "snímanie obrazovky nejde — chýba oprávnenie Nahrávanie obrazovky? (X server „“ nie je dostupný)"},
        ChybovyPripad{"BezMitShm", {"-extension", "MIT-SHM"}, "1920x1080x24", false, false,
                      "snímanie: X server nemá rozšírenie MIT-SHM"},
        ChybovyPripad{"Hlbka16", {}, "1920x1080x16", false, false, "snímanie: nepodporovaný formát pixelov (hĺbka 16)"},
        ChybovyPripad{"MonitorMimoObrazovky", {}, "1920x1080x24", false, true, "snímanie sa nespustilo: Bad"}),
    [](const auto& info) { return std::string(info.param.nazov); });

// The test pattern needs no X server.
struct VzorPripad {
  int32_t fps, maxStrana;
  int w, h;
  int perioda_ms;
};

// A failing case names itself.
void PrintTo(const VzorPripad& p, std::ostream* os) {
  *os << "fps " << p.fps << ", najviac " << p.maxStrana << " → " << p.w << "×" << p.h << ", " << p.perioda_ms << " ms";
}

class Vzor : public ::testing::TestWithParam<VzorPripad> {};

TEST_P(Vzor, VelkostTempoAKlucovySnimokNaZiadost) {
  const auto& p = GetParam();
  zaznamy[0].vymaz();
  std::atomic<int> ramcov{0}, ziadost_po{-1};
  zaznamy[0].hak = [&](const Volanie& v) {
    if (v.kind != 1 && v.kind != 2) return;
    const int n = ++ramcov;
    if (n == 3) {
      ziadost_po = n;
      tv_video_klucovy();
    }
  };
  ::testing::internal::CaptureStderr();
  tv_video_start(p.maxStrana, p.fps, 1'000'000, true, 0, vystup0);
  const bool dost = zaznamy[0].cakaj([](auto& v) { return pocet_ramcov(v) >= 6; }, 30s);
  std::this_thread::sleep_for(2s);
  tv_video_stop();
  const std::string chyby = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(dost);
  const auto v = zaznamy[0].kopia();
  EXPECT_EQ(v[0].kind, 3);
  EXPECT_NE(v[0].text().find("\"w\":" + std::to_string(p.w) + ",\"h\":" + std::to_string(p.h) + "}"), std::string::npos)
      << v[0].text();
  const auto r = ramce(v);
  EXPECT_EQ(r[0].kind, 2);
  EXPECT_EQ(r[size_t(ziadost_po.load())].kind, 2) << "the next pattern frame after a request is a key frame";
  const auto o = dekoduj_samostatne(r[0].data);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->w, p.w);
  EXPECT_EQ(o->h, p.h);
  // Frames never come faster than the clamped rate. The pattern's timer fires
  // first when the session starts and then at most once a period, each firing
  // hands at most one frame to the encoder, and a frame's time stamp is taken
  // at that hand-over: so frame k carries at least k periods. A busy machine
  // only makes time stamps later, so this holds under any load; a wrong rate
  // breaks it as soon as its frames have made up the slow start of the session.
  for (size_t k = 0; k < r.size(); ++k)
    ASSERT_GE(r[k].ts, uint64_t(k) * uint64_t(p.perioda_ms) * 1000u) << "frame " << k << " of " << r.size();
  EXPECT_TRUE(std::regex_search(chyby, std::regex(R"(MERANIE gen=\d+ kod=\d+ von=\d+ genms=\d+\n)"))) << chyby;
}

INSTANTIATE_TEST_SUITE_P(Video, Vzor,
                         ::testing::Values(VzorPripad{0, 640, 640, 400, 200}, VzorPripad{-3, 2000, 1280, 800, 200},
                                           VzorPripad{7, 1280, 1280, 800, 142}, VzorPripad{100, 1280, 1280, 800, 16}),
                         [](const auto& info) {
                           return "fps" + std::string(info.param.fps < 0 ? "_minus" : "") +
                                  std::to_string(std::abs(info.param.fps)) + "_max" + std::to_string(info.param.maxStrana);
                         });
