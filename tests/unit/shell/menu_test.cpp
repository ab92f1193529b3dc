// The menu-bar item, the shortcuts and zoom, and the settings window, on the
// recording shell.
#include <gtest/gtest.h>

#include "fakes/shell.hpp"
#include "aplikacia/menu.hpp"
#include "aplikacia/skratky.hpp"
#include "kiosk/nastavenia_okno.hpp"
#include "podpora/podpora.hpp"
#include "pomocka.hpp"

namespace {

// Builds an app on a recording shell that has one main window and a test main thread. TearDown
// ends the app through that thread before the temporary home is removed.
class Okna : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    shell = std::make_shared<test::ZaznamovyShell>();
    shell->okna["main"] = std::make_unique<test::ZaznamoveOkno>();
    app = std::make_unique<jadro::Aplikacia>(jadro::Nastavenia{}, shell, hlavne.hlavne);
  }
  void TearDown() override {
    hlavne.ukonci(app);
    DocasnyDomov::TearDown();
  }
  // Runs on the main thread and waits for what it queued there.
  void na_hlavnom(const std::function<void()>& f) {
    app->hlavne().vykonaj(f);
    app->hlavne().vykonaj([] {});
  }
  std::string dennik() { return test::citaj(data / "dennik.log"); }

  test::HlavneVlaknoTestu hlavne;
  std::shared_ptr<test::ZaznamovyShell> shell;
  std::unique_ptr<jadro::Aplikacia> app;
};

// Separators print as ---, other items as id, text and enabled flag; the heading and the
// end-session item start disabled.
TEST(Menu, PolozkyVPoradi) {
  const auto p = aplikacia::menu_polozky();
  std::vector<std::string> riadky;
  for (const auto& x : p) riadky.push_back(x.oddelovac ? "---" : x.id + "|" + x.text + "|" + std::to_string(x.povolena));
  EXPECT_EQ(riadky, (std::vector<std::string>{
                        "stav|Dorventis|0",
                        "---",
                        "obnov|Obnoviť stránku|1",
                        "podpora|Vzdialená podpora kódom…|1",
                        "nastavenia|Nastavenia…|1",
                        "aktualizacie|Skontrolovať aktualizácie…|1",
                        "plocha_koniec|Ukončiť vzdialenú podporu|0",
                        "---",
                        "ukoncit|Ukončiť Dorventis…|1",
                    }));
}

// A decodable menu-bar PNG is used as a template image. An undecodable one falls back to the
// application icon as a plain image. With no usable image at all there is no icon.
TEST(Menu, IkonaListy) {
  const std::string lista = test::citaj(test::zdroj("ikona-podpora/lista.png"));
  const std::string aplikacia = test::citaj(test::zdroj("ikona-podpora/icon.png"));
  const std::string zla = "nie je to obrázok";
  auto i = aplikacia::ikona_listy_vyber(&lista, &aplikacia);
  ASSERT_TRUE(i);
  EXPECT_TRUE(i->sablona);
  EXPECT_EQ(i->png, lista);
  // An undecodable menu-bar PNG gives the application icon, not a template.
  i = aplikacia::ikona_listy_vyber(&zla, &aplikacia);
  ASSERT_TRUE(i);
  EXPECT_FALSE(i->sablona);
  EXPECT_EQ(i->png, aplikacia);
  EXPECT_FALSE(aplikacia::ikona_listy_vyber(&zla, nullptr));
  EXPECT_FALSE(aplikacia::ikona_listy_vyber(nullptr, &zla));
}

