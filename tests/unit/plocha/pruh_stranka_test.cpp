// The session bar's page after its process ended: it is loaded again and the
// session goes on; a page that is not back within 10 s, or ends again within
// 60 s of coming back, ends the session as End in the bar does, and declines
// a request still waiting for the person's answer.
#include <gtest/gtest.h>

#include <functional>

#include "plocha/pruh.hpp"
#include "plocha/stav.hpp"
#include "pomocka_plochy.hpp"

namespace {

using namespace std::chrono_literals;
using platforma::KoniecStranky;
using namespace plocha;
using test::Relacia;

const std::string spadol = "proces stránky spadol alebo ho niekto ukončil";

class PruhPoPade : public Relacia {
 protected:
  // Runs the work on the main thread and waits for it.
  void na_hlavnom(const std::function<void()>& f) { EXPECT_TRUE(app->hlavne().vykonaj(f)); }
  // A session whose bar shows the phase.
  std::shared_ptr<test::FalosnySoket> relacia(const std::string& faza) {
    auto soket = pripajac.pridaj_soket();
    plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
    if (faza == "ziadost")
      soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdenie":"ano","technik":"T"})");
    // A bar of an earlier session is replaced, not reached.
    EXPECT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == faza && shell->okno("plocha"); }));
    return soket;
  }
  // The session's bar window, once it is there.
  test::ZaznamoveOkno* pruh() { return shell->vytvorene("plocha"); }
  // The bar's page process ends; `spat`: its page then comes back at once.
  void skonci(bool spat, KoniecStranky dovod = KoniecStranky::pad) {
    na_hlavnom([&] {
      pruh_stranka_skoncila(*app, *pruh(), dovod);
      if (spat) pruh()->nacitane();
    });
  }
  long obnovy() {
    const auto v = pruh()->volania();
    return std::count(v.begin(), v.end(), "obnov");
  }
  // The session ended as End in the bar ends it.
  void ukoncena_ako_koniec(test::FalosnySoket& soket) {
    ASSERT_TRUE(caka_na([&] { return v_denniku("vzdialená plocha: koniec (ukončené na zariadení)"); })) << dennik();
    EXPECT_TRUE(v_denniku("vzdialená plocha: ukončená obsluhou z pruhu"));
    EXPECT_TRUE(caka_na([&] { return v_denniku("vzdialená plocha: ukončená, kiosk zamknutý späť"); }));
    EXPECT_TRUE(caka_na([&] { return obsahuje(soket.odoslane(), "<close>"); }));
    EXPECT_TRUE(obsahuje(soket.odoslane(), R"({"s":"Obsluha ukončila vzdialenú podporu","t":"udalost"})"));
    EXPECT_EQ(odomknute_do(), 0);
  }
};

TEST_F(PruhPoPade, StrankaSaVratiARelaciaIdeDalej) {
  auto soket = relacia("pripojeny");
  skonci(true, KoniecStranky::pamat);
  EXPECT_EQ(obnovy(), 1);
  EXPECT_TRUE(v_denniku(
      "vzdialená plocha: okno pruhu (pripojeny) — proces stránky prekročil limit pamäte, načítavam ho znova"));
  EXPECT_TRUE(v_denniku("vzdialená plocha: pruh je späť"));
  // Past the 10 s a page that is back has, and past the 60 s it must last:
  // a later end is loaded again too.
  const auto od = hodiny->teraz();
  ASSERT_TRUE(caka_na([&] { return hodiny->teraz() - od > pruh_pokoj_po_navrate + 1s; }));
  EXPECT_TRUE(plocha::plocha_bezi(*app));
  EXPECT_EQ(plocha_stav_kopia(*app).faza, "pripojeny");
  skonci(true);
  EXPECT_EQ(obnovy(), 2);
  EXPECT_TRUE(plocha::plocha_bezi(*app));
  EXPECT_FALSE(v_denniku("nemá funkčné Ukončiť"));
}

TEST_F(PruhPoPade, DruhyKoniecDo60sUkonciRelaciu) {
  auto soket = relacia("pripojeny");
  na_hlavnom([&] {
    pruh_stranka_skoncila(*app, *pruh(), KoniecStranky::pad);
    pruh()->nacitane();
    pruh_stranka_skoncila(*app, *pruh(), KoniecStranky::pad);
  });
  EXPECT_EQ(obnovy(), 1);
  EXPECT_TRUE(v_denniku("vzdialená plocha: pruh nemá funkčné Ukončiť (" + spadol +
                        " znova do 60 s) — relácia končí, ako keby obsluha klikla Ukončiť"));
  ukoncena_ako_koniec(*soket);
}

TEST_F(PruhPoPade, StrankaBezNavratuDo10sUkonciRelaciu) {
  auto soket = relacia("pripojeny");
  skonci(false);
  EXPECT_EQ(obnovy(), 1);
  ukoncena_ako_koniec(*soket);
  EXPECT_TRUE(v_denniku("vzdialená plocha: pruh nemá funkčné Ukončiť (stránka sa nevrátila do 10 s)"));
}

