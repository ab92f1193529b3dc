// The technician's clipboard requests through the session loop: the gate
// of admission and control, the character counts, the 100,000-character
// cut, the event and the notification, the platform's errors.
#include <atomic>

#include "fakes/schranka.hpp"
#include "plocha/protokol.hpp"
#include "plocha/schranka.hpp"
#include "plocha/stav.hpp"
#include "pomocka_plochy.hpp"

namespace {

using namespace plocha;
using nlohmann::json;

class Schranka : public test::Relacia {
 protected:
  void SetUp() override {
    Relacia::SetUp();
    schranka = std::make_shared<test::FalosnaSchranka>();
    schranka_platforma_nastav(schranka);
  }
  void TearDown() override {
    Relacia::TearDown();
    schranka_platforma_nastav(nullptr);
  }
  void spusti_relaciu(const std::string& rozsah) {
    soket = pripajac.pridaj_soket();
    ASSERT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: pripájam");
    soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true,"technik":"T","rozsah":)" + rozsah + "}");
    ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
  }
  // Sends a message and waits for the given number of frames after it (the
  // loop's own "zije", sent on its timer at any moment, not counted).
  std::vector<std::string> poziadaj(const std::string& sprava, std::size_t n) {
    const auto pred = soket->odoslane().size();
    soket->posli(sprava);
    auto po = [&] {
      auto o = soket->odoslane();
      std::vector<std::string> v(o.begin() + static_cast<std::ptrdiff_t>(std::min(pred, o.size())), o.end());
      std::erase(v, R"({"t":"zije"})");
      return v;
    };
    EXPECT_TRUE(caka_na([&] { return po().size() >= n; })) << sprava;
    return po();
  }
  bool oznamene(const std::string& text) {
    return caka_na([&] { return obsahuje(shell->zaznam(), "oznamenie:Dorventis — vzdialená podpora:" + text); });
  }
  static std::string udalost(const std::string& s) { return json{{"s", s}, {"t", "udalost"}}.dump(); }
  static std::string chyba(const std::string& s) { return json{{"s", s}, {"t", "chyba"}}.dump(); }

  std::shared_ptr<test::FalosnaSchranka> schranka;
  std::shared_ptr<test::FalosnySoket> soket;
};

TEST_F(Schranka, ObomaSmermi) {
  spusti_relaciu(R"({"ovladanie":true})");
  // Three accented letters are three characters.
  EXPECT_EQ(poziadaj(R"({"t":"schranka","s":"čťž"})", 1),
            std::vector<std::string>{udalost("Technik vložil text do schránky (3 znakov)")});
  EXPECT_EQ(schranka->text(), "čťž");
  EXPECT_TRUE(oznamene("Technik vložil text do schránky (3 znakov)"));

  EXPECT_EQ(poziadaj(R"({"t":"schranka","s":""})", 1),
            std::vector<std::string>{udalost("Technik vložil text do schránky (0 znakov)")});
  EXPECT_EQ(schranka->text(), "");

  std::string dlhy;
  for (int i = 0; i < 150000; ++i) dlhy += i % 2 ? "a" : "é";
  EXPECT_EQ(poziadaj(json{{"t", "schranka"}, {"s", dlhy}}.dump(), 1),
            std::vector<std::string>{udalost("Technik vložil text do schránky (100000 znakov)")});
  EXPECT_EQ(schranka->text(), znaky_prvych(dlhy, 100000));

  // Reading: the first 100,000 characters travel, the event counts them all.
  std::string citany;
  for (int i = 0; i < 120000; ++i) citany += i % 3 ? "x" : "ľ";
  schranka->nastav(citany);
  const auto o = poziadaj(R"({"t":"schranka_ziadost"})", 2);
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0], json({{"s", znaky_prvych(citany, 100000)}, {"t", "schranka"}}).dump());
  EXPECT_EQ(o[1], udalost("Technik si prečítal schránku (120000 znakov)"));
  EXPECT_TRUE(oznamene("Technik si prečítal schránku (120000 znakov)"));
  EXPECT_FALSE(v_denniku("schránk"));  // clipboard actions are not journalled
}