// Menu ids map to actions. nastavenia and ukoncit both open routes in the single settings window,
// while the heading and unknown ids do nothing. Ending a session with none running leaves the
// journal untouched. podpora and aktualizacie bring the main window back and leave support
// switched on.
TEST_F(Okna, PolozkyMenuNaAkcie) {
  na_hlavnom([&] { aplikacia::tray_menu_obsluz(*app, "nastavenia"); });
  auto* n = shell->okno("nastavenia");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->adresa(), platforma::adresa_aplikacie("index.html#/nastavenia"));

  na_hlavnom([&] { aplikacia::tray_menu_obsluz(*app, "ukoncit"); });
  EXPECT_EQ(shell->okno("nastavenia"), n) << "the one settings window is reused";
  EXPECT_EQ(n->adresa(), platforma::adresa_aplikacie("index.html#/ukoncit"));

  // Neither the heading nor an unknown id does anything.
  na_hlavnom([&] { aplikacia::tray_menu_obsluz(*app, "stav"); });
  na_hlavnom([&] { aplikacia::tray_menu_obsluz(*app, "nic"); });
  EXPECT_TRUE(shell->okna["main"]->volania().empty());

  // Ending a session when none runs writes nothing.
  na_hlavnom([&] { aplikacia::tray_menu_obsluz(*app, "plocha_koniec"); });
  EXPECT_EQ(dennik().find("ukončená z lišty"), std::string::npos);

  // Support is switched off and the call list cleared before each id, so the expected calls and
  // zapnute can come only from this menu action.
  for (const char* id : {"podpora", "aktualizacie"}) {
    SCOPED_TRACE(id);
    podpora::podpora_vypni(*app);
    shell->okna["main"]->vymaz();
    na_hlavnom([&] { aplikacia::tray_menu_obsluz(*app, id); });
    // The main window is unminimised, shown and focused, in that order.
    EXPECT_EQ(shell->okna["main"]->volania(), (std::vector<std::string>{"odminimalizuj", "ukaz", "zameraj"}));
    EXPECT_TRUE(podpora::podpora_stav_kopia(*app).zapnute);
  }
}

// The empty job after each call lets the change queued on the main thread run, so both changes
// appear in call order.
TEST_F(Okna, PolozkaPlochaKoniecSaPovoliNaHlavnomVlakne) {
  aplikacia::plocha_koniec_povol(*app, true);
  app->hlavne().vykonaj([] {});
  aplikacia::plocha_koniec_povol(*app, false);
  app->hlavne().vykonaj([] {});
  const auto z = shell->zaznam();
  EXPECT_EQ(z, (std::vector<std::string>{"polozka_povol:plocha_koniec:1", "polozka_povol:plocha_koniec:0"}));
}

// Called off the main thread, the icon is not set, not even later: the single record after the
// second call comes from the main-thread call alone.
TEST_F(Okna, IkonaDockuLenNaHlavnomVlakne) {
  aplikacia::ikona_docku_nastav(*app, "png");
  EXPECT_TRUE(shell->zaznam().empty());
  app->hlavne().vykonaj([&] { aplikacia::ikona_docku_nastav(*app, "png"); });
  EXPECT_EQ(shell->zaznam(), std::vector<std::string>{"ikona_aplikacie"});
}

// nastavenia_otvor builds the settings window with the app route, a fixed size, a minimum size,
// always on top, no init script and navigation off.
TEST_F(Okna, NoveOknoNastaveni) {
  na_hlavnom([&] { kiosk::nastavenia_otvor(*app, "/ukoncit"); });
  auto& o = shell->okna.at("nastavenia");
  EXPECT_EQ(o->parametre.adresa, "tellavora://localhost/index.html#/ukoncit");
  EXPECT_EQ(o->parametre.titulok, "Dorventis — nastavenia");
  EXPECT_EQ(o->parametre.sirka, 560);
  EXPECT_EQ(o->parametre.vyska, 760);
  EXPECT_EQ(o->parametre.min_velkost, (std::optional<std::pair<double, double>>{{420, 520}}));
  EXPECT_TRUE(o->parametre.vzdy_navrchu);
  EXPECT_TRUE(o->parametre.init_skript.empty());
  EXPECT_FALSE(o->parametre.navigacia);

  // The same route again still navigates, then shows and focuses.
  o->vymaz();
  na_hlavnom([&] { kiosk::nastavenia_otvor(*app, "/ukoncit"); });
  EXPECT_EQ(o->volania(), (std::vector<std::string>{"naviguj:tellavora://localhost/index.html#/ukoncit", "ukaz",
                                                    "zameraj"}));
  // Closed by the user: the next call builds it again, from another thread too.
  o->znic();
  kiosk::nastavenia_otvor(*app, "/nastavenia");
  // Waits until the work posted to the main thread has run.
  app->hlavne().vykonaj([] {});
  ASSERT_TRUE(shell->okno("nastavenia"));
  EXPECT_EQ(shell->okna.at("nastavenia")->parametre.adresa, "tellavora://localhost/index.html#/nastavenia");
}

