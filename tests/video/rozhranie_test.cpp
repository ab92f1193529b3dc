// The C boundary: no exception crosses it, and a missing or failing receiver
// does not take the component down.
// gtest before Xlib: Xlib defines macros such as None and Bool.
#include <gtest/gtest.h>

#include "pomocky.hpp"
#include "tv_video.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

using namespace tvt;

static_assert(noexcept(tv_video_start(0, 0, 0, false, 0, nullptr)));
static_assert(noexcept(tv_video_stop()));
static_assert(noexcept(tv_video_klucovy()));
static_assert(noexcept(tvVideoStart(0, 0, 0, false, 0, nullptr)));
static_assert(noexcept(tvVideoStop()));
static_assert(noexcept(tvVideoKlucovy()));

namespace {

size_t ramcov(const std::vector<Volanie>& v) {
  return size_t(std::count_if(v.begin(), v.end(), [](const Volanie& x) { return x.kind == 1 || x.kind == 2; }));
}

// After a session that misbehaved, the component still serves a normal one.
void dalsia_relacia_funguje() {
  zaznamy[1].vymaz();
  tv_video_start(640, 30, 500'000, true, 0, vystup1);
  const bool ide = zaznamy[1].cakaj([](auto& v) { return ramcov(v) >= 3; });
  tv_video_stop();
  EXPECT_TRUE(ide) << "the next session delivers frames";
  const auto v = zaznamy[1].kopia();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0].kind, 3);
}

enum class Zdroj { vzor, obrazovka, bez_x_servera };

struct BezPrijemcuPripad {
  const char* nazov;
  Zdroj zdroj;
};

// A failing case names itself.
void PrintTo(const BezPrijemcuPripad& p, std::ostream* os) { *os << p.nazov; }

class BezPrijemcu : public ::testing::TestWithParam<BezPrijemcuPripad> {};

// A session started with a null callback runs through frames, key-frame
// requests, the keep-alive and stop without calling it.
TEST_P(BezPrijemcu, RelaciaBeziBezVolaniaAZastaviSa) {
  const auto& p = GetParam();
  std::optional<Xvfb> x;
  std::optional<Pohyb> pohyb;
  if (p.zdroj == Zdroj::obrazovka) {
    if (!Xvfb::je_k_dispozicii()) GTEST_SKIP() << "Xvfb is not installed (/usr/bin/Xvfb); X tests skipped";
    x.emplace();
    pohyb.emplace();
  }
  if (p.zdroj == Zdroj::bez_x_servera) setenv("DISPLAY", "", 1);
  ::testing::internal::CaptureStderr();
  tv_video_start(1280, 30, 1'000'000, p.zdroj == Zdroj::vzor, 0, nullptr);
  std::this_thread::sleep_for(400ms);
  tv_video_klucovy();
  std::this_thread::sleep_for(400ms);
  tv_video_stop();
  ::testing::internal::GetCapturedStderr();
  pohyb.reset();
  dalsia_relacia_funguje();
}

INSTANTIATE_TEST_SUITE_P(Video, BezPrijemcu,
                         ::testing::Values(BezPrijemcuPripad{"Vzor", Zdroj::vzor},
                                           BezPrijemcuPripad{"Obrazovka", Zdroj::obrazovka},
                                           BezPrijemcuPripad{"BezXServera", Zdroj::bez_x_servera}),
                         [](const auto& info) { return std::string(info.param.nazov); });

// A receiver that throws: what it throws stays out of the component and out of
// the entry points, and the session keeps delivering.
struct HadzePripad {
  const char* nazov;
  bool vzor;          // else: no X server, so the only call is the error text during start
  bool std_vynimka;   // std::runtime_error, else a plain int
};

// A failing case names itself.
void PrintTo(const HadzePripad& p, std::ostream* os) { *os << p.nazov; }

class Hadze : public ::testing::TestWithParam<HadzePripad> {};

TEST_P(Hadze, VynimkaPrijemcuNeprejdeDoKomponentu) {
  const auto& p = GetParam();
  zaznamy[0].vymaz();
  zaznamy[0].hak = [std_vynimka = p.std_vynimka](const Volanie&) {
    if (std_vynimka) throw std::runtime_error("receiver failed");
    throw 42;
  };
  if (!p.vzor) setenv("DISPLAY", "", 1);
  ::testing::internal::CaptureStderr();
  tv_video_start(640, 30, 500'000, p.vzor, 0, vystup0);
  bool dost = true;
  if (p.vzor) {
    dost = zaznamy[0].cakaj([](auto& v) { return ramcov(v) >= 5; });
    tv_video_klucovy();
  } else {
    dost = zaznamy[0].cakaj([](auto& v) { return !v.empty(); });
  }
  tv_video_stop();
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(dost) << "calls go on after the callback threw";
  const auto v = zaznamy[0].kopia();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0].kind, p.vzor ? 3 : 4);
  if (p.vzor) {
    EXPECT_EQ(v[1].kind, 2) << "the stream record was sent once although its call threw";
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](auto& x) { return x.kind == 3; }), 1);
  }
  zaznamy[0].vymaz();
  dalsia_relacia_funguje();
}

INSTANTIATE_TEST_SUITE_P(Video, Hadze,
                         ::testing::Values(HadzePripad{"VzorInt", true, false},
                                           HadzePripad{"VzorStdVynimka", true, true},
                                           HadzePripad{"ChybaPriStarteInt", false, false},
                                           HadzePripad{"ChybaPriStarteStdVynimka", false, true}),
                         [](const auto& info) { return std::string(info.param.nazov); });

}  // namespace