// The request's own 60 s on a clock slow enough to answer it in.
class ZiadostPoPade : public PruhPoPade {
 protected:
  double faktor() override { return 10.0; }
  // The person allows the session's request once its bar came back, and the
  // bar's page ends again while the answer is still on its way to the
  // technician (it goes out only when the test lets it; the phase still
  // reads "ziadost"): the bar gives up.
  void povolena_pad_pocas_odoslania(test::FalosnySoket& soket) {
    skonci(true);
    soket.odosielanie_trva(1h, R"("t":"potvrdenie")");
    EXPECT_TRUE(plocha_odpoved(*app, true).hodnota.get<bool>());
    ASSERT_TRUE(caka_na([&] { return soket.odosiela(); }));
    ASSERT_EQ(plocha_stav_kopia(*app).faza, "ziadost");
    skonci(false);
    ASSERT_TRUE(v_denniku("vzdialená plocha: pruh nemá funkčné Ukončiť (" + spadol +
                          " znova do 60 s) — relácia končí, ako keby obsluha klikla Ukončiť"));
  }
};

TEST_F(ZiadostPoPade, UkazeSaZnovaAleboOdmietne) {
  {
    // Back: the request still waits, and Allow admits.
    auto soket = relacia("ziadost");
    skonci(true);
    EXPECT_EQ(obnovy(), 1);
    EXPECT_TRUE(v_denniku("vzdialená plocha: okno pruhu (ziadost) — " + spadol + ", načítavam ho znova"));
    EXPECT_EQ(plocha_stav_kopia(*app).faza, "ziadost");
    EXPECT_TRUE(plocha_odpoved(*app, true).hodnota.get<bool>());
    EXPECT_TRUE(caka_na([&] { return obsahuje(soket->odoslane(), R"({"ok":true,"t":"potvrdenie"})"); }));
    EXPECT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
    plocha::plocha_relacia_ukonci(*app);
    ASSERT_TRUE(caka_na([&] { return !plocha::plocha_bezi(*app) && pruh()->zatvorene; }));
  }
  // Not back: the request is declined.
  auto soket = relacia("ziadost");
  skonci(false);
  ASSERT_TRUE(caka_na([&] { return v_denniku("vzdialená plocha: koniec (obsluha odmietla vzdialený prístup)"); }))
      << dennik();
  EXPECT_TRUE(v_denniku("vzdialená plocha: žiadosť sa nedá ukázať (stránka sa nevrátila do 10 s) — odmietnutá"));
  EXPECT_TRUE(obsahuje(soket->odoslane(), R"({"ok":false,"t":"potvrdenie"})"));
  EXPECT_FALSE(v_denniku("obsluha klikla Odmietnuť"));
}

// The bar gives up while the person's Allow is on its way: nothing is
// declined, and the session, once admitted, ends as End ends it.
TEST_F(ZiadostPoPade, PovolenaPocasOdoslaniaSaPoPrijatiUkonci) {
  auto soket = relacia("ziadost");
  ASSERT_NO_FATAL_FAILURE(povolena_pad_pocas_odoslania(*soket));
  soket->odosielanie_trva(0s);
  ukoncena_ako_koniec(*soket);
  EXPECT_TRUE(obsahuje(soket->odoslane(), R"({"ok":true,"t":"potvrdenie"})"));
  const auto d = dennik();
  EXPECT_LT(d.find("vzdialená plocha: technik pripojený, kiosk odomknutý"),
            d.find("vzdialená plocha: ukončená obsluhou z pruhu"));
  EXPECT_EQ(d.find("odmietnutá"), std::string::npos);
}

// The same give-up, but the session, once admitted, ends before the bar has
// shown it admitted: the next session, admitted without a request, is not
// ended by it.
TEST_F(ZiadostPoPade, VzdanieNeprejdeDoDalsejRelacie) {
  {
    auto soket = relacia("ziadost");
    ASSERT_NO_FATAL_FAILURE(povolena_pad_pocas_odoslania(*soket));
    // The bar's work waits on the main thread until the session is over.
    na_hlavnom([&] {
      plocha::plocha_relacia_ukonci(*app);
      EXPECT_TRUE(caka_na([&] { return v_denniku("vzdialená plocha: koniec ("); })) << dennik();
    });
    ASSERT_TRUE(caka_na([&] { return !plocha::plocha_bezi(*app) && pruh()->zatvorene; })) << dennik();
    ASSERT_TRUE(v_denniku("technik pripojený"));
  }
  auto soket = relacia("pripojeny");
  // The bar has shown the admitted session; it goes on.
  ASSERT_TRUE(app->hlavne().vykonaj([] {}));
  EXPECT_TRUE(plocha::plocha_bezi(*app));
  EXPECT_FALSE(v_denniku("ukončená obsluhou z pruhu")) << dennik();
}

}  // namespace
