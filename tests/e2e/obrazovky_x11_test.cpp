// The X11 screens platform under a private Xvfb: the monitors with the main
// one named 0 (as the screen-video component names it), the capabilities a
// session needs, and a plausible idle time.
#include <gtest/gtest.h>

#include <cmath>

#include "platforma/obrazovky.hpp"
#include "plocha/displeje.hpp"
#include "pomocka.hpp"
#include "xvfb.hpp"

namespace {

class ObrazovkyXvfb : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    xvfb_ = std::make_unique<e2e::Xvfb>();
  }
  void TearDown() override {
    plocha::obrazovky_platforma_nastav(nullptr);
    xvfb_.reset();
    DocasnyDomov::TearDown();
  }
  std::unique_ptr<e2e::Xvfb> xvfb_;
};

TEST_F(ObrazovkyXvfb, MonitoryASchopnosti) {
  auto o = platforma::obrazovky_x11();
  const auto m = o->monitory();
  ASSERT_TRUE(m);
  ASSERT_FALSE(m->empty());
  int hlavnych = 0;
  for (const auto& x : *m) {
    EXPECT_GT(x.w, 0);
    EXPECT_GT(x.h, 0);
    if (x.hlavny) {
      ++hlavnych;
      EXPECT_EQ(x.id, 0u);
    }
  }
  EXPECT_EQ(hlavnych, 1);
  EXPECT_TRUE(o->snimanie_mozne());
  EXPECT_TRUE(o->ovladanie_mozne());
  const double n = o->necinnost_s();
  EXPECT_TRUE(std::isfinite(n));
  EXPECT_GE(n, 0);

  plocha::obrazovky_platforma_nastav(o);
  const auto zoznam = plocha::obrazovky_zisti();
  EXPECT_EQ(zoznam.front().nazov, "Hlavná obrazovka");
  EXPECT_EQ(zoznam.front().i, 0u);
}

}  // namespace
