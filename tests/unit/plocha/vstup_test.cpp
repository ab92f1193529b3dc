// Input commands as the events they post: pointer and drag steps, text in
// pieces that keep surrogate pairs whole, the key table, failures.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>

#include "fakes/obrazovky.hpp"
#include "platforma/schranka.hpp"
#include "fakes/vstup.hpp"
#include "jadro/hodiny.hpp"
#include "plocha/displeje.hpp"
#include "plocha/pripajanie.hpp"
#include "plocha/stav.hpp"
#include "plocha/vstup.hpp"
#include "pomocka_plochy.hpp"

namespace {

using namespace plocha;
using Udalosti = std::vector<std::string>;
using test::Relacia;
using test::RelaciaRealnyCas;

// A clock that stands still.
class StojaceHodiny : public jadro::Hodiny {
 public:
  std::chrono::steady_clock::time_point teraz() const override { return t_; }

 private:
  std::chrono::steady_clock::time_point t_ = std::chrono::steady_clock::now();
};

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
    EXPECT_EQ(vstup_vloz(p.prikaz).chyba, p.chyba) << p.prikaz.index();
    EXPECT_EQ(v->udalosti(), p.udalosti) << p.prikaz.index();
  }
}

TEST_F(Vstup, ZlyhanieZastaviPrikazAOknoSaZatvori) {
  // The press fails: no release follows.
  vstup->zlyhaj_na(1);
  EXPECT_EQ(vstup_vloz(vstup::Tap{0.5, 0.5}).chyba, "udalosť myši sa nevytvorila — chýba Prístupnosť?");
  EXPECT_EQ(vstup->udalosti(), (Udalosti{"pohyb 500,400"}));
  vstup->zlyhaj_na(1);
  EXPECT_EQ(vstup_vloz(vstup::Koliesko{0, 0, 0, 1}).chyba, "udalosť kolieska sa nevytvorila");
  vstup->zlyhaj_na(1);
  EXPECT_EQ(vstup_vloz(vstup::Klaves{"a", {"ctrl"}}).chyba, "udalosť klávesu sa nevytvorila");
  // The modifier that went down is released again.
  EXPECT_EQ(vstup->udalosti().back(), "klaves 0xffe3 hore");

  vstup->mozne_ = false;
  const auto pred = vstup->udalosti().size();
  EXPECT_EQ(vstup_vloz(vstup::Pohyb{0, 0}).chyba, std::string(vstup_nemozny_text));
  EXPECT_EQ(vstup->udalosti().size(), pred);

  // The command ran in an injection window: input the system reports for
  // that moment is ours, not the person's.
  vstup->mozne_ = true;
  miestny_vstup_vynuluj();
  ASSERT_EQ(vstup_vloz(vstup::Pohyb{0, 0}).chyba, std::nullopt);
  obrazovky->necinnost_nastav(0.0);
  EXPECT_EQ(necinnost_zisti(), std::nullopt);
  miestny_vstup_vynuluj();
  EXPECT_EQ(necinnost_zisti(), 0u);
}

