// The dispatcher: which names it handles, how it reads arguments, which
// windows it serves.
#include <gtest/gtest.h>

#include <set>

#include "jadro/pin.hpp"
#include "jadro/prikazy.hpp"
#include "pomocka_prikazy.hpp"

namespace {

using test::odmietnute;
using test::uspech;

// Adds nothing to PrikazyTest; the tests rely on its `spusti`, `zavolaj`, `app`, `shell`, `hlavne`
// and `dennik`.
class Dispecer : public test::PrikazyTest {};

// Every command of the interface with its mode (true: task).
const std::vector<std::pair<std::string, bool>> vsetky = {
    {"stav", false},           {"odpoj", false},          {"obnov", false},
    {"ukonci", false},         {"ukazka", false},         {"over_pin", false},
    {"nastav_pin", false},     {"priecinok_dat", false},  {"dennik_posledne", false},
    {"sim_odomkni", false},    {"okno_viditelne", false}, {"zaloha_zmaz", false},
    {"vymaz_vsetko", true},    {"sparuj", true},          {"diagnostika", true},
    {"sken_tlac", true},       {"zaloha_uloz", true},     {"zaloha_obnov", true},
    {"odhlas", true},          {"cookies_vypis", true},   {"podpora_stav", false},
    {"podpora_zapni", false},  {"podpora_vypni", false},  {"podpora_novy_kod", false},
    {"podpora_predvolena", false}, {"podpora_trvale_stav", false}, {"podpora_trvaly_udel", true},
    {"podpora_trvaly_zrus", true}, {"plocha_stav", false}, {"plocha_odpoved", false},
    {"plocha_ukonci", false},  {"plocha_maly", false},    {"aktualizacia_stav", false},
    {"aktualizacia_teraz", true}, {"aktualizacia_odloz", false}, {"aktualizacia_zavri", false},
    {"aktualizacia_skontroluj", true},
};

// Each name in `vsetky` must resolve, carry its own name, and have exactly one handler set:
// `uloha` for the entries marked true, `hned` for the others.
TEST(Prikazy, VsetkySaNajduSoSvojimRezimom) {
  std::set<std::string> mena;
  for (const auto& [meno, uloha] : vsetky) {
    const auto* p = aplikacia::prikaz_najdi(meno);
    ASSERT_NE(p, nullptr) << meno;
    EXPECT_EQ(p->nazov, meno);
    EXPECT_EQ(p->uloha != nullptr, uloha) << meno;
    EXPECT_EQ(p->hned != nullptr, !uloha) << meno;
    mena.insert(meno);
  }
  // The table has 37 entries, so a set of 37 proves no name is listed twice; a duplicate would
  // shrink the set to 36.
  EXPECT_EQ(mena.size(), 37u);
}

// Lookup is exact: names that differ by case, by a leading or trailing space, or by a missing or
// extra character are not handled.
TEST_F(Dispecer, MenaBezPrikazuNieSuObsluzene) {
  spusti();
  for (const std::string meno : {"", "sta", "stavx", "Stav", "STAV", "Over_pin", "podpora_stav ", " stav",
                                 "aktualizacia_skontrolujx", "aktualizacia_skontroluJ", "neexistuje"}) {
    bool odpovedane = false;
    // The reply callback only sets a flag, so the check below proves an unhandled name never
    // answers at all.
    jadro::VolaniePrikazu v{meno, nlohmann::json::object(), "main", [&](jadro::Odpoved) { odpovedane = true; }};
    EXPECT_FALSE(aplikacia::prikaz_obsluz(*app, std::move(v))) << "'" << meno << "'";
    EXPECT_FALSE(odpovedane) << meno;
  }
  // "aktualizacia_skontroluj" has 23 characters, so 24 pins the probe to exactly one extra
  // character after the longest name.
  EXPECT_EQ(std::string("aktualizacia_skontrolujx").size(), 24u);
}

// A missing argument or one of the wrong type refuses the call before the command does anything.
// Grant #7 exists so that `podpora_trvaly_zrus` would visibly change the settings if -7, 7.5 or
// "7" were coerced to 7.
TEST_F(Dispecer, ChybaArgumentuOdmietneABezUcinku) {
  jadro::Nastavenia n;
  n.podpora_trvale.push_back(test::pristup(7, "i", "technik"));
  spusti(n);
  struct Pripad {
    std::string prikaz;
    nlohmann::json argumenty;
  };
  const std::vector<Pripad> pripady = {
      // text
      {"over_pin", nlohmann::json::object()},
      {"over_pin", {{"pin", nullptr}}},
      {"over_pin", {{"pin", 1234}}},
      {"over_pin", nlohmann::json::array({"1234"})},
      {"ukonci", nlohmann::json::object()},  // read even with the kiosk off
      {"nastav_pin", {{"stary", "0000"}}},   // "novy" missing: the old PIN is not even checked
      {"vymaz_vsetko", {{"pin", nullptr}}},
      {"zaloha_zmaz", {{"nazov", false}}},
      // optional text
      {"sparuj", {{"api", "https://x"}}},
      {"sparuj", {{"kod", "123456"}, {"api", 5}}},
      // bool
      {"plocha_maly", nlohmann::json::object()},
      {"plocha_maly", {{"maly", "true"}}},
      {"plocha_odpoved", {{"ok", 1}}},
      {"aktualizacia_odloz", {{"zajtra", nullptr}}},
      // unsigned 16-bit
      {"sken_tlac", nlohmann::json::object()},
      {"sken_tlac", {{"port", -1}}},
      {"sken_tlac", {{"port", 65536}}},
      {"sken_tlac", {{"port", 9100.5}}},
      {"sken_tlac", {{"port", "9100"}}},
      // unsigned 64-bit
      {"podpora_trvaly_zrus", nlohmann::json::object()},
      {"podpora_trvaly_zrus", {{"id", -7}}},
      {"podpora_trvaly_zrus", {{"id", 7.5}}},
      {"podpora_trvaly_zrus", {{"id", "7"}}},
  };
  // Each refusal must name the command, so the error text says which call failed.
  for (const auto& p : pripady) {
    const auto o = zavolaj(p.prikaz, p.argumenty);
    EXPECT_FALSE(o.ok) << p.prikaz << " " << p.argumenty.dump();
    EXPECT_NE(o.chyba.find(p.prikaz), std::string::npos) << o.chyba;
  }
  // These checks run after all the refused calls: no exit value was set, no PIN error was counted,
  // settings still equal `n`, and no event or "zlý PIN" line appeared.
  EXPECT_EQ(hlavne->koniec.load(), -1);
  EXPECT_EQ(app->jadro().beh_klonuj().pin_chyby, 0u);
  EXPECT_EQ(app->jadro().nastavenia_ziskaj(), n);
  EXPECT_EQ(shell->udalosti(), std::vector<std::string>{});
  EXPECT_EQ(dennik().find("zlý PIN"), std::string::npos);
}

// Checks the readers at their limits. 0 and 65535 fit u16, and the u64 maximum fits u64 but is
// refused as u16. A null and an absent key both read as no optional text, and non-ASCII text comes
// back unchanged.
TEST(Argumenty, HraniceCiselAVolitelnyText) {
  const jadro::Argumenty a("x", {{"nula", 0},
                                 {"max16", 65535},
                                 {"max64", std::numeric_limits<std::uint64_t>::max()},
                                 {"nic", nullptr},
                                 {"t", "á"}});
  EXPECT_EQ(a.cislo_u16("nula"), 0);
  EXPECT_EQ(a.cislo_u16("max16"), 65535);
  EXPECT_EQ(a.cislo_u64("max64"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_THROW(a.cislo_u16("max64"), jadro::ChybaArgumentu);
  EXPECT_EQ(a.text_volitelny("nic"), std::nullopt);
  EXPECT_EQ(a.text_volitelny("chyba"), std::nullopt);
  EXPECT_EQ(a.text_volitelny("t"), "á");
  // A number written with a fraction part is not an integer, even when whole.
  const jadro::Argumenty b("x", nlohmann::json::parse(R"({"p": 80.0, "q": 1e2})"));
  EXPECT_THROW(b.cislo_u16("p"), jadro::ChybaArgumentu);
  EXPECT_THROW(b.cislo_u64("q"), jadro::ChybaArgumentu);
}

// Window names are matched exactly; the empty name, an unknown one, a case variant and a suffixed
// one are refused.
TEST_F(Dispecer, NeznameOknoJeOdmietnute) {
  spusti();
  for (const std::string okno : {"", "kiosk", "Main", "main2"}) {
    const auto o = zavolaj("ukazka", nlohmann::json::object(), okno);
    EXPECT_FALSE(o.ok) << okno;
  }
  // `ukazka` stays off, so the refusal happened before the command ran.
  EXPECT_FALSE(app->jadro().nastavenia_ziskaj().ukazka);
  for (const std::string okno : {"main", "nastavenia", "plocha"}) {
    EXPECT_TRUE(uspech(zavolaj("sim_odomkni", nlohmann::json::object(), okno), false)) << okno;
  }
}

// Commands of the neighbouring subsystems answer through the same door.
TEST_F(Dispecer, SusedneSluzby) {
  // Two grants, so removing #7 can be checked to leave exactly #8 both in memory and in the saved
  // file.
  jadro::Nastavenia n;
  n.podpora_trvale.push_back(test::pristup(7, "i", "technik"));
  n.podpora_trvale.push_back(test::pristup(8, "j", "firma"));
  spusti(n);
  EXPECT_TRUE(uspech(zavolaj("podpora_predvolena"), true));
  EXPECT_TRUE(uspech(zavolaj("podpora_novy_kod"), nullptr));
  // The scope check is case-sensitive: "Technik" is a bad scope, while "firma" passes it and is
  // refused for the missing technician session instead.
  EXPECT_TRUE(odmietnute(zavolaj("podpora_trvaly_udel", {{"rozsah", "Technik"}}), "Zlý rozsah"));
  EXPECT_TRUE(odmietnute(zavolaj("podpora_trvaly_udel", {{"rozsah", "firma"}}),
                         "Trvalý prístup sa dá povoliť len počas relácie s technikom"));
  EXPECT_TRUE(uspech(zavolaj("podpora_trvaly_zrus", {{"id", 7}}), nullptr));
  ASSERT_EQ(app->jadro().nastavenia_ziskaj().podpora_trvale.size(), 1u);
  EXPECT_EQ(jadro::nastavenia_nacitaj().podpora_trvale.at(0).id, 8u);
  EXPECT_NE(dennik().find("podpora: majiteľ zrušil trvalý prístup #7\n"), std::string::npos);

  EXPECT_TRUE(uspech(zavolaj("plocha_odpoved", {{"ok", true}}), false));
  EXPECT_TRUE(uspech(zavolaj("plocha_ukonci"), false));
  EXPECT_TRUE(uspech(zavolaj("plocha_maly", {{"maly", true}}), nullptr));
  EXPECT_EQ(zavolaj("plocha_stav").hodnota.at("maly"), true);
  EXPECT_NE(dennik().find("vzdialená plocha: pruh zmenšený na pilulku"), std::string::npos);

  EXPECT_TRUE(odmietnute(zavolaj("aktualizacia_teraz"), "Žiadna nová verzia nie je k dispozícii."));
  EXPECT_TRUE(uspech(zavolaj("aktualizacia_odloz", {{"zajtra", true}}), nullptr));
  EXPECT_TRUE(uspech(zavolaj("aktualizacia_zavri"), nullptr));
  EXPECT_TRUE(uspech(zavolaj("aktualizacia_skontroluj"), nullptr));

  EXPECT_TRUE(odmietnute(zavolaj("zaloha_uloz", {{"nazov", "  "}}), "Zadaj názov zálohy"));
  EXPECT_TRUE(odmietnute(zavolaj("zaloha_uloz", {{"nazov", "ranná"}}),
                         "Kiosk nemá žiadne prihlásenie, ktoré by sa dalo zálohovať"));
  EXPECT_TRUE(odmietnute(zavolaj("zaloha_obnov", {{"nazov", " x "}}), "záloha „ x “ neexistuje"));
  EXPECT_TRUE(odmietnute(zavolaj("sparuj", {{"kod", "123456"}, {"api", nullptr}}),
                         "Nepodarilo sa spojiť so serverom. Skontroluj sieť."));

  // The whole event list is compared in order, so any extra or missing event from one of the calls
  // above fails the test.
  EXPECT_EQ(shell->udalosti(), (std::vector<std::string>{"podpora", "plocha", "aktualizacia", "aktualizacia",
                                                         "stav", "stav"}));
}

// `cookies_vypis` reports the current page and cookie count and logs the count. With every window
// removed it is refused.
TEST_F(Dispecer, CookiesAOdhlasenie) {
  spusti();
  app->jadro().beh_zmen([](jadro::Beh& b) { b.aktualna_stranka = "https://kiosk.x/a"; });
  EXPECT_TRUE(uspech(zavolaj("cookies_vypis"), "stránka: https://kiosk.x/a\ncookies spolu: 0\n"));
  EXPECT_NE(dennik().find("cookies_vypis: 0 cookies\n"), std::string::npos);
  EXPECT_TRUE(uspech(zavolaj("odhlas"), "Cookies a dáta stránok zmazané, stránka znova načítaná"));
  EXPECT_NE(dennik().find("ručne: odhlásiť (cookies zmazané)\n"), std::string::npos);
  shell->okna.clear();
  EXPECT_TRUE(odmietnute(zavolaj("cookies_vypis"), "bez okna"));
}

}  // namespace
