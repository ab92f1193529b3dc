// The X11 screen grab on a private Xvfb, and the answer when
// there is no display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platforma/x11/obrazovka_x11.hpp"
#include "xvfb.hpp"

namespace {

TEST(ObrazovkaX11, ZachytiCelyDisplej) {
  e2e::Xvfb xvfb;
  auto o = platforma::obrazovka_x11();
  const auto z = o->zachyt();
  ASSERT_TRUE(z.obraz) << z.chyba;
  EXPECT_EQ(z.obraz->sirka, 1400);
  EXPECT_EQ(z.obraz->vyska, 900);
  // Four bytes per pixel in BGRX order: 1400 × 900 × 4 = 5,040,000 bytes.
  EXPECT_EQ(z.obraz->bgrx.size(), 1400u * 900u * 4u);
  const std::string jpeg = platforma::jpeg_zmensi(*z.obraz, 1280, 60);
  EXPECT_GT(jpeg.size(), 100u);
  // Every JPEG stream begins with the start-of-image marker bytes FF D8.
  EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
}

TEST(ObrazovkaX11, BezDisplejaChyba) {
  const char* povodny = std::getenv("DISPLAY");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string zaloha = povodny ? povodny : "";
  ::setenv("DISPLAY", ":9999", 1);
  auto o = platforma::obrazovka_x11();
  const auto z = o->zachyt();
  EXPECT_FALSE(z.obraz);
  EXPECT_EQ(z.chyba, "obrazovka nie je dostupná (žiadny displej X11)");
  // Puts DISPLAY back as it was, unsetting it when it was absent, so later tests in the process
  // still reach the display.
  if (povodny) {
    ::setenv("DISPLAY", zaloha.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
}

}  // namespace