// When the technician's input may go again after the person at the
// computer touched the pointer: a timeline of looks (and of the injector's
// read-backs after its own events) per case. The bar lies at 400..600 ×
// 0..100 since 1000 ms.
TEST(StrazMysi, TechnikCakaNaPokojOsoby) {
  using platforma::StavMysi;
  const double nic = std::numeric_limits<double>::quiet_NaN();
  struct Krok {
    StavMysi stav;
    double necinnost_s;
    std::int64_t t;
    bool volna;
    // Not a look: the injector's read-back after its event, which should
    // have left the pointer so; `volna` is whether it did.
    std::optional<StavMysi> ocakavany = std::nullopt;
  };
  struct Pripad {
    const char* nazov;
    std::vector<Krok> kroky;
  };
  const StavMysi tu{10, 10, 0}, inde{50, 50, 0}, dalej{30, 30, 0}, drzi{10, 10, 1}, pruh{500, 50, 0},
      pruh_inde{450, 60, 0};
  const Pripad pripady[] = {
      {"nikto nesiahol", {{tu, nic, 0, true}, {tu, 0.0, 100, true}}},
      {"vlastný pohyb nie je osoba", {{tu, nic, 0, true}, {inde, nic, 50, true, inde}, {inde, 0.0, 100, true}}},
      {"pohla pred 0,2 s: sekunda od pohybu",
       {{tu, nic, 1000, true}, {inde, 0.2, 2000, false}, {inde, 0.9, 2799, false}, {inde, 1.0, 2800, true},
        {inde, 0.0, 2900, true}}},
      {"pohla dávno", {{tu, nic, 1000, true}, {inde, 30.0, 60000, true}}},
      {"hýbe sa ďalej: od poslednej zmeny",
       {{tu, nic, 0, true}, {inde, 0.0, 500, false}, {dalej, 0.0, 1200, false}, {dalej, nic, 2199, false},
        {dalej, nic, 2200, true}}},
      {"drží tlačidlo: kým ho nepustí",
       {{tu, nic, 0, true}, {drzi, 0.05, 100, false}, {drzi, 60.0, 5000, false}, {tu, 0.01, 5100, false},
        {tu, nic, 6089, false}, {tu, nic, 6090, true}}},
      {"bez nečinnosti: od posledného pohľadu",
       {{tu, nic, 1000, true}, {inde, nic, 1500, false}, {inde, nic, 1999, false}, {inde, nic, 2000, true}}},
      {"prvý pohľad so stlačeným tlačidlom", {{drzi, nic, 5000, false}, {tu, nic, 5100, false}, {tu, nic, 5999, false},
                                              {tu, nic, 6000, true}}},
      {"po udalosti inde, než ju nechala: osoba",
       {{tu, nic, 2000, true}, {inde, nic, 2040, false, tu}, {inde, nic, 2500, false}, {inde, nic, 3040, true}}},
      {"po udalosti s cudzím tlačidlom: osoba", {{tu, nic, 2000, true}, {drzi, nic, 2040, false, tu}}},
      {"na pruhu bez časového limitu, sekunda od odchodu",
       {{tu, nic, 2000, true}, {pruh, 0.2, 3000, false}, {pruh, 60.0, 63000, false}, {pruh_inde, 0.5, 64000, false},
        {inde, 0.3, 65000, false}, {inde, 0.9, 65600, false}, {inde, 1.0, 65700, true}}},
      {"pruh prišiel pod pokojnú myš: technikova",
       {{pruh, 10.0, 5000, true}, {pruh, 0.0, 5100, true}}},
      {"prvý pohľad na pruhu po vstupe, odkedy tam je: osoba",
       {{pruh, 1.0, 5000, false}, {pruh, 30.0, 35000, false}, {tu, 2.0, 36000, true}}},
      {"prvý pohľad na pruhu bez nečinnosti: technikova", {{pruh, nic, 5000, true}}},
  };
  const OblastPruhu oblast{{400, 0, 200, 100}, 1000};
  for (const auto& p : pripady) {
    StrazMysi z;
    for (std::size_t i = 0; i < p.kroky.size(); ++i) {
      const auto& k = p.kroky[i];
      if (k.ocakavany) {
        EXPECT_EQ(mys_nasa(z, k.stav, *k.ocakavany, k.t), k.volna) << p.nazov << ", krok " << i;
        continue;
      }
      EXPECT_EQ(mys_volna(z, k.stav, oblast, [&] { return k.necinnost_s; }, k.t), k.volna)
          << p.nazov << ", krok " << i;
    }
  }
}

