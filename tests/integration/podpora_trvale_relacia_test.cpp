// A grant made during a session that the person at the computer allowed
// lets the same technician's later session in without a dialog: support
// polls the loopback server, the sessions run on a scripted link whose
// technician sends the settings the server gives for each session.
#include <gtest/gtest.h>

#include "platforma/linux/autostart.hpp"
#include "plocha/plocha.hpp"
#include "plocha/pripajanie.hpp"
#include "plocha/pruh.hpp"
#include "plocha/stav.hpp"
#include "podpora_trvale_pomocka.hpp"
#include "skutocna_plocha.hpp"
#include "plocha/pomocka_plochy.hpp"

namespace {

using namespace std::chrono_literals;

class PodporaTrvaleRelacia : public test::PodporaTrvaleTest {
 protected:
  void pripraveny_s_plochou() {
    pripraveny();
    zapni_bez_uloh();
    plocha::miestny_vstup_vynuluj();
    test::skutocna_plocha_nastav(*app, pripajac.pripajac());
  }
  void TearDown() override {
    test::skutocna_plocha_ukonci(app.get());
    PodporaTrvaleTest::TearDown();
  }

  // A session of the technician asked for by the server and started by the
  // support poll, on a new scripted socket.
  std::shared_ptr<test::FalosnySoket> relacia(const std::string& r, const std::string& technik) {
    s.podpora().relacia_nastav(podpora_id, r, technik);
    auto soket = pripajac.pridaj_soket();
    EXPECT_EQ(cyklus(), podpora::Pokracovanie::bezne);
    EXPECT_TRUE(pockaj([&] { return !soket->odoslane().empty(); })) << dennik();
    return soket;
  }
  void nastavenie(test::FalosnySoket& soket, const std::string& r, bool potvrdene) {
    const auto n = s.podpora().nastavenie(podpora_id, r, potvrdene);
    ASSERT_TRUE(n);
    soket.posli(n->dump());
  }
  bool poslal(test::FalosnySoket& soket, const std::string& text) {
    return pockaj([&] {
      const auto o = soket.odoslane();
      return std::find(o.begin(), o.end(), text) != o.end();
    });
  }

  test::FalosnyPripajac pripajac;
};

TEST_F(PodporaTrvaleRelacia, UdelenyTechnikSaNabudunePripojiBezDialogu) {
  pripraveny_s_plochou();
  const std::string r1 = "0123456789abcdef0123456789abcdef";
  const std::string r2 = "fedcba9876543210fedcba9876543210";

  // The first session: the person at the computer allows it, the owner
  // grants the technician permanent access.
  auto soket = relacia(r1, "Jana");
  EXPECT_EQ(pripajac.pokusy().at(0).first,
            "ws" + s.adresa().substr(4) + "/api/pair/podpora/plocha?id=123456789&r=" + r1);
  EXPECT_EQ(udel("technik").chyba, "Najprv technika povoľte tlačidlom Povoliť");
  nastavenie(*soket, r1, false);
  ASSERT_TRUE(pockaj([&] { return plocha::plocha_stav_kopia(*app).faza == "ziadost"; }));
  EXPECT_TRUE(plocha::plocha_odpoved(*app, true).hodnota.get<bool>());
  ASSERT_TRUE(pockaj([&] {
    const auto i = jadro::relacia_info_skopiruj(*app);
    return i && i->potvrdene && i->zaklad == "obsluha";
  }));
  const auto o = udel("technik");
  ASSERT_TRUE(o.ok) << o.chyba;
  const auto grant = n().podpora_trvale.at(0);
  EXPECT_TRUE(platforma::autostart_existuje());
  EXPECT_TRUE(plocha::plocha_relacia_ukonci(*app));
  ASSERT_TRUE(pockaj([&] { return !plocha::plocha_bezi(*app) && plocha::bdenie_pid(*app) == 0; }));

  // The next session of the same technician: the server claims the grant,
  // the device finds it stored and proposes it without asking anybody; the
  // server's confirmation admits the technician.
  soket = relacia(r2, "Jana");
  nastavenie(*soket, r2, false);
  ASSERT_TRUE(poslal(*soket, R"({"ok":true,"t":"potvrdenie","trvaly":)" + std::to_string(grant.id) + "}"));
  EXPECT_TRUE(v_denniku("vzdialená plocha: trvalý prístup #" + std::to_string(grant.id) +
                        " — sedí s uloženým, potvrdzujem bez dialógu"))
      << dennik();
  nastavenie(*soket, r2, true);
  ASSERT_TRUE(pockaj([&] { return plocha::plocha_stav_kopia(*app).faza == "pripojeny"; }));
  EXPECT_EQ(v_denniku_krat("žiada súhlas obsluhy"), 1u);
  EXPECT_EQ(jadro::relacia_info_skopiruj(*app)->zaklad, "trvaly");

  // Revoked here and on the server, the next session asks again.
  EXPECT_TRUE(plocha::plocha_relacia_ukonci(*app));
  ASSERT_TRUE(pockaj([&] { return !plocha::plocha_bezi(*app) && plocha::bdenie_pid(*app) == 0; }));
  EXPECT_EQ(zrus(grant.id).hodnota, nullptr);
  soket = relacia("00000000000000000000000000000001", "Jana");
  nastavenie(*soket, "00000000000000000000000000000001", false);
  ASSERT_TRUE(pockaj([&] { return plocha::plocha_stav_kopia(*app).faza == "ziadost"; }));
  EXPECT_EQ(v_denniku_krat("žiada súhlas obsluhy"), 2u);
}

}  // namespace
