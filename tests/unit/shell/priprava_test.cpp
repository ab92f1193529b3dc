// The login item in both forms, its upkeep, and the setup order, on the
// recording shell.
#include <gtest/gtest.h>

#include "fakes/shell.hpp"
#include "platforma/linux/autostart.hpp"
#include "jadro/dennik.hpp"
#include "aplikacia/priprava.hpp"
#include "podpora/podpora.hpp"
#include "pomocka.hpp"

namespace {

namespace fs = std::filesystem;

fs::path zlaty(const char* meno) { return test::zdroj("tests/unit/shell/zlate") / meno; }

// The path mixes a space, non-ASCII letters, a double quote, a dollar sign, a percent sign and a
// backslash, so the golden desktop entry fixes how each of them is escaped or quoted.
TEST(PrihlasovaciaPolozka, DesktopZaznamSoZnakmiNaOsetrenie) {
  const auto argumenty = platforma::autostart_argumenty("/opt/Moja aplikácia/bin/dor\"ven$tis%1\\x");
  EXPECT_EQ(platforma::desktop_text("Dorventis", argumenty), test::citaj(zlaty("autostart.desktop")));
  // Plain arguments stay unquoted; invalid UTF-8 becomes U+FFFD.
  EXPECT_EQ(platforma::desktop_argument("/usr/bin/dorventis"), "/usr/bin/dorventis");
  // A single quote alone is enough to force quoting, and inside the double quotes the apostrophe
  // stays as it is.
  EXPECT_EQ(platforma::desktop_argument("it's"), "\"it's\"");
  // A newline forces quoting and is written as the two characters backslash and n, so the entry
  // stays on one line.
  EXPECT_EQ(platforma::desktop_argument("a\nb"), "\"a\\nb\"");
  // Only the bad byte is replaced; the leading "/x/" survives, and the replacement is checked in
  // the first element of the argument vector, which is the program path.
  EXPECT_EQ(platforma::autostart_argumenty("/x/\xff")[0], "/x/\xEF\xBF\xBD");
}

// The bundle path holds every XML special character (&, both quotes, < and >), so the golden plist
// fixes their escaping.
TEST(PrihlasovaciaPolozka, PlistBalikaSoZnakmiNaOsetrenie) {
  const auto argumenty =
      platforma::plist_argumenty("/Applications/Dorventis & \"Spol\" <x>'s.app/Contents/MacOS/dorventis");
  EXPECT_EQ(platforma::plist_text("com.tellavora.brivalume", argumenty), test::citaj(zlaty("launch_agent.plist")));
  // Escaping is applied again to text that already looks like an entity: the ampersand becomes
  // &amp;, so "&lt;" is not passed through as a ready entity.
  EXPECT_EQ(platforma::xml_osetri("&lt;"), "&amp;lt;");
}

TEST(PrihlasovaciaPolozka, FormyArgumentov) {
  struct Pripad {
    const char* program;
    std::vector<std::string> argumenty;
  };
  // Only a program inside a folder ending in ".app" with Contents/MacOS is started through
  // /usr/bin/open with the bundle path, -g, -a and --args. A plain build path, a bundle folder
  // without ".app", or a Contents/Bin path is run directly, and --na-pozadi is always the last
  // argument.
  const std::vector<Pripad> pripady = {
      {"/Applications/D.app/Contents/MacOS/d", {"/usr/bin/open", "-g", "-a", "/Applications/D.app", "--args",
                                                "--na-pozadi"}},
      {"/home/ja/build/dorventis", {"/home/ja/build/dorventis", "--na-pozadi"}},
      {"/Applications/D/Contents/MacOS/d", {"/Applications/D/Contents/MacOS/d", "--na-pozadi"}},
      {"/Applications/D.app/Contents/Bin/d", {"/Applications/D.app/Contents/Bin/d", "--na-pozadi"}},
  };
  // Streaming the program path names the failing case in the gtest output.
  for (const auto& p : pripady) EXPECT_EQ(platforma::plist_argumenty(p.program), p.argumenty) << p.program;
}

class Autostart : public test::DocasnyDomov {
 protected:
  // The expected entry path when XDG_CONFIG_HOME does not point elsewhere: the fixture's home is
  // koren/home.
  fs::path subor() { return koren / "home/.config/autostart/com.tellavora.brivalume.desktop"; }
};

TEST_F(Autostart, ZapniVypniAExistencia) {
  EXPECT_EQ(platforma::autostart_cesta(), subor());
  EXPECT_FALSE(platforma::autostart_existuje());
  // Disabling while no entry exists must return no error.
  EXPECT_EQ(platforma::autostart_nastav(false), std::nullopt) << "nothing to remove is no error";
  EXPECT_EQ(platforma::autostart_nastav(true), std::nullopt);
  EXPECT_TRUE(platforma::autostart_existuje());
  const auto text = test::citaj(subor());
  // The expected text is rebuilt from the running test binary's own path, read from
  // /proc/self/exe, because autostart_nastav writes the entry for the current executable.
  EXPECT_EQ(text, platforma::desktop_text("Dorventis", platforma::autostart_argumenty(fs::read_symlink("/proc/self/exe"))));
  // Enabling again must succeed and leave the file byte for byte unchanged.
  EXPECT_EQ(platforma::autostart_nastav(true), std::nullopt);
  EXPECT_EQ(test::citaj(subor()), text) << "the content depends only on the executable";
  EXPECT_EQ(platforma::autostart_nastav(false), std::nullopt);
  EXPECT_FALSE(platforma::autostart_existuje());

  ::setenv("XDG_CONFIG_HOME", (koren / "ine").c_str(), 1);
  // autostart_cesta is asked again after the variable changes and must follow it, giving
  // $XDG_CONFIG_HOME/autostart plus the file name.
  EXPECT_EQ(platforma::autostart_cesta(), koren / "ine/autostart/com.tellavora.brivalume.desktop");
}

TEST_F(Autostart, BezDomova) {
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", "", 1);
  // With XDG_CONFIG_HOME unset and HOME empty, a home can still come from the user database; then
  // the missing-home case can't be produced and the test is skipped.
  if (jadro::domov_zisti()) GTEST_SKIP() << "the account has a home folder in the user database";
  // Enabling and disabling both report the same missing-home message, while autostart_existuje
  // just answers false.
  EXPECT_EQ(platforma::autostart_nastav(true), "Chýba domovský priečinok");
  EXPECT_EQ(platforma::autostart_nastav(false), "Chýba domovský priečinok");
  EXPECT_FALSE(platforma::autostart_existuje());
}

class Priprava : public test::DocasnyDomov {
 protected:
  // Each call builds a new Aplikacia over the current shell. With granty it adds one persistent
  // support grant, which is what later makes the support tasks start.
  jadro::Aplikacia& zaloz(bool granty) {
    jadro::Nastavenia n;
    n.api_url = "http://127.0.0.1:9";  // the support tasks started by a grant stay on this machine
    if (granty) {
      jadro::TrvalyPristup t;
      t.id = 7;
      t.instancia = "i";
      t.rozsah = "technik";
      n.podpora_trvale.push_back(t);
    }
    // Reassigning the unique_ptr destroys any previous Aplikacia first, so a test can call zaloz
    // several times; the new app takes whatever shell the fixture holds at that moment.
    app = std::make_unique<jadro::Aplikacia>(n, shell, hlavne.hlavne);
    return *app;
  }
  // aplikacia_priprav runs inside the main-thread loop through vykonaj; v is read after vykonaj
  // returns, so the test relies on the lambda having finished by then.
  std::optional<std::string> priprav(bool na_pozadi) {
    std::optional<std::string> v;
    app->hlavne().vykonaj([&] { v = aplikacia::aplikacia_priprav(*app, na_pozadi); });
    return v;
  }
  std::vector<std::string> dennik() {
    std::vector<std::string> riadky;
    std::istringstream s(test::citaj(data / "dennik.log"));
    // substr(17) throws std::out_of_range for a line shorter than 17 characters, so every journal
    // line is expected to carry the time prefix.
    for (std::string r; std::getline(s, r);) riadky.push_back(r.substr(17));  // without the time
    return riadky;
  }
  fs::path subor() { return koren / "home/.config/autostart/com.tellavora.brivalume.desktop"; }
  // The app is shut down through the test main thread before DocasnyDomov::TearDown clears the
  // temporary folders.
  void TearDown() override {
    hlavne.ukonci(app);
    DocasnyDomov::TearDown();
  }

