// The session bar's place on the monitors: the placement rules, which monitor
// and rule each phase uses, a drag that settles into one snap and a saved
// place, moves of the program's own that change nothing, a scale change that
// lays the request out afresh, and the menu-bar item while connected.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "fakes/shell.hpp"
#include "jadro/aplikacia.hpp"
#include "jadro/hodiny.hpp"
#include "plocha/pruh.hpp"
#include "plocha/stav.hpp"
#include "pomocka.hpp"

namespace {

using namespace std::chrono_literals;
using platforma::MonitorOkien;
using platforma::Obdlznik;

MonitorOkien monitor(std::string nazov, Obdlznik pracovna, double mierka, bool hlavny = false) {
  return {std::move(nazov), pracovna, pracovna, mierka, hlavny};
}

TEST(MiestoPruhu, HoreVStredeAPodielom) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Pripad {
    const char* co;
    MonitorOkien m;
    double w, h;
    std::optional<std::pair<double, double>> podiely;  // none: top centre
    Obdlznik ocakavany;
  };
  const Pripad pripady[] = {
      {"scale 2: twice the size, 32 px below the top, centred", monitor("A", {0, 0, 2560, 1440}, 2.0), 680, 76,
       std::nullopt, {600, 32, 1360, 152}},
      {"offset work area, scale 1", monitor("A", {100, 50, 1920, 1040}, 1.0), 680, 76, std::nullopt, {720, 66, 680, 76}},
      {"half a pixel rounds away from zero", monitor("A", {0, 0, 1001, 800}, 1.0), 680, 76, std::nullopt,
       {161, 16, 680, 76}},
      {"scale 0 and NaN count as 1", monitor("A", {0, 0, 1920, 1080}, 0.0), 480, 248, std::nullopt, {720, 16, 480, 248}},
      {"NaN scale", monitor("A", {0, 0, 1920, 1080}, nan), 480, 248, std::nullopt, {720, 16, 480, 248}},
      {"a small work area bounds the size", monitor("A", {0, 0, 500, 100}, 1.0), 680, 76, std::nullopt,
       {16, 16, 468, 68}},
      {"fractions beyond 0..1 give the right and top edges", monitor("A", {0, 0, 1920, 1080}, 1.0), 360, 60,
       std::pair{1.7, -3.0}, {1560, 0, 360, 60}},
      {"fractions not finite count as 0.5", monitor("A", {0, 0, 1920, 1080}, 1.0), 680, 76, std::pair{nan, inf},
       {620, 502, 680, 76}},
      {"fractions on a scaled monitor to the right", monitor("B", {1920, 0, 1280, 1024}, 1.5), 680, 76,
       std::pair{0.25, 1.0}, {1985, 910, 1020, 114}},
      {"fractions where the bar fills the width", monitor("A", {0, 0, 500, 100}, 1.0), 680, 76, std::pair{1.0, 1.0},
       {32, 32, 468, 68}},
  };
  for (const auto& p : pripady) {
    const auto r = p.podiely ? plocha::miesto_podielom_zisti(p.m, p.w, p.h, p.podiely->first, p.podiely->second)
                             : plocha::miesto_hore_zisti(p.m, p.w, p.h);
    EXPECT_EQ(r, p.ocakavany) << p.co << ": " << r.x << "," << r.y << " " << r.sirka << "x" << r.vyska;
  }
}

