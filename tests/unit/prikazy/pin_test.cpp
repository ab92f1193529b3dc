// The PIN check with its lock-out, and a changed PIN across a restart.
#include <gtest/gtest.h>

#include "jadro/dennik.hpp"
#include "jadro/pin.hpp"
#include "konfig.hpp"
#include "pomocka_prikazy.hpp"

namespace {

using test::odmietnute;
using test::uspech;

// SetUp runs the base first so that this call replaces the factor-1000 clock the base installs;
// with the clock stopped, every lock-out length below comes out as an exact number of seconds.
class PinTest : public test::PrikazyTest {
 protected:
  void SetUp() override {
    PrikazyTest::SetUp();
    hodiny_nastav(1e-9);  // the wall clock moves only when the test moves it
  }
  // The configured default PIN. The tests enter it as the valid PIN while no own PIN is set, and
  // as a wrong one after a change.
  std::string pin = konfig::pin_predvoleny;
};

// pin_skontroluj gives no value on success and a refusal sentence otherwise. Surrounding
// whitespace is ignored, including tabs, newlines and the ideographic space, but an inner space,
// an extra digit or a prefix is not. The four wrong entries stay below the five that start a
// lock-out, so the last right entry still passes.
TEST_F(PinTest, PredvolenyPinPlatiLenBezVlastneho) {
  jadro::Jadro j;
  struct Pripad {
    std::string zadany;
    bool spravny;
  };
  for (const auto& p : std::vector<Pripad>{{pin, true},
                                           {" \t" + pin + "\u3000\n", true},
                                           {pin + "5", false},
                                           {pin.substr(0, 3), false},
                                           {"", false},
                                           {"12 34", false},
                                           {pin, true}}) {
    // The input is printed in quotes so that trailing whitespace shows in a failure message.
    EXPECT_EQ(!jadro::pin_skontroluj(j, p.zadany).has_value(), p.spravny) << "'" << p.zadany << "'";
  }
  // Once an own PIN is set, the default no longer opens, although it was valid a moment before.
  j.pin_zmen("246810");
  EXPECT_EQ(jadro::pin_skontroluj(j, pin), std::optional<std::string>("PIN nesedí"));
  EXPECT_EQ(jadro::pin_skontroluj(j, " 246810 "), std::nullopt);
  EXPECT_EQ(jadro::pin_skontroluj(j, "24681"), std::optional<std::string>("PIN nesedí"));
}

// Failures one to four are only counted. The fifth sets a 30 s lock-out, and each later failure
// doubles it (6th 60, 7th 120, 8th 240, 9th would be 480) up to a cap of 300 s. During a lock-out
// every entry, right or wrong, is refused with the remaining seconds, is not counted and does not
// move the end (30 − 10 = 20, then 20 − 19 = 1). An attempt made exactly at the end is checked
// normally, and a right PIN resets the count to zero.
TEST_F(PinTest, ZamokPoZlychPinoch) {
  spusti();
  struct Krok {
    std::int64_t posun;     // seconds the clock moves before the attempt
    bool spravny;           // the right PIN is entered
    std::string odmietnutie;  // empty: the check passes
    std::uint32_t chyby;
    std::int64_t zamok;     // lock-out end relative to the attempt, 0: none set by it
  };
  const std::string zly = "PIN nesedí";
  const std::vector<Krok> kroky = {
      {0, false, zly, 1, 0},
      {0, false, zly, 2, 0},
      {0, false, zly, 3, 0},
      {0, false, zly, 4, 0},
      {0, false, zly, 5, 30},
      {10, true, "Priveľa zlých pokusov — skús znova o 20 s", 5, 20},  // not compared, not counted
      {19, false, "Priveľa zlých pokusov — skús znova o 1 s", 5, 1},
      {1, false, zly, 6, 60},  // the count goes on after the lock-out ended
      {60, false, zly, 7, 120},
      {120, false, zly, 8, 240},
      {240, false, zly, 9, 300},
      {300, false, zly, 10, 300},
      {300, false, zly, 11, 300},
      {300, true, "", 0, 0},
      {0, false, zly, 1, 0},
  };
  std::size_t zle = 0;
  for (std::size_t i = 0; i < kroky.size(); ++i) {
    const auto& k = kroky[i];
    hodiny->posun(k.posun);
    // Read before the check so that the expected lock-out end is relative to this attempt; the
    // stopped clock means the check sees the same second.
    const auto teraz = jadro::cas_zisti();
    const auto r = jadro::pin_skontroluj(app->jadro(), k.spravny ? pin : "9999");
    EXPECT_EQ(r.value_or(""), k.odmietnutie) << "krok " << i;
    const auto b = app->jadro().beh_klonuj();
    EXPECT_EQ(b.pin_chyby, k.chyby) << "krok " << i;
    if (k.zamok != 0) {
      EXPECT_EQ(b.pin_zamok_do - teraz, k.zamok) << "krok " << i;
    }
    // Only plain wrong-PIN answers are counted: 5 + 6 + 1 = 12. The journal must hold exactly that
    // many lines, so lock-out refusals write none.
    if (r == zly) ++zle;
  }
  EXPECT_EQ(zle, 12u);
  EXPECT_EQ(test::pocet_vyskytov(dennik(), " zlý PIN\n"), zle);
}

// During a lock-out, over_pin answers false instead of refusing and leaves the lock-out end where
// it was. A command that needs the PIN is refused with the remaining time. At exactly 30 s the
// right PIN passes and the count is cleared.
TEST_F(PinTest, OverPinPocasZamkuNepredlzi) {
  spusti();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(uspech(zavolaj("over_pin", {{"pin", "0000"}}), false));
  const auto zamok_do = app->jadro().beh_klonuj().pin_zamok_do;
  hodiny->posun(29);
  EXPECT_TRUE(uspech(zavolaj("over_pin", {{"pin", pin}}), false));
  EXPECT_EQ(app->jadro().beh_klonuj().pin_zamok_do, zamok_do);
  EXPECT_TRUE(odmietnute(zavolaj("odpoj", {{"pin", pin}}), "Priveľa zlých pokusov — skús znova o 1 s"));
  hodiny->posun(1);
  EXPECT_TRUE(uspech(zavolaj("over_pin", {{"pin", pin}}), true));
  EXPECT_EQ(app->jadro().beh_klonuj().pin_chyby, 0u);
}

// Setting a PIN, even the same one again, draws a new 16-character alphanumeric salt, so the
// stored hash changes too; the hash must equal pin_hash_vypocitaj of the PIN and that salt. After
// a restart from the saved settings, the changed PIN still holds but the lock-out does not.
TEST_F(PinTest, ZmenenyPinPrezijeRestartAZamokNie) {
  spusti();
  ASSERT_TRUE(uspech(zavolaj("nastav_pin", {{"stary", pin}, {"novy", "55667788"}}), "PIN zmenený"));
  const auto prva = app->jadro().nastavenia_ziskaj();
  ASSERT_TRUE(uspech(zavolaj("nastav_pin", {{"stary", "55667788"}, {"novy", "55667788"}}), "PIN zmenený"));
  const auto druha = app->jadro().nastavenia_ziskaj();
  EXPECT_NE(prva.pin_sol, druha.pin_sol);
  EXPECT_NE(prva.pin_hash, druha.pin_hash);
  for (const auto* n : {&prva, &druha}) {
    ASSERT_EQ(n->pin_sol.size(), 16u);
    EXPECT_EQ(n->pin_sol.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
              std::string::npos);
    EXPECT_EQ(n->pin_hash, jadro::pin_hash_vypocitaj("55667788", n->pin_sol));
  }
  // The answers are ignored; the five failures set the lock-out, so the right PIN then answers
  // false.
  for (int i = 0; i < 5; ++i) zavolaj("over_pin", {{"pin", "0000"}});
  EXPECT_TRUE(uspech(zavolaj("over_pin", {{"pin", "55667788"}}), false));  // locked out

  // The old app is destroyed first, then a new one starts from the settings read back by
  // nastavenia_nacitaj.
  app.reset();
  spusti(jadro::nastavenia_nacitaj());
  EXPECT_TRUE(uspech(zavolaj("over_pin", {{"pin", pin}}), false));
  EXPECT_TRUE(uspech(zavolaj("over_pin", {{"pin", "55667788"}}), true));
}

}  // namespace
