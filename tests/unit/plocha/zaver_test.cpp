// The session's end sequence runs also when an exception leaves the session's
// task: the slot is freed, the lock comes back, the keep-awake child ends and
// the next session is not kept waiting for the end flag.
#include <signal.h>

#include <atomic>
#include <stdexcept>

#include "plocha/stav.hpp"
#include "pomocka_plochy.hpp"

namespace {

using test::Relacia;

// A connection whose release fails once the session on it has ended: the
// loop cancels it first (inside its race), the connect task releases it
// after the loop; that second release throws.
class SoketZlyhaPriZruseni : public test::FalosnySoket {
 public:
  void zrus() override {
    FalosnySoket::zrus();
    if (++zrusenia_ > 1) throw std::runtime_error("uvoľnenie spojenia zlyhalo");
  }

 private:
  std::atomic<int> zrusenia_{0};
};

TEST_F(Relacia, KoniecRelacieAjPriVynimke) {
  auto soket = std::make_shared<SoketZlyhaPriZruseni>();
  pripajac.pridaj({plocha::Pokus::Vysledok::ok, soket, 0, ""});
  plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
  ASSERT_TRUE(caka_na([&] { return plocha::plocha_stav_kopia(*app).faza == "pripojeny"; }));
  ASSERT_GT(odomknute_do(), 0);
  const int bdenie = plocha::bdenie_pid(*app);
  ASSERT_GT(bdenie, 0);

  soket->posli(R"({"t":"koniec","dovod":"hotovo"})");
  ASSERT_TRUE(caka_na([&] { return v_denniku("uvoľnenie spojenia zlyhalo"); })) << dennik();
  EXPECT_TRUE(caka_na([&] { return plocha::relacia_koniec_cas(*app) != 0; })) << dennik();
  EXPECT_FALSE(plocha::plocha_bezi(*app));
  EXPECT_EQ(odomknute_do(), 0);
  EXPECT_TRUE(v_denniku("vzdialená plocha: ukončená, kiosk zamknutý späť"));
  EXPECT_EQ(plocha::bdenie_pid(*app), 0);
  EXPECT_NE(::kill(bdenie, 0), 0) << "the keep-awake child ended";
  EXPECT_FALSE(plocha::relacia_info_skopiruj(*app));

  // The next session does not wait for an end flag that was never set.
  auto druhy = pripajac.pridaj_soket();
  const std::string id2 = "ffffffffffffffffffffffffffffffff";
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id2, std::nullopt), "plocha: pripájam");
  EXPECT_TRUE(caka_na([&] { return !druhy->odoslane().empty(); })) << dennik();
}

}  // namespace