class PruhNaMonitoroch : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    // 20 times faster: the 800 ms and 600 ms rules take tens of milliseconds.
    jadro::hodiny_nastav(std::make_shared<jadro::ZrychleneHodiny>(20.0, 1'800'000'000));
    shell = std::make_shared<test::ZaznamovyShell>();
    shell->monitory_zoznam = {monitor("A", {0, 0, 1920, 1080}, 1.0, true), monitor("B", {1920, 0, 1280, 1024}, 1.0)};
  }
  void TearDown() override {
    hlavne.ukonci(app);
    jadro::hodiny_nastav(nullptr);
    DocasnyDomov::TearDown();
  }
  void spusti() { app = std::make_unique<jadro::Aplikacia>(jadro::Nastavenia{}, shell, hlavne.hlavne, 1); }
  template <class F>
  void na_hlavnom(F f) {
    std::promise<void> hotovo;
    hlavne.hlavne->posli([&] {
      f();
      hotovo.set_value();
    });
    hotovo.get_future().wait();
  }
  test::ZaznamoveOkno* okno() {
    test::ZaznamoveOkno* o = nullptr;
    na_hlavnom([&] { o = static_cast<test::ZaznamoveOkno*>(shell->okno("plocha")); });
    return o;
  }
  std::vector<std::string> ramce(test::ZaznamoveOkno* o) {
    std::vector<std::string> v;
    for (const auto& c : o->volania())
      if (c.rfind("ramec:", 0) == 0 || c.rfind("velkost:", 0) == 0) v.push_back(c);
    return v;
  }
  template <class F>
  bool pockaj(F podmienka, std::chrono::milliseconds limit = 20s) {
    const auto koniec = std::chrono::steady_clock::now() + limit;
    while (!podmienka()) {
      if (std::chrono::steady_clock::now() > koniec) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  std::string dennik() { return test::citaj(data / "dennik.log"); }

  test::HlavneVlaknoTestu hlavne;
  std::shared_ptr<test::ZaznamovyShell> shell;
  std::unique_ptr<jadro::Aplikacia> app;
};

TEST_F(PruhNaMonitoroch, MonitorAMiestoPodlaFazy) {
  struct Pripad {
    const char* co;
    const char* subor;  // "pruh.json"; null: none
    const char* faza;
    const char* ramec;
    const char* riadok;
  };
  const Pripad pripady[] = {
      {"a request ignores the saved place: top centre of the primary",
       R"({"maly":true,"monitor":"B","fx":1,"fy":1})", "ziadost", "ramec:720,16 480x248",
       "vzdialená plocha: okno ziadost 480×248 na 720,16 (mierka 1.00, plocha 1920×1080)"},
      {"connected: the saved monitor at the saved fractions", R"({"maly":false,"monitor":"B","fx":1,"fy":0.5})",
       "pripojeny", "ramec:2520,474 680x76",
       "vzdialená plocha: okno pripojeny 680×76 na 2520,474 (mierka 1.00, plocha 1280×1024)"},
      {"the pill on the saved monitor", R"({"maly":true,"monitor":"B","fx":0,"fy":0})", "pripojeny",
       "ramec:1920,0 360x60", "vzdialená plocha: okno pripojeny pilulka 360×60 na 1920,0 (mierka 1.00, plocha 1280×1024)"},
      {"a monitor no longer attached: the fractions on the primary",
       R"({"maly":false,"monitor":"HDMI-9","fx":1,"fy":1})", "pripojeny", "ramec:1240,1004 680x76",
       "vzdialená plocha: okno pripojeny 680×76 na 1240,1004 (mierka 1.00, plocha 1920×1080)"},
      {"connected without fractions: top centre of the saved monitor", R"({"maly":false,"monitor":"B"})",
       "pripojeny", "ramec:2220,16 680x76", "vzdialená plocha: okno pripojeny 680×76 na 2220,16"},
      {"no saved layout", nullptr, "pripojeny", "ramec:620,16 680x76",
       "vzdialená plocha: okno pripojeny 680×76 na 620,16"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.co);
    std::filesystem::remove(data / "pruh.json");
    if (p.subor) test::zapis(data / "pruh.json", p.subor);
    spusti();
    na_hlavnom([&] { plocha::pruh_ukaz(*app, p.faza); });
    auto* o = okno();
    ASSERT_TRUE(o);
    EXPECT_EQ(ramce(o), std::vector<std::string>{p.ramec});
    EXPECT_NE(dennik().find(p.riadok), std::string::npos) << dennik();
    na_hlavnom([&] { plocha::pruh_ukaz(*app, "nic"); });
    hlavne.ukonci(app);
  }
}

TEST_F(PruhNaMonitoroch, PretiahnutieSaUstaliDoJednehoPrichyteniaAUlozi) {
  spusti();
  plocha::stav_pripojeny(*app, "obsluha", "T");
  // The moves that the program's own layout causes change nothing.
  test::ZaznamoveOkno* o = nullptr;
  na_hlavnom([&] {
    plocha::pruh_ukaz(*app, "nic");
    plocha::pruh_ukaz(*app, "pripojeny");
    o = static_cast<test::ZaznamoveOkno*>(shell->okno("plocha"));
    o->na_monitore = shell->monitory_zoznam[0];
    o->udalost(platforma::UdalostOkna::Typ::presunute);
    o->udalost(platforma::UdalostOkna::Typ::presunute);
  });
  ASSERT_TRUE(o);
  std::this_thread::sleep_for(150ms);  // 3 s of the program's clock
  EXPECT_FALSE(std::filesystem::exists(data / "pruh.json"));
  EXPECT_EQ(ramce(o).size(), 1u);
  EXPECT_EQ(dennik().find("pruh presunutý"), std::string::npos);

  // The user drags the bar partly above the right monitor's top; three move
  // events lead to one snap inside the work area and one saved place.
  std::this_thread::sleep_for(100ms);  // past 800 ms of the program's clock
  na_hlavnom([&] {
    o->vymaz();
    o->poloha = Obdlznik{2500, -40, 680, 76};
    o->na_monitore = shell->monitory_zoznam[1];
    for (int i = 0; i < 3; ++i) o->udalost(platforma::UdalostOkna::Typ::presunute);
  });
  ASSERT_TRUE(pockaj([&] { return std::filesystem::exists(data / "pruh.json"); }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ramce(o), std::vector<std::string>{"ramec:2500,0 680x76"});
  EXPECT_EQ(test::citaj(data / "pruh.json"), R"({"maly":false,"monitor":"B","fx":0.9666666666666667,"fy":0.0})");
  EXPECT_EQ(test::mod(data / "pruh.json"), 0600u);
  const auto d = dennik();
  const std::string snap = "vzdialená plocha: pruh presunutý na 2500,0 (0.97, 0.00)\n";
  const auto riadok = d.find(snap);
  ASSERT_NE(riadok, std::string::npos) << d;
  EXPECT_EQ(d.find("pruh presunutý", riadok + snap.size()), std::string::npos) << d;
  EXPECT_EQ(plocha::pruh_nacitaj(*app).monitor, "B");

  // A bar at the target place and within 2 pixels of its size is not moved,
  // but its place is saved; the next bar of a session goes there.
  std::this_thread::sleep_for(100ms);
  na_hlavnom([&] {
    o->vymaz();
    o->poloha = Obdlznik{1920, 948, 682, 76};
    o->udalost(platforma::UdalostOkna::Typ::presunute);
  });
  ASSERT_TRUE(pockaj([&] { return plocha::pruh_nacitaj(*app).fy == 1.0; }));
  EXPECT_TRUE(ramce(o).empty());
  EXPECT_EQ(plocha::pruh_nacitaj(*app), (plocha::Poloha{false, "B", 0.0, 1.0}));
  na_hlavnom([&] {
    plocha::pruh_ukaz(*app, "nic");
    plocha::pruh_ukaz(*app, "pripojeny");
  });
  EXPECT_EQ(ramce(okno()), std::vector<std::string>{"ramec:1920,948 680x76"});
  plocha::stav_vynuluj(*app);
}

TEST_F(PruhNaMonitoroch, PresunMimoPripojeniaNicNeulozi) {
  spusti();
  auto ziadost = plocha::ziadost_posli(*app, "T", "suhlas");
  ASSERT_TRUE(pockaj([&] { return okno() != nullptr; }));
  auto* o = okno();
  std::this_thread::sleep_for(100ms);
  na_hlavnom([&] {
    o->poloha = Obdlznik{2500, 100, 480, 248};
    o->na_monitore = shell->monitory_zoznam[1];
    o->udalost(platforma::UdalostOkna::Typ::presunute);
  });
  std::this_thread::sleep_for(150ms);
  EXPECT_FALSE(std::filesystem::exists(data / "pruh.json"));
  EXPECT_EQ(dennik().find("pruh presunutý"), std::string::npos);
  plocha::stav_vynuluj(*app);
}

TEST_F(PruhNaMonitoroch, ZmenaMierkyUkazeZiadostZnova) {
  spusti();
  auto ziadost = plocha::ziadost_posli(*app, "T", "suhlas");
  ASSERT_TRUE(pockaj([&] { auto* o = okno(); return o && !ramce(o).empty(); }));
  auto* o = okno();
  // The request shows on the primary monitor, now at scale 2.
  na_hlavnom([&] {
    o->vymaz();
    shell->monitory_zoznam[0].mierka = 2.0;
    o->udalost(platforma::UdalostOkna::Typ::zmena_mierky);
  });
  ASSERT_TRUE(pockaj([&] { const auto v = o->volania(); return !v.empty() && v.back() == "zameraj"; }));
  EXPECT_EQ(ramce(o), std::vector<std::string>{"ramec:480,32 960x496"});
  plocha::stav_vynuluj(*app);
}

// A bar window whose frame the window system applies only when the test
// says so.
class PomaleOkno : public test::ZaznamoveOkno {
 public:
  using ZaznamoveOkno::ZaznamoveOkno;
  void ramec_nastav(const Obdlznik& r) override { ziadany = r; }
  std::optional<Obdlznik> ziadany;
};

// A clock whose waits last an hour until the test lets them run, 20 times
// faster then.
class DrzaneHodiny : public jadro::Hodiny {
 public:
  std::chrono::nanoseconds skutocne(std::chrono::nanoseconds d) const override {
    return pustene ? d / 20 : std::chrono::nanoseconds(std::chrono::hours(1));
  }
  std::atomic<bool> pustene{false};
};

TEST_F(PruhNaMonitoroch, StrankaCitaStavAzKedOknoMaRozmerRozlozenia) {
  platforma::OknoParametre p;
  p.label = "plocha";
  auto vlastne = std::make_unique<PomaleOkno>(p);
  auto* o = vlastne.get();
  o->poloha = Obdlznik{720, 16, 480, 248};
  shell->okna.insert_or_assign("plocha", std::move(vlastne));
  auto hodiny = std::make_shared<DrzaneHodiny>();
  jadro::hodiny_nastav(hodiny);
  spusti();
  auto pruhy = [&] {
    const auto u = shell->udalosti();
    return std::count(u.begin(), u.end(), "pruh");
  };
  auto ramec_zmeneny = [&] {
    na_hlavnom([&] {
      platforma::UdalostOkna u{platforma::UdalostOkna::Typ::ramec_zmeneny};
      plocha::pruh_udalost_okna(*app, u);
    });
  };

  // Laid out for the connected technician: nothing while the window keeps
  // the request's size, nor when it only moves.
  na_hlavnom([&] { plocha::pruh_ukaz(*app, "pripojeny"); });
  ASSERT_EQ(o->ziadany, (Obdlznik{620, 16, 680, 76}));
  EXPECT_EQ(pruhy(), 0);
  na_hlavnom([&] { o->poloha = Obdlznik{620, 16, 480, 248}; });
  ramec_zmeneny();
  EXPECT_EQ(pruhy(), 0);
  // The window has the bar's size (within the pixels of rounding): the page
  // reads its status once; later changes of the frame tell it nothing.
  na_hlavnom([&] { o->poloha = Obdlznik{620, 16, 681, 76}; });
  ramec_zmeneny();
  EXPECT_EQ(pruhy(), 1);
  na_hlavnom([&] { o->poloha = Obdlznik{600, 40, 681, 76}; });
  ramec_zmeneny();
  EXPECT_EQ(pruhy(), 1);
  // A new status of the same layout: at once.
  na_hlavnom([&] { plocha::pruh_ukaz(*app, "pripojeny"); });
  EXPECT_EQ(pruhy(), 2);

  // A window system that never gives the request its size holds the page
  // back for 3 s of the program's clock, not longer.
  hodiny->pustene = true;
  na_hlavnom([&] { plocha::pruh_ukaz(*app, "ziadost"); });
  ASSERT_TRUE(pockaj([&] { return pruhy() == 3; }));
  EXPECT_NE(dennik().find("vzdialená plocha: okno pruhu nedostalo rozmer 480×248"), std::string::npos) << dennik();
}

TEST_F(PruhNaMonitoroch, IndikatorVListe) {
  spusti();
  struct Pripad {
    bool pripojeny;
    const char* text;
    const char* polozka;
  };
  for (const Pripad p : {Pripad{true, "lista_text:Dorventis — technik je pripojený:Technik pripojený",
                                "polozka_povol:plocha_koniec:1"},
                         Pripad{false, "lista_text:Dorventis:", "polozka_povol:plocha_koniec:0"}}) {
    na_hlavnom([&] { plocha::pripojeny_indikator_ukaz(*app, p.pripojeny); });
    const auto z = shell->zaznam();
    ASSERT_GE(z.size(), 2u);
    EXPECT_EQ(z[z.size() - 2], p.text);
    EXPECT_EQ(z.back(), p.polozka);
  }
}

}  // namespace
