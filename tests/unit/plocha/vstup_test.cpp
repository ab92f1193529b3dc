// Input commands as the events they post: pointer and drag steps, text in
// pieces that keep surrogate pairs whole, the key table, failures.
#include <gtest/gtest.h>

#include "fakes/obrazovky.hpp"
#include "fakes/vstup.hpp"
#include "plocha/displeje.hpp"
#include "plocha/pripajanie.hpp"
#include "plocha/stav.hpp"
#include "plocha/vstup.hpp"
#include "pomocka_plochy.hpp"

namespace {

using namespace plocha;
using Udalosti = std::vector<std::string>;
using test::Relacia;

class Vstup : public ::testing::Test {
 protected:
  void SetUp() override {
    obrazovky = std::make_shared<test::FalosneObrazovky>();
    obrazovky->monitory_nastav(std::vector<platforma::MonitorSystemu>{{0, 0, 0, 1000, 800, true}});
    obrazovky_platforma_nastav(obrazovky);
    miestny_vstup_vynuluj();
    zvoleny_monitor_nastav(0);
    vstup = std::make_shared<test::ZaznamovyVstup>();
    vstup_platforma_nastav(vstup);
  }
  void TearDown() override {
    vstup_platforma_nastav(nullptr);
    obrazovky_platforma_nastav(nullptr);
  }
  std::shared_ptr<test::FalosneObrazovky> obrazovky;
  std::shared_ptr<test::ZaznamovyVstup> vstup;
};

TEST(VstupKroky, TahATextoveKusy) {
  struct Tah {
    std::uint32_t ms, krokov, pauza;
  };
  for (const auto& t : {Tah{50, 3, 12}, Tah{3000, 120, 24}, Tah{60, 3, 15}, Tah{300, 18, 15}}) {
    const auto k = tah_kroky(t.ms);
    EXPECT_EQ(k.krokov, t.krokov) << t.ms;
    EXPECT_EQ(k.pauza_ms, t.pauza) << t.ms;
  }
  auto dlzky = [](const std::string& s) {
    std::vector<std::size_t> d;
    for (const auto& k : text_kusy(s)) d.push_back(k.size());
    return d;
  };
  EXPECT_EQ(dlzky(std::string(45, 'x')), (std::vector<std::size_t>{20, 20, 5}));
  // An emoji (two UTF-16 units) that would straddle the 20-unit border goes whole into the next piece.
  const std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_EQ(dlzky(std::string(19, 'x') + emoji + "y"), (std::vector<std::size_t>{19, 3}));
  EXPECT_EQ(dlzky(std::string(18, 'x') + emoji + "y"), (std::vector<std::size_t>{20, 1}));
  EXPECT_EQ(text_kusy("ľ" + emoji)[0], (std::u16string{u'ľ', char16_t(0xD83D), char16_t(0xDE00)}));
}

TEST_F(Vstup, PrikazyAkoUdalosti) {
  struct Pripad {
    VstupPrikaz prikaz;
    std::optional<std::string> chyba;
    Udalosti udalosti;
  };
  const std::string nepoznam_f13 = "kláves f13 na Macu nepoznám";
  const Pripad pripady[] = {
      {vstup::Tap{0.5, 0.25}, {}, {"pohyb 500,200", "tlacidlo 1 dole", "pohyb 500,200", "tlacidlo 1 hore"}},
      {vstup::Dlho{1, 1}, {}, {"pohyb 1000,800", "tlacidlo 3 dole", "pohyb 1000,800", "tlacidlo 3 hore"}},
      {vstup::Pohyb{0, 0}, {}, {"pohyb 0,0"}},
      {vstup::Koliesko{0.1, 0.1, 5, -3}, {}, {"pohyb 100,80", "koliesko 5,-3"}},
      {vstup::Tah{0, 0, 0.3, 0.3, 50},
       {},
       {"pohyb 0,0", "tlacidlo 1 dole", "pohyb 100,80", "pohyb 200,160", "pohyb 300,240", "pohyb 300,240",
        "tlacidlo 1 hore"}},
      {vstup::Text{"aľ"}, {}, {"znak U+0061", "znak U+013E"}},
      {vstup::Text{"\xF0\x9F\x98\x80"}, {}, {"znak U+1F600"}},
      {vstup::Enter{}, {}, {"klaves 0xff0d dole", "klaves 0xff0d hore"}},
      {vstup::Klaves{"a", {"cmd"}}, {}, {"klaves 0xffeb dole", "klaves 0x61 dole", "klaves 0x61 hore", "klaves 0xffeb hore"}},
      {vstup::Klaves{"a", {"ctrl", "shift"}},
       {},
       {"klaves 0xffe3 dole", "klaves 0xffe1 dole", "klaves 0x61 dole", "klaves 0x61 hore", "klaves 0xffe1 hore",
        "klaves 0xffe3 hore"}},
      {vstup::Klaves{"5", {}}, {}, {"znak U+0035"}},
      {vstup::Klaves{"5", {"ctrl"}}, {}, {"klaves 0xffe3 dole", "klaves 0x35 dole", "klaves 0x35 hore", "klaves 0xffe3 hore"}},
      {vstup::Klaves{"f12", {}}, {}, {"klaves 0xffc9 dole", "klaves 0xffc9 hore"}},
      {vstup::Klaves{"f01", {}}, {}, {"klaves 0xffbe dole", "klaves 0xffbe hore"}},
      {vstup::Klaves{"spat", {}}, {}, {"klaves 0xff1b dole", "klaves 0xff1b hore"}},
      {vstup::Klaves{"medzera", {}}, {}, {"klaves 0x20 dole", "klaves 0x20 hore"}},
      {vstup::Klaves{"f13", {}}, nepoznam_f13, {}},
      {vstup::Klaves{"f0", {}}, "kláves f0 na Macu nepoznám", {}},
      {vstup::Klaves{"F1", {}}, "kláves F1 na Macu nepoznám", {}},
      {vstup::Klaves{"spat", {"cmd"}}, "kláves spat na Macu nepoznám", {}},
      {vstup::Klaves{"prehlad", {"alt"}}, "kláves prehlad na Macu nepoznám", {}},
      {vstup::Klaves{"domov", {"alt"}}, "kláves domov na Macu nepoznám", {}},
      {vstup::Klaves{"prehlad", {}}, "na tomto zariadení sa prehľad okien na diaľku neotvára", {}},
      {vstup::Klaves{"oznamenia", {"cmd"}}, "na Macu sa Centrum oznámení na diaľku neotvára", {}},
  };
  for (const auto& p : pripady) {
    auto v = std::make_shared<test::ZaznamovyVstup>();
    vstup_platforma_nastav(v);
    EXPECT_EQ(vstup_vloz(p.prikaz), p.chyba) << p.prikaz.index();
    EXPECT_EQ(v->udalosti(), p.udalosti) << p.prikaz.index();
  }
}

TEST_F(Vstup, ZlyhanieZastaviPrikazAOknoSaZatvori) {
  // The press fails: no release follows.
  vstup->zlyhaj_na(1);
  EXPECT_EQ(vstup_vloz(vstup::Tap{0.5, 0.5}), "udalosť myši sa nevytvorila — chýba Prístupnosť?");
  EXPECT_EQ(vstup->udalosti(), (Udalosti{"pohyb 500,400"}));
  vstup->zlyhaj_na(1);
  EXPECT_EQ(vstup_vloz(vstup::Koliesko{0, 0, 0, 1}), "udalosť kolieska sa nevytvorila");
  vstup->zlyhaj_na(1);
  EXPECT_EQ(vstup_vloz(vstup::Klaves{"a", {"ctrl"}}), "udalosť klávesu sa nevytvorila");
  // The modifier that went down is released again.
  EXPECT_EQ(vstup->udalosti().back(), "klaves 0xffe3 hore");

  vstup->mozne_ = false;
  const auto pred = vstup->udalosti().size();
  EXPECT_EQ(vstup_vloz(vstup::Pohyb{0, 0}), std::string(vstup_nemozny_text));
  EXPECT_EQ(vstup->udalosti().size(), pred);

  // The command ran in an injection window: input the system reports for
  // that moment is ours, not the person's.
  vstup->mozne_ = true;
  miestny_vstup_vynuluj();
  ASSERT_EQ(vstup_vloz(vstup::Pohyb{0, 0}), std::nullopt);
  obrazovky->necinnost_nastav(0.0);
  EXPECT_EQ(necinnost_zisti(), std::nullopt);
  miestny_vstup_vynuluj();
  EXPECT_EQ(necinnost_zisti(), 0u);
}

TEST_F(Relacia, OvladanieLenVRozsahuSuhlasu) {
  auto v = std::make_shared<test::ZaznamovyVstup>();
  vstup_platforma_nastav(v);
  auto soket = pripajac.pridaj_soket();
  ASSERT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: pripájam");
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true,"rozsah":{"obraz":true}})");
  soket->posli(R"({"t":"tap","x":0.5,"y":0.5})");
  soket->posli(R"({"t":"text","s":"ahoj"})");
  const std::string mimo = R"({"s":"ovládanie nie je v rozsahu súhlasu — technik len vidí obrazovku","t":"chyba"})";
  ASSERT_TRUE(caka_na([&] { return obsahuje(soket->odoslane(), mimo); }));
  // The scope grows: the same command now reaches the desktop.
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true,"rozsah":{"obraz":true,"ovladanie":true}})");
  soket->posli(R"({"t":"tap","x":0.5,"y":0.5})");
  ASSERT_TRUE(caka_na([&] { return v->udalosti().size() == 4; }));
  EXPECT_EQ(v->udalosti()[1], "tlacidlo 1 dole");
  auto o = soket->odoslane();
  EXPECT_EQ(std::count(o.begin(), o.end(), mimo), 1);

  // Without any way to inject, only the first refusal is told.
  v->mozne_ = false;
  soket->posli(R"({"t":"tap","x":0.5,"y":0.5})");
  soket->posli(R"({"t":"pohyb","x":0.5,"y":0.5})");
  soket->posli(R"({"t":"klaves","k":"oznamenia"})");
  const std::string bez = sprava_zostav(chyba_zostav(vstup_nemozny_text));
  ASSERT_TRUE(caka_na([&] { return obsahuje(soket->odoslane(), bez); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  o = soket->odoslane();
  EXPECT_EQ(std::count(o.begin(), o.end(), bez), 1);
  EXPECT_EQ(v->udalosti().size(), 4u);
  vstup_platforma_nastav(nullptr);
}

}  // namespace