// A stored value of zero or below counts as 1.0, a step of zero resets to 1.0, and results are
// clamped to 0.5 to 3.0: 2.95 + 0.1 gives 3.0 and 0.55 − 0.1 gives 0.5.
TEST(Priblizenie, Vypocet) {
  struct Pripad {
    double ulozene, krok, nove;
  };
  const std::vector<Pripad> pripady = {
      {0, 0.1, 1.1},  {-2, 0.1, 1.1}, {1.0, -0.1, 0.9}, {3.0, 0.1, 3.0}, {2.95, 0.1, 3.0},
      {0.5, -0.1, 0.5}, {0.55, -0.1, 0.5}, {2.5, 0, 1.0}, {0, 0, 1.0},
  };
  for (const auto& p : pripady) {
    EXPECT_DOUBLE_EQ(aplikacia::priblizenie_vypocitaj(p.ulozene, p.krok), p.nove) << p.ulozene << " " << p.krok;
  }
  // Unrounded: 1.0 + 0.1 + 0.1 is stored as the floating-point sum.
  EXPECT_EQ(aplikacia::priblizenie_vypocitaj(aplikacia::priblizenie_vypocitaj(1.0, 0.1), 0.1), 1.0 + 0.1 + 0.1);
}

// skratky_registruj registers four shortcuts in order. Each Super+= adds 0.1, saves the setting to
// the settings file and sends the new zoom to the main window; Super+0 resets the zoom to 1.
TEST_F(Okna, SkratkyPriblizeniaANastaveni) {
  app->hlavne().vykonaj([&] { aplikacia::skratky_registruj(*app); });
  EXPECT_EQ(shell->zaznam(), (std::vector<std::string>{"skratka:<Super><Shift>k", "skratka:<Super>equal",
                                                       "skratka:<Super>minus", "skratka:<Super>0"}));
  // Key presses are delivered on the main thread through vykonaj, and their effect is checked
  // right after each call.
  auto stlac = [&](const char* k) { app->hlavne().vykonaj([&] { shell->stlac(k); }); };
  stlac("<Super>equal");
  stlac("<Super>equal");
  EXPECT_EQ(app->jadro().nastavenia_ziskaj().priblizenie, 1.0 + 0.1 + 0.1);
  EXPECT_NE(test::citaj(data / "tellavora.json").find("\"priblizenie\": 1.2"), std::string::npos);
  stlac("<Super>0");
  EXPECT_EQ(app->jadro().nastavenia_ziskaj().priblizenie, 1.0);
  const auto v = shell->okna["main"]->volania();
  EXPECT_EQ(v, (std::vector<std::string>{"priblizenie:1.1", "priblizenie:1.2", "priblizenie:1"}));

  // Released does nothing; without `main` the value is still saved.
  app->hlavne().vykonaj([&] { aplikacia::priblizenie_zmen(*app, -0.1, false); });
  EXPECT_EQ(app->jadro().nastavenia_ziskaj().priblizenie, 1.0);
  shell->okna.clear();
  stlac("<Super>minus");
  // 1.0 − 0.1 is compared with a tolerance, because the floating-point result need not be exactly
  // 0.9.
  EXPECT_DOUBLE_EQ(app->jadro().nastavenia_ziskaj().priblizenie, 0.9);

  // Super+Shift+K opens the settings window at /nastavenia; the extra empty job lets any work it
  // queued on the main thread finish.
  stlac("<Super><Shift>k");
  app->hlavne().vykonaj([] {});
  ASSERT_TRUE(shell->okno("nastavenia"));
  EXPECT_EQ(shell->okno("nastavenia")->adresa(), "tellavora://localhost/index.html#/nastavenia");
}

}  // namespace