TEST_F(Schranka, ChybyPlatformy) {
  spusti_relaciu(R"({"ovladanie":true})");
  schranka->nastav(std::nullopt);  // an image only, or nothing
  EXPECT_EQ(poziadaj(R"({"t":"schranka_ziadost"})", 1),
            std::vector<std::string>{chyba(std::string("schránka: ") + platforma::schranka_bez_textu)});
  schranka->chyba(platforma::schranka_nepodporovana);
  EXPECT_EQ(poziadaj(R"({"t":"schranka","s":"x"})", 1),
            std::vector<std::string>{chyba(std::string("schránka: ") + platforma::schranka_nepodporovana)});
  // The session goes on.
  schranka->chyba(std::nullopt);
  EXPECT_EQ(poziadaj(R"({"t":"schranka","s":"ok"})", 1),
            std::vector<std::string>{udalost("Technik vložil text do schránky (2 znakov)")});
  // Without a platform clipboard the window-less form answers.
  schranka_platforma_nastav(nullptr);
  EXPECT_EQ(poziadaj(R"({"t":"schranka_ziadost"})", 1),
            std::vector<std::string>{chyba(std::string("schránka: ") + platforma::schranka_nepodporovana)});
}

TEST_F(Schranka, BezOvladaniaOdmietnuteZakazdym) {
  spusti_relaciu(R"({"obraz":true,"subory":true})");
  schranka->nastav("tajné");
  const std::string odmietnutie = chyba("schránka ide len po súhlase obsluhy a s ovládaním");
  for (const char* m : {R"({"t":"schranka","s":"x"})", R"({"t":"schranka_ziadost"})", R"({"t":"schranka","s":"y"})"})
    EXPECT_EQ(poziadaj(m, 1), std::vector<std::string>{odmietnutie}) << m;
  EXPECT_EQ(schranka->text(), "tajné");
  for (const auto& z : shell->zaznam()) EXPECT_EQ(z.find("oznamenie:"), std::string::npos) << z;
}

// The person ends the session while a clipboard write waits to be made:
// the write is not made, and neither the technician nor the person is told
// of it.
TEST_F(Schranka, ZapisPoKonciNeplati) {
  spusti_relaciu(R"({"ovladanie":true})");
  schranka->nastav("osoby");
  schranka->pred_zapisom_ = [&] { plocha::plocha_relacia_ukonci(*app); };
  soket->posli(R"({"t":"schranka","s":"technika"})");
  ASSERT_TRUE(caka_na([&] { return obsahuje(soket->odoslane(), "<close>"); }));
  EXPECT_EQ(schranka->text(), "osoby");
  for (const auto& o : soket->odoslane()) EXPECT_EQ(o.find("Technik vložil"), std::string::npos) << o;
  for (const auto& z : shell->zaznam()) EXPECT_EQ(z.find("oznamenie:"), std::string::npos) << z;
}

// A write that meets the stop is told from what became of it: one that took
// effect right before the stop replaced the person's clipboard and is told
// to the person and the technician; one its check called off, or one that
// failed once the session had stopped, is told to no one.
TEST_F(Schranka, ZapisPriZastaveniOznamiToCoSaStalo) {
  struct Pripad {
    const char* nazov;
    std::string text;
    bool pred_zapisom;  // the stop comes before the write (else right after it took effect)
    std::optional<std::string> chyba;  // the platform's failure
    std::string schranka;  // the clipboard afterwards
    bool oznamene;
  };
  // Those told nothing first: a notification shown in their place would be
  // seen by the cases after them.
  const Pripad pripady[] = {
      {"odvolaný", "iný", true, std::nullopt, "osoby", false},
      {"chyba po zastavení", "tretí", true, platforma::schranka_nepodporovana, "osoby", false},
      {"zastavené hneď po zápise", "technika", false, std::nullopt, "technika", true},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    schranka->nastav("osoby");
    schranka->chyba(p.chyba);
    std::atomic<bool> zastavene{false};
    schranka->pred_zapisom_ = [&] {
      if (p.pred_zapisom) zastavene = true;
    };
    schranka->po_zapise_ = [&] { zastavene = true; };
    auto ramce = boost::asio::co_spawn(app->prostredie().executor(),
                                       schranka_nastav(*app, p.text, [&] { return zastavene.load(); }),
                                       boost::asio::use_future)
                     .get();
    const std::string oznam = "Technik vložil text do schránky (" + std::to_string(znakov(p.text)) + " znakov)";
    EXPECT_EQ(ramce, p.oznamene ? std::vector<std::string>{udalost(oznam)} : std::vector<std::string>{});
    EXPECT_EQ(schranka->text(), p.schranka);
    if (p.oznamene) {
      EXPECT_TRUE(oznamene(oznam));
    } else {
      for (const auto& z : shell->zaznam()) EXPECT_EQ(z.find("oznamenie:"), std::string::npos) << z;
    }
  }
}

}  // namespace
