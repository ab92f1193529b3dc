// The page handlers of `main`: journal lines, the current page, zoom, the
// settings gesture, the lost sign-in and the code page that stayed.
#include <gtest/gtest.h>

#include "kiosk/init_skript.hpp"
#include "kiosk/stranka.hpp"
#include "pomocka_kiosk.hpp"

namespace {

// Each case pairs a start page with a content address and expects whether loading them means a
// lost sign-in. A /terminal content path on the start page's host counts, even with a query or a
// longer segment. A start page at /prihlas, a /kiosk/123456 content path or another host does not
// count. A start page under the prihlasenie.tellavora.sk suffix counts for any content host, and a
// host-less file: address never does.
TEST(Vypadok, KtoraStrankaZnamenaStratuPrihlasenia) {
  struct Pripad {
    const char* stranka;
    const char* obsah;
    bool vypadok;
  };
  const Pripad pripady[] = {
      {"https://a.example/", "https://a.example/terminal", true},
      {"https://a.example", "https://a.example/terminal?x=1", true},
      {"https://a.example/prihlas", "https://a.example/terminal", false},
      {"https://a.example/", "https://a.example/terminalka", true},  // a prefix of the path
      {"https://a.example/", "https://a.example/kiosk/123456", false},
      {"https://b.example/", "https://a.example/terminal", false},
      {"https://x.prihlasenie.tellavora.sk/cokolvek", "https://a.example/terminal", true},
      {"https://zleprihlasenie.tellavora.sk/", "https://a.example/terminal", true},  // no dot needed
      {"file:///", "file:///terminal", false},  // no host: the start-page rule does not apply
  };
  // The start page is streamed so that a failing row names itself.
  for (const auto& p : pripady) EXPECT_EQ(kiosk::vypadok_je(p.stranka, p.obsah), p.vypadok) << p.stranka;

  // obsah_adresa prefers url_po_sparovani over url and gives nullopt when both are empty;
  // adresa_s_cestou swaps the path, drops the query and keeps the port and the fragment.
  jadro::Nastavenia n;
  n.url = "https://b.example/kiosk/123456";
  EXPECT_EQ(kiosk::obsah_adresa(n), "https://b.example/kiosk/123456");
  n.url_po_sparovani = "https://a.example/terminal";
  EXPECT_EQ(kiosk::obsah_adresa(n), "https://a.example/terminal");
  EXPECT_EQ(kiosk::obsah_adresa(jadro::Nastavenia{}), std::nullopt);
  EXPECT_EQ(kiosk::adresa_s_cestou("https://a.example:8/kiosk/123456?q=1#f", "/terminal"), "https://a.example:8/terminal#f");
}

class Stranka : public test::KioskTest {
 protected:
  // Feeds one load event to the handler; hotove chooses a finished load over a started one.
  void nacitaj(const std::string& adresa, bool hotove = true) {
    kiosk::stranka_nacitana_obsluz(*app, adresa, hotove ? platforma::Nacitanie::dokoncene : platforma::Nacitanie::zacate);
  }
};

TEST_F(Stranka, DennikAktualnaStrankaAPriblizenie) {
  jadro::Nastavenia n;
  n.priblizenie = 1.005;
  spusti(n);
  // On a started load with a tvtok fragment, the journal line cuts everything after tvtok= to an
  // ellipsis, while aktualna_stranka keeps the full address.
  nacitaj("https://kiosk.example/a#tvtok=tajne", false);
  EXPECT_TRUE(v_denniku("stránka začalo: https://kiosk.example/a#tvtok=…"));
  EXPECT_EQ(app->jadro().beh_klonuj().aktualna_stranka, "https://kiosk.example/a#tvtok=tajne");
  nacitaj("https://kiosk.example/b");
  EXPECT_TRUE(v_denniku("stránka načítané: https://kiosk.example/b"));
  EXPECT_EQ(app->jadro().beh_klonuj().aktualna_stranka, "https://kiosk.example/b");
  struct Pripad {
    double priblizenie;
    bool nastavi;
  };
  // 1.005 and the non-positive values must give no zoom call; 1.02 and 0.5 must give exactly one,
  // from the finished load.
  for (const auto& p : {Pripad{1.005, false}, Pripad{1.02, true}, Pripad{0, false}, Pripad{-2, false}, Pripad{0.5, true}}) {
    app->jadro().nastavenia_zmen([&](jadro::Nastavenia& s) { s.priblizenie = p.priblizenie; });
    // Clears the recorded calls so that only these two loads are counted.
    hlavne_okno().vymaz();
    nacitaj("https://kiosk.example/c");
    nacitaj("https://kiosk.example/c", false);  // a started load never zooms
    const auto v = hlavne_okno().volania();
    EXPECT_EQ(v.size(), p.nastavi ? 1u : 0u) << p.priblizenie;
    if (p.nastavi && !v.empty()) {
      EXPECT_TRUE(v[0].starts_with("priblizenie:")) << v[0];
    }
  }
}

TEST_F(Stranka, NavigaciaNaNastaveniaJeOdmietnuta) {
  spusti();
  // The settings address with a suffix is refused (false) and logged as the gesture. It opens a
  // nastavenia window on another thread, hence the polling wait.
  EXPECT_FALSE(kiosk::navigacia_obsluz(*app, std::string(kiosk::adresa_nastaveni) + "&dalej"));
  EXPECT_TRUE(v_denniku("päť ťuknutí do rohu → nastavenia"));
  ASSERT_TRUE(pockaj([&] { return shell->vytvorene("nastavenia") != nullptr; }));
  EXPECT_EQ(shell->vytvorene("nastavenia")->parametre.adresa, "tellavora://localhost/index.html#/nastavenia");

  // Replacing the first five characters with "http" gives an address that is allowed and logged as
  // a plain navigation.
  std::string nezabezpecena(kiosk::adresa_nastaveni);
  nezabezpecena.replace(0, 5, "http");
  EXPECT_TRUE(kiosk::navigacia_obsluz(*app, nezabezpecena));
  EXPECT_TRUE(v_denniku("navigácia → " + nezabezpecena));
}

TEST_F(Stranka, KodovaStrankaSaPohne) {
  spusti();
  const std::string kodova = "https://d.example/kiosk/123456";
  // Without cookies of the terminal: the bare kiosk page.
  nacitaj(kodova);
  // navigacie() flushes the main thread first, so the polling sees navigations that were posted.
  ASSERT_TRUE(pockaj([&] { return navigacie().size() == 1; }));
  EXPECT_EQ(navigacie()[0], "https://d.example/kiosk");
  EXPECT_TRUE(v_denniku("po kóde stránka ostala na /kiosk/123456 bez cookies → holé /kiosk (nový kód treba zadať znova)"));

  // With them: on to the terminal.
  sklad().cookies = {test::cookie("_nss", "d.example", true), test::cookie("sid", "d.example", true)};
  nacitaj(kodova);
  ASSERT_TRUE(pockaj([&] { return navigacie().size() == 2; }));
  EXPECT_EQ(navigacie()[1], "https://d.example/terminal");
  EXPECT_TRUE(v_denniku("po kóde stránka ostala na /kiosk/123456 (cookies: _nss, sid) → skúšam /terminal"));

  // A page that moved on to the terminal within the wait is left alone.
  hodiny_nastav(1.0);
  // A clock scale of 1.0 keeps the handler's wait in real time, and the 2.5 s sleep must outlast
  // it before the count is checked.
  nacitaj(kodova);
  nacitaj("https://d.example/terminal", false);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(navigacie().size(), 2u);
}

}  // namespace