// The person takes the pointer while a pointer command runs: the command
// stops there, the button it held goes up, and the technician's input,
// pointer, keys and text alike, waits.
TEST_F(Vstup, OsobaPrerusiPrikazMysouAjKlavesy) {
  using platforma::StavMysi;
  obrazovky->necinnost_nastav(0.0);  // the person has just acted
  struct Pripad {
    VstupPrikaz prikaz;
    std::string po;  // the event after which the person acts
    StavMysi osoba;
    Udalosti udalosti;
  };
  const Pripad pripady[] = {
      {vstup::Tap{0.5, 0.5}, "tlacidlo 1 dole", {700, 100, 1}, {"pohyb 500,400", "tlacidlo 1 dole", "tlacidlo 1 hore"}},
      {vstup::Dlho{0.5, 0.5}, "pohyb 500,400", {500, 400, 1}, {"pohyb 500,400"}},
      {vstup::Tah{0, 0, 0.3, 0.3, 50},
       "pohyb 200,160",
       {600, 600, 1},
       {"pohyb 0,0", "tlacidlo 1 dole", "pohyb 100,80", "pohyb 200,160", "tlacidlo 1 hore"}},
      {vstup::Koliesko{0.1, 0.1, 5, -3}, "pohyb 100,80", {5, 5, 0}, {"pohyb 100,80"}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.prikaz.index());
    auto v = std::make_shared<test::ZaznamovyVstup>();
    v->mys_sleduj({0, 0, 0}, 1000, 800);
    auto* vp = v.get();
    bool urobil = false;
    v->po_udalosti([&, vp](const std::string& u) {
      if (urobil || u != p.po) return;
      urobil = true;
      vp->osoba(p.osoba);
    });
    vstup_platforma_nastav(v);
    mys_zabudni();
    EXPECT_EQ(vstup_vloz(p.prikaz), (VysledokVstupu{std::nullopt, true}));
    EXPECT_EQ(v->udalosti(), p.udalosti);
    // The person's button goes up, the pointer stays: still theirs.
    v->osoba({p.osoba.x, p.osoba.y, 0});
    for (const VstupPrikaz& dalsi : {VstupPrikaz{vstup::Tap{0.2, 0.2}}, VstupPrikaz{vstup::Klaves{"a", {}}},
                                     VstupPrikaz{vstup::Klaves{"a", {"ctrl"}}}, VstupPrikaz{vstup::Text{"b"}},
                                     VstupPrikaz{vstup::Klaves{"5", {}}}, VstupPrikaz{vstup::Enter{}}})
      EXPECT_EQ(vstup_vloz(dalsi), (VysledokVstupu{std::nullopt, true})) << dalsi.index();
    EXPECT_EQ(v->udalosti(), p.udalosti);
  }
}

