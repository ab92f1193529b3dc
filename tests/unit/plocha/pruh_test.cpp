// The bar's saved layout: its file form, what the reader accepts, and the
// pill flag of the bar command kept in the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fakes/shell.hpp"
#include "jadro/aplikacia.hpp"
#include "plocha/pruh.hpp"
#include "pomocka.hpp"

namespace {

using plocha::Poloha;

TEST(Poloha, ZapisKompaktnyVPoradi) {
  EXPECT_EQ(plocha::pruh_uloz(Poloha{}), R"({"maly":false,"monitor":null,"fx":null,"fy":null})");
  EXPECT_EQ(plocha::pruh_uloz(Poloha{true, "HDMI-1", 0.5, 0.0}), R"({"maly":true,"monitor":"HDMI-1","fx":0.5,"fy":0.0})");
  EXPECT_EQ(plocha::pruh_uloz(Poloha{false, std::nullopt, 0.1, 1.0 / 3}),
            R"({"maly":false,"monitor":null,"fx":0.1,"fy":0.3333333333333333})");
}

TEST(Poloha, Citanie) {
  struct Pripad {
    const char* text;
    Poloha ocakavana;
  };
  const Poloha predvolena;
  const Pripad pripady[] = {
      {R"({"maly":true,"monitor":"A","fx":0.25,"fy":1,"iny":[1]})", {true, "A", 0.25, 1.0}},
      {R"([true,"A",0.25,null])", {true, "A", 0.25, std::nullopt}},
      {R"({"maly":true})", {true, std::nullopt, std::nullopt, std::nullopt}},
      {R"({"monitor":null,"fx":1.7,"fy":-3})", {false, std::nullopt, 1.7, -3.0}},
      {R"({"maly":true,"maly":false})", predvolena},
      {R"({"maly":1})", predvolena},
      {R"({"maly":true,"monitor":3})", predvolena},
      {R"({"maly":true,"fx":"0.5"})", predvolena},
      {R"([true,"A",0.25])", predvolena},
      {R"("maly")", predvolena},
      {"   ", predvolena},
      {"", predvolena},
      {R"({"maly":true)", predvolena},
  };
  for (const auto& p : pripady) EXPECT_EQ(plocha::pruh_rozober(p.text), p.ocakavana) << p.text;
}

class PruhSubor : public test::DocasnyDomov {};

TEST_F(PruhSubor, MalyIdeDoSuboruSOstatnymiHodnotami) {
  test::zapis(data / "pruh.json", R"({"maly":false,"monitor":"B","fx":0.5,"fy":0.25})");
  test::HlavneVlaknoTestu hlavne;
  auto shell = std::make_shared<test::ZaznamovyShell>();
  jadro::Aplikacia app(jadro::Nastavenia{}, shell, hlavne.hlavne, 1);
  EXPECT_FALSE(plocha::plocha_stav(app).hodnota["maly"].get<bool>());
  EXPECT_TRUE(plocha::plocha_maly(app, true).hodnota.is_null());
  EXPECT_EQ(test::citaj(data / "pruh.json"), R"({"maly":true,"monitor":"B","fx":0.5,"fy":0.25})");
  struct stat st {};
  ASSERT_EQ(::stat((data / "pruh.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(plocha::plocha_stav(app).hodnota["maly"].get<bool>());
  EXPECT_EQ(shell->udalosti().back(), "plocha");
}

}  // namespace
