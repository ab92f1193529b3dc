// The display list, the selection, the mapping of points and the record of
// local input with our own injected input left out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fakes/obrazovky.hpp"
#include "plocha/displeje.hpp"

namespace {

using namespace plocha;
using platforma::MonitorSystemu;

// Installs a fresh fake screen platform and selects display 0 before each test. TearDown removes
// the fake so that the global state does not reach other tests.
class Displeje : public ::testing::Test {
 protected:
  void SetUp() override {
    falosne = std::make_shared<test::FalosneObrazovky>();
    obrazovky_platforma_nastav(falosne);
    zvoleny_monitor_nastav(0);
  }
  void TearDown() override { obrazovky_platforma_nastav(nullptr); }
  std::shared_ptr<test::FalosneObrazovky> falosne;
};

TEST_F(Displeje, JedenDisplej) {
  const auto z = obrazovky_zisti();
  ASSERT_EQ(z.size(), 1u);
  // Displej fields run name, index, width, height, x, y, id and main flag; the default fake
  // reports one main 1512×982 display.
  EXPECT_EQ(z[0], (Displej{"Hlavná obrazovka", 0, 1512, 982, 0, 0, 0, true}));
}

TEST_F(Displeje, HlavnyDopreduMenaPodlaPoradiaSystemu) {
  // MonitorSystemu gives id, x, y, width, height and main flag. The main display, listed last,
  // comes out first, and the others keep system order as Obrazovka 1 and 2.
  falosne->monitory_nastav(std::vector<MonitorSystemu>{
      {501, 1920, 0, 1280, 1024, false}, {502, 3200, 0, 800, 600, false}, {0, 0, 0, 1920, 1080, true}});
  const auto z = obrazovky_zisti();
  ASSERT_EQ(z.size(), 3u);
  EXPECT_EQ(z[0], (Displej{"Hlavná obrazovka", 0, 1920, 1080, 0, 0, 0, true}));
  EXPECT_EQ(z[1], (Displej{"Obrazovka 1", 1, 1280, 1024, 1920, 0, 501, false}));
  EXPECT_EQ(z[2], (Displej{"Obrazovka 2", 2, 800, 600, 3200, 0, 502, false}));
}

TEST_F(Displeje, ZlyhanyDotazDaJedenZaloznyZaznam) {
  // A failed query (nullopt) and an empty list both yield one main 1024×768 fallback named
  // Obrazovka.
  for (auto m : {std::optional<std::vector<MonitorSystemu>>{}, std::optional(std::vector<MonitorSystemu>{})}) {
    falosne->monitory_nastav(m);
    const auto z = obrazovky_zisti();
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0], (Displej{"Obrazovka", 0, 1024, 768, 0, 0, 0, true}));
  }
}

TEST_F(Displeje, NajviacSestnast) {
  std::vector<MonitorSystemu> m;
  for (std::uint32_t i = 0; i < 20; ++i) m.push_back({i + 1, double(i) * 100, 0, 100, 100, i == 0});
  falosne->monitory_nastav(m);
  EXPECT_EQ(obrazovky_zisti().size(), 16u);
}

TEST_F(Displeje, VolbaPrepocetAOdpojenyDisplej) {
  falosne->monitory_nastav(std::vector<MonitorSystemu>{{0, 0, 0, 1000, 800, true}, {77, 1000, 100, 640, 480, false}});
  // Index 2 of two displays is refused, the message counts from 1, and the selection stays 0.
  const auto zle = monitor_zvol(2);
  ASSERT_TRUE(std::holds_alternative<std::string>(zle));
  EXPECT_EQ(std::get<std::string>(zle), "monitor 3 neexistuje (zariadenie má 2)");
  EXPECT_EQ(zvoleny_monitor(), 0u);

  const auto dobre = monitor_zvol(1);
  ASSERT_TRUE(std::holds_alternative<Displej>(dobre));
  EXPECT_EQ(std::get<Displej>(dobre).id, 77u);
  // Fractions map into the selected display as x = 1000 + fx·640 and y = 100 + fy·480, so (0.5,
  // 0.25) gives (1320, 220).
  EXPECT_EQ(poloha_prepocitaj(0, 0), (std::pair<double, double>{1000, 100}));
  EXPECT_EQ(poloha_prepocitaj(1, 1), (std::pair<double, double>{1640, 580}));
  EXPECT_EQ(poloha_prepocitaj(0.5, 0.25), (std::pair<double, double>{1320, 220}));

  // The selected display is unplugged: back to the first one.
  falosne->monitory_nastav(std::vector<MonitorSystemu>{{0, 0, 0, 1000, 800, true}});
  // Once display 77 is gone, mapping uses display 0 (1000×800), and the selection itself falls
  // back to 0.
  EXPECT_EQ(poloha_prepocitaj(1, 1), (std::pair<double, double>{1000, 800}));
  EXPECT_EQ(zvoleny_monitor(), 0u);
}