// The person's move that comes between the injector's look at the pointer
// and its event is never overwritten by the event: the person's program
// waits while the injector looks, posts and looks again, so the move lands
// after and is seen at the next look. A move of a device that does not wait
// is seen at the look right after the event, which finds the pointer not
// where the event put it. Either way the command stops there, the pointer
// stays where the person put it, and the button the command held goes up.
TEST_F(Vstup, PohybOsobyMedziPohladomAUdalostouSaNestrati) {
  using platforma::StavMysi;
  obrazovky->necinnost_nastav(0.0);
  const StavMysi osoba{800, 50, 0};
  struct Pripad {
    const char* nazov;
    int po_citani;  // the person acts after this reading of the pointer
    Udalosti udalosti;
  };
  // A tap's readings: 0 the first look (which only takes the pointer as it
  // is), 1 the look right before the move, 2 the look after it, 3 the look
  // right before the press, ...
  const Pripad pripady[] = {
      {"pred pohybom", 1, {"pohyb 500,400"}},
      {"pred stlačením", 3, {"pohyb 500,400", "tlacidlo 1 dole", "tlacidlo 1 hore"}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    auto v = std::make_shared<test::ZaznamovyVstup>();
    v->mys_sleduj({0, 0, 0}, 1000, 800);
    auto* vp = v.get();
    v->po_citani([&, vp](int n) {
      if (n == p.po_citani) vp->osoba(osoba);
    });
    vstup_platforma_nastav(v);
    mys_zabudni();
    EXPECT_EQ(vstup_vloz(vstup::Tap{0.5, 0.5}), (VysledokVstupu{std::nullopt, true}));
    EXPECT_EQ(v->udalosti(), p.udalosti);
    EXPECT_EQ(v->mys(), osoba);
  }
  for (const std::string po : {"pohyb 500,400", "tlacidlo 1 dole"}) {
    SCOPED_TRACE(po);
    auto v = std::make_shared<test::ZaznamovyVstup>();
    v->mys_sleduj({0, 0, 0}, 1000, 800);
    auto* vp = v.get();
    bool urobil = false;
    v->hned_po_udalosti([&, vp](const std::string& u) {
      if (urobil || u != po) return;
      urobil = true;
      vp->osoba_hned(osoba);
    });
    vstup_platforma_nastav(v);
    mys_zabudni();
    EXPECT_EQ(vstup_vloz(vstup::Tap{0.5, 0.5}), (VysledokVstupu{std::nullopt, true}));
    Udalosti ocakavane{"pohyb 500,400"};
    if (po == "tlacidlo 1 dole") ocakavane.insert(ocakavane.end(), {"tlacidlo 1 dole", "tlacidlo 1 hore"});
    EXPECT_EQ(v->udalosti(), ocakavane);
    EXPECT_EQ(v->mys(), osoba);
  }
}

// The session bar is the person's: no pointer event of the technician's
// acts on it (a drag stops at its edge and lets its button go), and a
// person's pointer resting on it holds the technician back however long it
// rests there, keys included; a second after it left, control goes on.
TEST_F(Vstup, PruhPatriOsobe) {
  pruh_oblast_nastav(platforma::Obdlznik{400, 0, 200, 100});
  struct Pripad {
    const char* nazov;
    VstupPrikaz prikaz;
    Udalosti udalosti;
  };
  const Pripad pripady[] = {
      {"ťuknutie na Koniec", vstup::Tap{0.55, 0.05}, {}},
      {"pohyb na pruh", vstup::Pohyb{0.45, 0.1}, {}},
      {"koliesko na pruhu", vstup::Koliesko{0.5, 0.01, 0, 3}, {}},
      {"dlhé stlačenie", vstup::Dlho{0.5, 0.06}, {}},
      {"ťah cez pruh",
       vstup::Tah{0.5, 0.5, 0.5, 0.0, 50},
       {"pohyb 500,400", "tlacidlo 1 dole", "pohyb 500,267", "pohyb 500,133", "tlacidlo 1 hore"}},
      {"ťah z pruhu", vstup::Tah{0.5, 0.05, 0.5, 0.5, 50}, {}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    auto v = std::make_shared<test::ZaznamovyVstup>();
    v->mys_sleduj({100, 700, 0}, 1000, 800);
    vstup_platforma_nastav(v);
    mys_zabudni();
    EXPECT_EQ(vstup_vloz(p.prikaz), (VysledokVstupu{std::nullopt, true}));
    EXPECT_EQ(v->udalosti(), p.udalosti);
  }

  // The person rests on the bar for a minute: nothing of the technician's
  // goes. The idle reading tells the time since the person's input.
  obrazovky->necinnost_nastav(0.0);
  vstup_platforma_nastav(vstup);
  vstup->mys_sleduj({100, 700, 0}, 1000, 800);
  mys_zabudni();
  ASSERT_EQ(vstup_vloz(vstup::Pohyb{0.1, 0.8}), VysledokVstupu{});
  vstup->osoba({500, 50, 0});
  obrazovky->necinnost_nastav(60.0);
  for (const VstupPrikaz& p : {VstupPrikaz{vstup::Tap{0.1, 0.8}}, VstupPrikaz{vstup::Text{"x"}}})
    EXPECT_EQ(vstup_vloz(p), (VysledokVstupu{std::nullopt, true})) << p.index();
  const auto pred = vstup->udalosti().size();
  // Off the bar, resting for longer than a second since it was last seen on
  // the bar: control goes on.
  vstup->osoba({300, 300, 0});
  obrazovky->necinnost_nastav(5.0);
  EXPECT_EQ(vstup_vloz(vstup::Text{"x"}), (VysledokVstupu{std::nullopt, true}));
  std::this_thread::sleep_for(std::chrono::milliseconds(mys_pokoj_ms + 50));
  EXPECT_EQ(vstup_vloz(vstup::Text{"x"}), VysledokVstupu{});
  EXPECT_EQ(vstup->udalosti().size(), pred + 1);

  // The person reaches the bar while a command runs: between a move and the
  // press or wheel that acts where the pointer is (which does not go), or
  // while a drag gives up at the bar's edge (its button goes up). The
  // pointer on the bar is the person's, never taken for where the injector
  // left it. Who touched the bar and went back to where the injector had
  // left the pointer is the person of a moment ago too. The clock stands
  // still: the person's second of rest never passes.
  jadro::hodiny_nastav(std::make_shared<StojaceHodiny>());
  struct Cestou {
    const char* nazov;
    VstupPrikaz prikaz;
    int po_citani;  // the person reaches the bar after this reading of the pointer
    std::optional<platforma::StavMysi> spat;  // and goes here right after the next one
    Udalosti udalosti;
  };
  // Readings of a tap or a wheel: 0 the first look, 1 the look right before
  // the move, 2 the look after it, 3 the look right before the press or the
  // wheel, 4 the look after the command gave up. A drag's look right before
  // its step onto the bar is reading 9.
  const platforma::StavMysi na_pruhu{500, 50, 0};
  const Cestou cestou[] = {
      {"ťuknutie: na pruh medzi pohybom a stlačením", vstup::Tap{0.5, 0.5}, 2, {}, {"pohyb 500,400"}},
      {"koliesko: na pruh medzi pohybom a kolieskom", vstup::Koliesko{0.5, 0.5, 0, 3}, 2, {}, {"pohyb 500,400"}},
      {"ťuknutie: na pruh a späť", vstup::Tap{0.5, 0.5}, 2, platforma::StavMysi{500, 400, 0}, {"pohyb 500,400"}},
      {"ťah: na pruh, keď ťah narazil na pruh",
       vstup::Tah{0.5, 0.5, 0.5, 0.0, 50},
       9,
       {},
       {"pohyb 500,400", "tlacidlo 1 dole", "pohyb 500,267", "pohyb 500,133", "tlacidlo 1 hore"}},
  };
  for (const auto& p : cestou) {
    SCOPED_TRACE(p.nazov);
    auto v = std::make_shared<test::ZaznamovyVstup>();
    v->mys_sleduj({100, 700, 0}, 1000, 800);
    auto* vp = v.get();
    v->po_citani([&, vp](int n) {
      if (n == p.po_citani) vp->osoba(na_pruhu);
      if (n == p.po_citani + 1 && p.spat) vp->osoba_hned(*p.spat);
    });
    vstup_platforma_nastav(v);
    mys_zabudni();
    EXPECT_EQ(vstup_vloz(p.prikaz), (VysledokVstupu{std::nullopt, true}));
    EXPECT_EQ(v->udalosti(), p.udalosti);
    // The technician's next move and a key after it wait for the person.
    for (const VstupPrikaz& dalsi : {VstupPrikaz{vstup::Pohyb{0.1, 0.8}}, VstupPrikaz{vstup::Klaves{"a", {}}}})
      EXPECT_EQ(vstup_vloz(dalsi), (VysledokVstupu{std::nullopt, true})) << dalsi.index();
    EXPECT_EQ(v->udalosti(), p.udalosti);
    EXPECT_EQ(v->mys(), p.spat.value_or(na_pruhu));
  }
  jadro::hodiny_nastav(nullptr);
  pruh_oblast_nastav(std::nullopt);
}

// A bar that lies flush with an edge of the screen is where a move aimed
// past that edge leaves the pointer: the move is aimed at the bar and does
// not go. Past an edge the bar does not lie at, it goes to the point asked
// for, and the system keeps the pointer on the screen.
TEST_F(Vstup, PohybZaOkrajPriPruhuNaOkraji) {
  struct Pripad {
    const char* nazov;
    platforma::Obdlznik pruh;
    VstupPrikaz prikaz;
    VysledokVstupu vysledok;
    Udalosti udalosti;
  };
  const platforma::Obdlznik dole{400, 700, 200, 100}, vpravo{900, 300, 100, 200};
  const VysledokVstupu zahodeny{std::nullopt, true};
  const Pripad pripady[] = {
      {"pohyb za spodný okraj na pruh", dole, vstup::Pohyb{0.5, 1.0}, zahodeny, {}},
      {"ťuknutie za spodný okraj na pruh", dole, vstup::Tap{0.45, 1.0}, zahodeny, {}},
      {"koliesko za pravý okraj na pruh", vpravo, vstup::Koliesko{1.0, 0.5, 0, 3}, zahodeny, {}},
      {"pohyb za pravý okraj, pruh dole", dole, vstup::Pohyb{1.0, 0.5}, {}, {"pohyb 1000,400"}},
      {"pohyb za spodný okraj vedľa pruhu", dole, vstup::Pohyb{0.3, 1.0}, {}, {"pohyb 300,800"}},
      {"pohyb za spodný okraj, pruh vpravo", vpravo, vstup::Pohyb{0.5, 1.0}, {}, {"pohyb 500,800"}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    pruh_oblast_nastav(p.pruh);
    auto v = std::make_shared<test::ZaznamovyVstup>();
    v->mys_sleduj({100, 100, 0}, 1000, 800);
    vstup_platforma_nastav(v);
    mys_zabudni();
    EXPECT_EQ(vstup_vloz(p.prikaz), p.vysledok);
    EXPECT_EQ(v->udalosti(), p.udalosti);
  }
  pruh_oblast_nastav(std::nullopt);
}

// Once the session is stopped, a command under way ends between its steps:
// typing between its pieces, a key between its presses (a modifier that is
// down goes up), a drag between its moves (its button goes up).
TEST_F(Vstup, ZastavenieUkonciPrikazMedziKrokmi) {
  struct Pripad {
    const char* nazov;
    VstupPrikaz prikaz;
    std::string po;  // the event after which the session stops
    Udalosti udalosti;
  };
  const Pripad pripady[] = {
      {"text", vstup::Text{std::string(500, 'x')}, "znak U+0078", Udalosti(20, "znak U+0078")},
      {"kláves s modifikátormi",
       vstup::Klaves{"a", {"ctrl", "shift"}},
       "klaves 0xffe3 dole",
       {"klaves 0xffe3 dole", "klaves 0xffe3 hore"}},
      {"ťah", vstup::Tah{0, 0, 0.3, 0.3, 50}, "pohyb 100,80",
       {"pohyb 0,0", "tlacidlo 1 dole", "pohyb 100,80", "tlacidlo 1 hore"}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    auto v = std::make_shared<test::ZaznamovyVstup>();
    v->mys_sleduj({0, 0, 0}, 1000, 800);
    std::atomic<bool> zastavene{false};
    v->hned_po_udalosti([&](const std::string& u) {
      if (u == p.po) zastavene = true;
    });
    vstup_platforma_nastav(v);
    mys_zabudni();
    EXPECT_EQ(vstup_vloz(p.prikaz, [&] { return zastavene.load(); }), VysledokVstupu{});
    EXPECT_EQ(v->udalosti(), p.udalosti);
  }
}

// The system keeps the pointer on the screen: a tap at the far corner leaves
// it a pixel short of the point asked for, which is still the injector's own
// place, not the person's.
TEST_F(Vstup, MysNaOkrajiObrazovkyOstavaTechnikovi) {
  obrazovky->necinnost_nastav(0.0);
  vstup->mys_sleduj({0, 0, 0}, 1000, 800);
  mys_zabudni();
  const Udalosti tap = {"pohyb 1000,800", "tlacidlo 1 dole", "pohyb 1000,800", "tlacidlo 1 hore"};
  EXPECT_EQ(vstup_vloz(vstup::Tap{1, 1}), VysledokVstupu{});
  EXPECT_EQ(vstup_vloz(vstup::Tap{1, 1}), VysledokVstupu{});
  auto dva = tap;
  dva.insert(dva.end(), tap.begin(), tap.end());
  EXPECT_EQ(vstup->udalosti(), dva);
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

// While the person holds the pointer, a flood of the technician's clicks,
// keys and text is dropped, said once a session (also across a reconnect).
TEST_F(Relacia, VstupTechnikaCakaKymOsobaDrziMys) {
  auto v = std::make_shared<test::ZaznamovyVstup>();
  v->mys_sleduj({300, 300, 1}, 1512, 982);  // the person holds the left button
  vstup_platforma_nastav(v);
  auto prva = pripajac.pridaj_soket();
  auto druha = pripajac.pridaj_soket();
  ASSERT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: pripájam");
  const std::string oznam = sprava_zostav(
      chyba_zostav("obsluha práve používa myš — pohyby a kliky sa zahadzujú, kým ju na chvíľu nepustí"));
  // Waits until the input before it has been handled.
  const std::string za_vstupom = sprava_zostav(chyba_zostav(std::string("schránka: ") + platforma::schranka_nepodporovana));
  for (auto* s : {prva.get(), druha.get()}) {
    ASSERT_TRUE(caka_na([&] { return !s->odoslane().empty(); }));  // "info"
    s->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true,"rozsah":{"obraz":true,"ovladanie":true}})");
    for (int i = 0; i < 50; ++i) s->posli(R"({"t":"tap","x":0.5,"y":0.5})");
    s->posli(R"({"t":"dlho","x":0.5,"y":0.5})");
    s->posli(R"({"t":"text","s":"ok"})");
    s->posli(R"({"t":"klaves","k":"f10","mod":["shift"]})");
    s->posli(R"({"t":"schranka_ziadost"})");
    ASSERT_TRUE(caka_na([&] { return obsahuje(s->odoslane(), za_vstupom); }));
    if (s == prva.get()) prva->zrus();  // the connection breaks; the session connects again
  }
  EXPECT_EQ(v->udalosti(), Udalosti{});
  const auto o1 = prva->odoslane(), o2 = druha->odoslane();
  EXPECT_EQ(std::count(o1.begin(), o1.end(), oznam), 1);
  EXPECT_EQ(std::count(o2.begin(), o2.end(), oznam), 0);
  const std::string riadok = "vzdialená plocha: obsluha používa myš — pohyby a kliky technika zahadzujem, kým ju nepustí";
  const auto d = dennik();
  EXPECT_NE(d.find(riadok), std::string::npos) << d;
  EXPECT_EQ(d.find(riadok), d.rfind(riadok));
  vstup_platforma_nastav(nullptr);
}

// Once the session is stopped (the person's End), the input still waiting
// is not injected: at most the command under way at the stop ends. On the
// real clock, the round's share of input is long enough to show input
// injected after the stop.
TEST_F(RelaciaRealnyCas, PoZastaveniUzTechnikovVstupNejde) {
  auto v = std::make_shared<test::ZaznamovyVstup>();
  vstup_platforma_nastav(v);
  auto soket = pripajac.pridaj_soket();
  ASSERT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: pripájam");
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true,"rozsah":{"obraz":true,"ovladanie":true}})");
  for (int i = 0; i < 5000; ++i) soket->posli(R"({"t":"pohyb","x":0.5,"y":0.5})");
  ASSERT_TRUE(caka_na([&] { return !v->udalosti().empty(); }));
  ASSERT_TRUE(plocha::plocha_relacia_ukonci(*app));
  const auto pri_zastaveni = v->udalosti().size();
  ASSERT_TRUE(caka_na([&] { return obsahuje(soket->odoslane(), "<close>"); }));
  EXPECT_LE(v->udalosti().size(), pri_zastaveni + 1);
  EXPECT_LT(v->udalosti().size(), 5000u);
  vstup_platforma_nastav(nullptr);
}

}  // namespace
