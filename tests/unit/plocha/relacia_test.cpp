// The session from its start to its end on a scripted link: the start's
// answers, admission with and without the person at the computer, the end
// sequence, reconnects and the time limits on a scaled clock.
#include <signal.h>

#include "plocha/pripajanie.hpp"
#include "plocha/pruh.hpp"
#include "plocha/stav.hpp"
#include "pomocka_plochy.hpp"
#include "podpora/podpora.hpp"

namespace {

using namespace plocha;
using test::Relacia;

const std::string zije = R"({"t":"zije"})";

TEST_F(Relacia, OdpovedeStartu) {
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", "0123456789abcdef0123456789abcde", std::nullopt),
            "plocha: neplatná relácia");
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id + "0", std::nullopt), "plocha: neplatná relácia");
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", "0123456789abcdef0123456789abcdeg", std::nullopt),
            "plocha: neplatná relácia");
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "", id, std::nullopt), "plocha: zariadenie nie je spárované");
  auto& nap = plocha::plocha(*app).napojenia;
  nap.snimanie_mozne = [] { return false; };
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt),
            "plocha: chýba oprávnenie Nahrávanie obrazovky — Nastavenia systému → Súkromie a bezpečnosť → "
            "Nahrávanie obrazovky → povoliť Tellavora");
  EXPECT_FALSE(plocha::plocha_bezi(*app));
  nap.snimanie_mozne = [] { return true; };
  nap.ovladanie_mozne = [] { return false; };
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api/", "tok", "  0123456789ABCDEF0123456789abcdef\n", std::nullopt),
            "plocha: pripájam — len obraz, chýba oprávnenie Prístupnosť");
  EXPECT_TRUE(plocha::plocha_bezi(*app));
  nap.ovladanie_mozne = [] { return true; };
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: už beží");
  ASSERT_TRUE(caka_na([&] { return !pripajac.pokusy().empty(); }));
  EXPECT_EQ(pripajac.pokusy()[0],
            (std::pair<std::string, std::string>{"wss://api/api/pair/plocha?r=" + id, "tok"}));
}

TEST_F(Relacia, AdresyRelacie) {
  EXPECT_EQ(relacia_adresa_zostav(" https://a.b// ", id, std::nullopt), "wss://a.b/api/pair/plocha?r=" + id);
  EXPECT_EQ(relacia_adresa_zostav("http://127.0.0.1:8080", id, std::nullopt),
            "ws://127.0.0.1:8080/api/pair/plocha?r=" + id);
  EXPECT_EQ(relacia_adresa_zostav("ftp://x", id, std::nullopt), "ftp://x/api/pair/plocha?r=" + id);
  EXPECT_EQ(relacia_adresa_zostav("https://a.b/", id, std::string("123456789")),
            "wss://a.b/api/pair/podpora/plocha?id=123456789&r=" + id);
}

TEST_F(Relacia, BezNastaveniaPriznaPo3sAUkoncenieVratiZariadenie) {
  auto soket = pripajac.pridaj_soket();
  const auto pred = hodiny->unix_s();
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: pripájam");
  ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
  const auto odoslane = soket->odoslane();
  ASSERT_GE(odoslane.size(), 2u);
  EXPECT_TRUE(odoslane[0].starts_with(R"({"android":0,"h":982,)")) << odoslane[0];
  EXPECT_EQ(odoslane[1], zije);
  EXPECT_TRUE(v_denniku("vzdialená plocha: pripojená (012345…)"));
  EXPECT_TRUE(v_denniku("vzdialená plocha: server neposlal nastavenie — bez súhlasu obsluhy (starší server)"));
  EXPECT_TRUE(v_denniku("vzdialená plocha: technik pripojený, kiosk odomknutý"));
  EXPECT_GE(odomknute_do(), pred + 3660);
  const int bdenie = bdenie_pid(*app);
  EXPECT_GT(bdenie, 0);
  auto info = plocha::relacia_info_skopiruj(*app);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->relacia, id);
  EXPECT_TRUE(info->potvrdene);

  // Several "zije" come, 10 s apart.
  ASSERT_TRUE(caka_na([&] {
    const auto o = soket->odoslane();
    return std::count(o.begin(), o.end(), zije) >= 2;
  }));

  // The end from the bar.
  EXPECT_TRUE(pruh_stav_json(plocha_stav_zostav(*app))["faza"] == "pripojeny");
  EXPECT_TRUE(plocha_ukonci(*app).hodnota.get<bool>());
  EXPECT_FALSE(plocha::plocha_bezi(*app));
  ASSERT_TRUE(caka_na([&] { return bdenie_pid(*app) == 0 && plocha::relacia_koniec_cas(*app) != 0; }));
  ASSERT_TRUE(caka_na([&] { return v_denniku("vzdialená plocha: koniec (ukončené na zariadení)"); }));
  const auto o = soket->odoslane();
  ASSERT_GE(o.size(), 3u);
  EXPECT_EQ(o[o.size() - 3], R"({"s":"Obsluha ukončila vzdialenú podporu","t":"udalost"})");
  EXPECT_EQ(o[o.size() - 2], R"({"t":"koniec"})");
  EXPECT_EQ(o.back(), "<close>");
  EXPECT_EQ(odomknute_do(), 0);
  EXPECT_EQ(plocha_stav_kopia(*app), PlochaStav{});
  EXPECT_FALSE(plocha::relacia_info_skopiruj(*app));
  EXPECT_TRUE(v_denniku("vzdialená plocha: ukončená, kiosk zamknutý späť"));
  EXPECT_TRUE(v_denniku("vzdialená plocha: ukončená obsluhou z pruhu"));
  EXPECT_NE(::kill(bdenie, 0), 0);  // reaped
  EXPECT_TRUE(caka_na([&] { return obsahuje(shell->zaznam(), "polozka_povol:plocha_koniec:0"); }));
  EXPECT_TRUE(obsahuje(shell->zaznam(), "polozka_povol:plocha_koniec:1"));
  EXPECT_TRUE(podpora_upozornena());
}

}  // namespace