  test::HlavneVlaknoTestu hlavne;
  // Shared so the app holds the same fake that the test inspects, and tests replace it before
  // zaloz to start from a clean record.
  std::shared_ptr<test::ZaznamovyShell> shell = std::make_shared<test::ZaznamovyShell>();
  std::unique_ptr<jadro::Aplikacia> app;
};

TEST_F(Priprava, PoradieKrokovADennik) {
  zaloz(false);
  ASSERT_EQ(priprav(false), std::nullopt);
  const auto z = shell->zaznam();
  ASSERT_GE(z.size(), 8u);
  // Only the first eight recorded calls are checked, in order: shortcut and notification setup,
  // the bar, the `main` window, then the four global shortcuts.
  EXPECT_EQ(std::vector<std::string>(z.begin(), z.begin() + 8),
            (std::vector<std::string>{"skratky_inicializuj", "oznamenia_inicializuj", "lista_vytvor:tellavora",
                                      "okno_vytvor:main", "skratka:<Super><Shift>k", "skratka:<Super>equal",
                                      "skratka:<Super>minus", "skratka:<Super>0"}));
  const auto d = dennik();
  ASSERT_FALSE(d.empty());
  // The first journal line without its time prefix is the start line with platform `linux`.
  EXPECT_EQ(d.front(), "štart Tellavora 0.8.4 (linux)");

  // The menu-bar item and the window `main`.
  ASSERT_TRUE(shell->lista);
  EXPECT_EQ(shell->lista->popis, "Dorventis");
  EXPECT_TRUE(shell->lista->sablona);
  // The bar menu has exactly nine entries.
  EXPECT_EQ(shell->lista->menu.size(), 9u);
  const auto& p = shell->okna.at("main")->parametre;
  EXPECT_EQ(p.adresa, "tellavora://localhost/index.html");
  EXPECT_EQ(p.titulok, "Dorventis");
  EXPECT_EQ(p.sirka, 1280);
  EXPECT_EQ(p.vyska, 800);
  EXPECT_EQ(p.min_velkost, (std::optional<std::pair<double, double>>{{640, 480}}));
  // The background is an opaque RGBA colour, with alpha 255.
  EXPECT_EQ(p.pozadie, (platforma::Farba{15, 23, 42, 255}));
  EXPECT_FALSE(p.init_skript.empty());
  EXPECT_TRUE(p.viditelne);
  EXPECT_FALSE(p.vzdy_navrchu);
  EXPECT_TRUE(shell->okna.at("main")->viditelne());
  // A page whose process ended is loaded again.
  shell->stranka_skonci("main");
  const auto volania = shell->okna.at("main")->volania();
  // Ending the page's process must lead to exactly one "obnov" call, not one per event.
  EXPECT_EQ(std::count(volania.begin(), volania.end(), "obnov"), 1);
  // The close guard is installed: an unlocked kiosk without grants closes.
  shell->okna.at("main")->zatvor();
  // With default settings there are no grants and no lock, so the guard lets the close go through.
  EXPECT_TRUE(shell->okna.at("main")->zatvorene);
}

TEST_F(Priprava, NaPozadiSkryjeHlavneOkno) {
  zaloz(false);
  ASSERT_EQ(priprav(true), std::nullopt);
  // Background start still creates `main`, but leaves it hidden.
  EXPECT_FALSE(shell->okna.at("main")->viditelne());
  const auto d = dennik();
  ASSERT_GE(d.size(), 2u);
  // The background line is journalled before the usual start line.
  EXPECT_EQ(d[0], "štart na pozadí (automatický štart, trvalý prístup)");
  EXPECT_EQ(d[1], "štart Tellavora 0.8.4 (linux)");
}

TEST_F(Priprava, ChybaKrokuZastaviPripravu) {
  zaloz(false);
  // The flag is set after zaloz but before priprav, so the fake reads it when the bar is created.
  shell->lista_povolena = false;
  EXPECT_EQ(priprav(false), "lišta zlyhala");
  // A failed bar stops the setup before the window is created and before anything is journalled.
  EXPECT_EQ(shell->okna.count("main"), 0u);
  EXPECT_FALSE(fs::exists(data / "dennik.log"));

  // A fresh shell is needed each round because the failure flags stay set on the previous fake.
  shell = std::make_shared<test::ZaznamovyShell>();
  zaloz(false);
  shell->okna_povolene = false;
  EXPECT_EQ(priprav(false), "okno sa nedá vytvoriť");
  EXPECT_FALSE(fs::exists(data / "dennik.log"));

  // A taken shortcut is simply missing.
  shell = std::make_shared<test::ZaznamovyShell>();
  zaloz(false);
  shell->obsadene_skratky = {"<Super><Shift>k"};
  EXPECT_EQ(priprav(false), std::nullopt);
  // Setup still succeeds; only the three free shortcuts of the four are registered.
  EXPECT_EQ(shell->skratky.size(), 3u);
}

TEST_F(Priprava, UdrzbaPrihlasovacejPolozky) {
  // No grant and no item: nothing is done and nothing journalled.
  zaloz(false);
  app->hlavne().vykonaj([&] { aplikacia::autostart_udrzuj(*app); });
  EXPECT_FALSE(fs::exists(subor()));
  // ulohy_spustene is atomic, so it is read with load.
  EXPECT_FALSE(podpora::podpora(*app).ulohy_spustene.load());
  EXPECT_FALSE(fs::exists(data / "dennik.log"));

  // A grant: the support tasks start and the item is written, every time.
  zaloz(true);
  app->hlavne().vykonaj([&] { aplikacia::autostart_udrzuj(*app); });
  EXPECT_TRUE(fs::exists(subor()));
  EXPECT_TRUE(podpora::podpora(*app).ulohy_spustene.load());

  // No grant but an item left from earlier: it is removed.
  zaloz(false);
  app->hlavne().vykonaj([&] { aplikacia::autostart_udrzuj(*app); });
  EXPECT_FALSE(fs::exists(subor()));
  // Removing the stale entry journals nothing of its own; any remaining lines come from the
  // support tasks.
  for (const auto& r : dennik()) EXPECT_TRUE(r.starts_with("podpora: ")) << r;

  // An item that cannot be written is journalled.
  fs::remove_all(koren / "home/.config/autostart");
  // A plain file where the autostart folder should be makes writing the entry fail.
  test::zapis(koren / "home/.config/autostart", "a file where the folder should be");
  zaloz(true);
  app->hlavne().vykonaj([&] { aplikacia::autostart_udrzuj(*app); });
  std::vector<std::string> d;
  for (const auto& r : dennik())
    if (!r.starts_with("podpora: ")) d.push_back(r);  // the support tasks' own attempts
  ASSERT_EQ(d.size(), 1u);
  // rfind with position 0 checks that the line starts with the text, and the underlying error
  // follows after the colon.
  EXPECT_EQ(d[0].rfind("automatický štart: Automatický štart sa nezapol: ", 0), 0u) << d[0];
}

}  // namespace