TEST(MiestnyVstupZaznam, NeplatneCitanieNicNemeni) {
  MiestnyVstup z;
  // NaN, negative, infinite and a full year of seconds (31536000) are refused, and one second less
  // is accepted; a refused reading leaves videny false.
  for (double s : {std::numeric_limits<double>::quiet_NaN(), -1.0, 31536000.0, std::numeric_limits<double>::infinity()})
    EXPECT_FALSE(vstup_zaznam_obnov(z, s, 100000)) << s;
  EXPECT_FALSE(z.videny);
  EXPECT_TRUE(vstup_zaznam_obnov(z, 31535999.0, 100000));
}

TEST(MiestnyVstupZaznam, OknaVstrekovaniaSaVynechaju) {
  struct Pripad {
    std::int64_t vstup_ms;  // when the last input happened
    bool zaznamenany;
  };
  // One injection from 10,000 to 11,000 ms.
  for (const auto p : {Pripad{9960, false}, Pripad{9940, true}, Pripad{11400, false}, Pripad{11600, true},
                       Pripad{10500, false}}) {
    MiestnyVstup z;
    okno_otvor(z, 10000);
    okno_zatvor(z, 11000);
    const std::int64_t teraz = 20000;
    // Idle seconds are (20000 − input) / 1000. Input 40 ms before the window, 400 ms after it or
    // inside it counts as injected; input 60 ms before or 600 ms after counts as local.
    EXPECT_TRUE(vstup_zaznam_obnov(z, double(teraz - p.vstup_ms) / 1000.0, teraz));
    EXPECT_EQ(z.videny, p.zaznamenany) << p.vstup_ms;
    if (p.zaznamenany) {
      EXPECT_EQ(z.posledny_ms, p.vstup_ms);
    }
  }
  // While an injection runs, everything after its start is ours.
  MiestnyVstup z;
  okno_otvor(z, 10000);
  // With the window opened but not closed, input at any later time is ignored, here input right
  // now at 900000.
  EXPECT_TRUE(vstup_zaznam_obnov(z, 0, 900000));
  EXPECT_FALSE(z.videny);
}

TEST(MiestnyVstupZaznam, ZaznamNejdeDozadu) {
  MiestnyVstup z;
  // posledny_ms is now minus the seconds: 10000 − 1000 = 9000. Then 11000 − 5000 = 6000 is older
  // and ignored, while 11000 − 500 = 10500 is newer and kept.
  EXPECT_TRUE(vstup_zaznam_obnov(z, 1.0, 10000));
  EXPECT_EQ(z.posledny_ms, 9000);
  EXPECT_TRUE(vstup_zaznam_obnov(z, 5.0, 11000));
  EXPECT_EQ(z.posledny_ms, 9000);
  EXPECT_TRUE(vstup_zaznam_obnov(z, 0.5, 11000));
  EXPECT_EQ(z.posledny_ms, 10500);
}

TEST(MiestnyVstupZaznam, NajviacNajnovsich256Okien) {
  MiestnyVstup z;
  // 300 windows at 10 ms steps; only the newest 256 stay, so the first one kept starts at 44·10 =
  // 440.
  for (int i = 0; i < 300; ++i) {
    okno_otvor(z, i * 10);
    okno_zatvor(z, i * 10 + 5);
  }
  ASSERT_EQ(z.okna.size(), 256u);
  EXPECT_EQ(z.okna.front().first, 440);
  EXPECT_EQ(z.okna.back(), (std::pair<std::int64_t, std::int64_t>{2990, 2995}));
}

TEST_F(Displeje, NecinnostAMiestnyVstup) {
  miestny_vstup_vynuluj();
  EXPECT_FALSE(necinnost_zisti());  // not readable
  // Only injected input so far: no value.
  vstup_okno_otvor();
  falosne->necinnost_nastav(0.0);
  // An idle reading of 0 s falls inside the open injection window, so no value comes back.
  EXPECT_FALSE(necinnost_zisti());
  vstup_okno_zatvor();
  miestny_vstup_vynuluj();
  falosne->necinnost_nastav(300.0);
  const auto n = necinnost_zisti();
  ASSERT_TRUE(n);
  EXPECT_GE(*n, 300u);
  EXPECT_LE(*n, 301u);
  // t is when the last local input happened; asking about a time before it gives true, and a time
  // after it gives false.
  const auto t = hodiny_ms() - 300000;
  EXPECT_TRUE(miestny_vstup_zisti(t - 1000));
  EXPECT_FALSE(miestny_vstup_zisti(t + 1000));
  // Resets the global record so that it does not carry into later tests.
  miestny_vstup_vynuluj();
}

}  // namespace
