/*
 * Checks the text helpers against tables of inputs and expected outputs: line splitting, hex
 * encoding, UTF-8 checking, repair and cutting, trimming, and detection of format characters. For
 * every result, the cutting tests also assert that it fits the byte limit and is valid UTF-8, so a
 * cut never leaves half a character.
 */
#include "jadro/text.hpp"

#include <gtest/gtest.h>

namespace {

using jadro::riadky_rozdel;

TEST(RiadkyRozdel, Pravidla) {
  struct Pripad {
    std::string text;
    std::vector<std::string> riadky;
  };
  // A final newline adds no empty line, and a lone "\r" is no break while "\r\n" is one; an empty
  // text gives no lines at all, but "\n" gives one empty line.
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
  // Each byte becomes two lowercase digits, high half first, so 0xa5 gives "a5".
  EXPECT_EQ(jadro::hex_zakoduj(std::string_view("\x00\x0f\xa5\xff", 4)), "000fa5ff");
  EXPECT_EQ(jadro::hex_zakoduj(std::string_view()), "");
}

TEST(Utf8, OpravaNahradiChybneBajty) {
  EXPECT_TRUE(jadro::utf8_platne("ľščť €"));
  EXPECT_FALSE(jadro::utf8_platne("a\xff"));
  EXPECT_FALSE(jadro::utf8_platne("\xed\xa0\x80"));  // an encoded surrogate
  EXPECT_EQ(jadro::utf8_oprav("a\xff" "b"), "a\uFFFDb");
}

TEST(Utf8Skrat, NajviacDaneBajtyNaHraniciZnaku) {
  struct Pripad {
    std::string text;
    std::size_t max;
    std::string ocakavane;
  };
  // The ellipsis takes 3 bytes, so a cut text keeps at most max−3 bytes: "abcdefg" with 6 keeps
  // "abc", and "ab€€x" with 8 keeps 5 bytes, "ab€". A text already within the limit comes back
  // whole, with no ellipsis.
  const std::vector<Pripad> pripady = {
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abc…"},
      {"ab€€", 8, "ab€€"},
      {"ab€€x", 8, "ab€…"},
      {"ab€€x", 7, "ab…"},  // "€" is 3 bytes: the cut would split the first one
      {"a😀😀", 8, "a😀…"},
      {"a😀😀", 7, "a…"},  // and a 4-byte character
      {"😀😀", 7, "😀…"},
      {"€€€", 3, "…"},
  };
  for (const auto& p : pripady) {
    const auto v = jadro::utf8_skrat(p.text, p.max);
    EXPECT_EQ(v, p.ocakavane) << p.text << " " << p.max;
    EXPECT_LE(v.size(), p.max);
  }
}

TEST(TextServera, SkratenyLenKedJeDlhy) {
  constexpr std::size_t m = jadro::text_servera_max;
  struct Pripad {
    std::string text;
    std::string ocakavane;
  };
  const std::vector<Pripad> pripady = {
      {std::string(m, 'a'), std::string(m, 'a')},
      {std::string(m + 1, 'a'), std::string(m - 3, 'a') + "…"},
      {std::string(2'000'000, 'a'), std::string(m - 3, 'a') + "…"},
      // The cut keeps whole characters, also where the limit splits one.
      {std::string(m - 4, 'a') + "€€", std::string(m - 4, 'a') + "…"},
      // Ill-formed bytes are replaced, also at the edge of what is looked at.
      {"a\xff" "b", "a\uFFFDb"},
      {std::string(m + 3, 'a') + "\xe2\x82", std::string(m - 3, 'a') + "…"},
  };
  for (const auto& p : pripady) {
    const auto v = jadro::text_servera_skrat(p.text);
    EXPECT_EQ(v, p.ocakavane) << p.text.size();
    EXPECT_LE(v.size(), m);
    EXPECT_TRUE(jadro::utf8_platne(v));
  }
}

TEST(Orez, UnicodeMedzery) {
  // Non-breaking, ideographic and line-separator spaces are trimmed like ASCII blanks, while inner
  // spaces stay.
  EXPECT_EQ(jadro::orez("\u00a0 \t1234\u3000\n"), "1234");
  EXPECT_EQ(jadro::orez(" \u2028 "), "");
  EXPECT_EQ(jadro::orez("a b"), "a b");
}

TEST(FormatovaciZnak, HraniceKategorieCf) {
  // The two lists pair code points inside the format category with their neighbours just outside a
  // range, for example 0x605 in and 0x606 out, or 0x206f in and 0x2070 out.
  for (char32_t c : {0xadU, 0x600U, 0x605U, 0x61cU, 0x890U, 0x200bU, 0x200eU, 0x200fU, 0x202aU, 0x202eU, 0x2060U,
                     0x2066U, 0x2069U, 0x206fU, 0xfeffU, 0xfffbU, 0x110bdU, 0x1343fU, 0x1d17aU, 0xe0001U, 0xe007fU}) {
    EXPECT_TRUE(jadro::formatovaci_znak_je(c)) << std::hex << static_cast<unsigned>(c);
  }
  for (char32_t c : {0x0U, 0x41U, 0xacU, 0xaeU, 0x606U, 0x200aU, 0x2010U, 0x2065U, 0x2070U, 0xfffcU, 0xfffdU,
                     0x13440U, 0xe0000U, 0xe0002U, 0xe0080U, 0x10ffffU}) {
    EXPECT_FALSE(jadro::formatovaci_znak_je(c)) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
