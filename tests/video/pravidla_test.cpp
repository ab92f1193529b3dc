// gtest before Xlib: Xlib defines macros such as None and Bool.
#include <gtest/gtest.h>

#include "pravidla.hpp"
#include "snimac.hpp"

#include <tuple>

using namespace tv::video;

TEST(VelkostVystupu, Tabulka) {
  struct Pripad {
    int64_t sw, sh, max, w, h;
  };
  // The width is capped at max with the height scaled in proportion, and both are rounded down to
  // even and kept at least 2. For example, 1366x768 at max 1280 gives 768*1280/1366 ≈ 719.6, which
  // becomes 718; 1365x767 below max becomes 1364x766; 3x5 and 0x0 both give 2x2.
  const Pripad pripady[] = {
      {2560, 1600, 1280, 1280, 800}, {2560, 1600, 960, 960, 600}, {1920, 1080, 1280, 1280, 720},
      {1366, 768, 1280, 1280, 718},  {1365, 767, 2000, 1364, 766}, {3, 5, 1, 2, 2},
      {1280, 800, 640, 640, 400},    {1280, 800, 2000, 1280, 800}, {1920, 1080, 1920, 1920, 1080},
      {0, 0, 1280, 2, 2},
  };
  for (const auto& p : pripady) {
    const auto v = velkost_vystupu(p.sw, p.sh, p.max);
    EXPECT_EQ(std::tie(v.w, v.h), std::tie(p.w, p.h)) << p.sw << "x" << p.sh << " max " << p.max;
  }
}

TEST(FpsObmedz, Tabulka) {
  // Values below 5, including zero and negatives, become 5; values above 60 become 60; anything in
  // between is kept.
  const std::pair<int32_t, int64_t> pripady[] = {{0, 5}, {-4, 5}, {4, 5}, {5, 5}, {7, 7}, {30, 30}, {60, 60}, {61, 60}, {100, 60}};
  for (auto [vstup, fps] : pripady) EXPECT_EQ(fps_obmedz(vstup), fps) << vstup;
}

TEST(AnnexB, Prevod) {
  using B = std::vector<uint8_t>;
  struct Pripad {
    const char* nazov;
    B vstup, vystup;
  };
  // Each 4-byte big-endian length prefix is replaced by 00 00 00 01. A zero length or a length
  // past the end stops the conversion while keeping earlier units, and fewer than four leftover
  // bytes are dropped.
  const Pripad pripady[] = {
      {"two units", {0, 0, 0, 2, 0x65, 0xaa, 0, 0, 0, 1, 0x41}, {0, 0, 0, 1, 0x65, 0xaa, 0, 0, 0, 1, 0x41}},
      {"zero length ends early", {0, 0, 0, 1, 0x65, 0, 0, 0, 0, 0, 0, 0, 1, 0x41}, {0, 0, 0, 1, 0x65}},
      {"length past the end keeps earlier units", {0, 0, 0, 1, 0x65, 0, 0, 0, 9, 0x41}, {0, 0, 0, 1, 0x65}},
      {"leftover bytes dropped", {0, 0, 0, 1, 0x65, 0, 0}, {0, 0, 0, 1, 0x65}},
      {"empty", {}, {}},
      {"length exactly to the end", {0, 0, 0, 3, 1, 2, 3}, {0, 0, 0, 1, 1, 2, 3}},
  };
  for (const auto& p : pripady) {
    B von;
    annexb_pripoj(p.vstup, von);
    EXPECT_EQ(von, p.vystup) << p.nazov;
  }
}

TEST(Info, ZapisBezMedzier) {
  const uint8_t sps[] = {0x67, 0x42, 0xc0, 0x1f, 0xda};
  // The codec string is "avc1." plus the second to fourth SPS bytes in uppercase hex (42, C0, 1F),
  // and the JSON is written without spaces.
  EXPECT_EQ(info_zostav(sps, 1280, 720), R"({"kodek":"avc1.42C01F","w":1280,"h":720})");
}

TEST(MonitorVyber, Tabulka) {
  const std::vector<Monitor> zoznam = {{11, 0, 0, 800, 600, false}, {22, 800, 0, 1024, 768, true}, {33, 1824, 0, 640, 480, false}};
  const std::vector<Monitor> bez_hlavneho = {{11, 0, 0, 800, 600, false}, {33, 800, 0, 640, 480, false}};
  struct Pripad {
    const std::vector<Monitor>* zoznam;
    uint32_t id;
    uint32_t vybrany;
  };
  // A known id selects that monitor; 0 or an unknown id falls back to the one with the last flag
  // set, and when none has it, to the first in the list.
  const Pripad pripady[] = {{&zoznam, 33, 33}, {&zoznam, 0, 22}, {&zoznam, 99, 22}, {&bez_hlavneho, 99, 11}, {&bez_hlavneho, 33, 33}};
  for (const auto& p : pripady) {
    const auto m = monitor_vyber(*p.zoznam, p.id);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->id, p.vybrany) << "id " << p.id;
  }
  // An empty list gives no monitor at all.
  EXPECT_FALSE(monitor_vyber({}, 0).has_value());
}
