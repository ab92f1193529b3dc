#include "jadro/text.hpp"

#include <gtest/gtest.h>

namespace {

using jadro::riadky_rozdel;

TEST(RiadkyRozdel, Pravidla) {
  struct Pripad {
    std::string text;
    std::vector<std::string> riadky;
  };
  const std::vector<Pripad> pripady = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\n", {""}},
      {"a\rb\n", {"a\rb"}},
  };
  for (const auto& p : pripady) EXPECT_EQ(riadky_rozdel(p.text), p.riadky) << p.text;
}

TEST(HexZakoduj, MaleCifryVysokaNajprv) {
  EXPECT_EQ(jadro::hex_zakoduj(std::string_view("\x00\x0f\xa5\xff", 4)), "000fa5ff");
  EXPECT_EQ(jadro::hex_zakoduj(std::string_view()), "");
}

TEST(Utf8, OpravaNahradiChybneBajty) {
  EXPECT_TRUE(jadro::utf8_platne("ľščť €"));
  EXPECT_FALSE(jadro::utf8_platne("a\xff"));
  EXPECT_FALSE(jadro::utf8_platne("\xed\xa0\x80"));  // an encoded surrogate
  EXPECT_EQ(jadro::utf8_oprav("a\xff" "b"), "a\uFFFDb");
}

TEST(Orez, UnicodeMedzery) {
  EXPECT_EQ(jadro::orez("\u00a0 \t1234\u3000\n"), "1234");
  EXPECT_EQ(jadro::orez(" \u2028 "), "");
  EXPECT_EQ(jadro::orez("a b"), "a b");
}

}  // namespace
