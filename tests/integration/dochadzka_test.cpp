// Attendance pairing against the loopback attendance site, on the recording
// shell with its in-memory cookie store: the request, the journal lines and
// where `main` goes for each outcome.
#include <gtest/gtest.h>

#include "kiosk/dochadzka.hpp"
#include "pomocka_sprava.hpp"
#include "stranky.hpp"

namespace {

// Each test has a loopback attendance server and a recording "main" window whose calls and cookie
// store are inspected.
class Dochadzka : public test::SpravaTest {
 protected:
  void SetUp() override {
    SpravaTest::SetUp();
    zostav({}, 50.0);
    // Pairing acts through the "main" window; the last test removes it and checks that nothing
    // happens.
    shell->okna["main"] = std::make_unique<test::ZaznamoveOkno>();
  }
  // Runs the pairing coroutine to completion, so its requests, journal lines and posted
  // navigations follow it.
  void sparuj(const std::string& adresa) {
    spusti_void([&]() -> boost::asio::awaitable<void> { co_await kiosk::terminal_sparuj(*app, adresa); });
  }
  std::vector<std::string> navigacie() {
    app->hlavne().vykonaj([] {});  // navigations are posted to the main thread
    std::vector<std::string> v;
    for (const auto& c : shell->okna.at("main")->volania()) {
      // The prefix "naviguj:" has 8 characters, so substr(8) leaves only the address.
      if (c.starts_with("naviguj:")) v.push_back(c.substr(8));
    }
    return v;
  }
  test::PametovySklad& sklad() { return shell->okna.at("main")->sklad; }

  devserver::Server s;
};

TEST_F(Dochadzka, SpravnyKodUlozTerminal) {
  const std::string web = s.adresa_stranok();
  // Set to true first, so the check at the end shows that pairing clears it.
  app->jadro().beh_zmen([](jadro::Beh& b) { b.obnova_skusena = true; });
  // The request path comes out as "/firma/kiosk": neither the code segment nor the query "?x=1"
  // appears in it, and no cookie is sent.
  sparuj(web + "/firma/kiosk/" + s.stranky().kod() + "/?x=1");
  const auto z = s.ziadosti("/firma/kiosk");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].cesta, "/firma/kiosk");
  EXPECT_EQ(z[0].hlavicky.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(z[0].ma_hlavicku("cookie"));
  EXPECT_TRUE(v_denniku(" párovanie dochádzky: HTTP 302, location=/terminal, cookies vložené: [terminal, _nss]\n"));
  EXPECT_TRUE(v_denniku(" dochádzka spárovaná z appky → " + web + "/terminal\n"));
  EXPECT_EQ(navigacie(), (std::vector<std::string>{web + "/terminal"}));
  EXPECT_EQ(app->jadro().nastavenia_ziskaj().url_po_sparovani, web + "/terminal");
  EXPECT_FALSE(app->jadro().beh_klonuj().obnova_skusena);
  const auto c = sklad().obsah();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].name, "terminal");
  EXPECT_EQ(c[0].domain, "localhost");
  EXPECT_TRUE(c[0].http_only);
  EXPECT_TRUE(c[0].expires.has_value());
}

// A code address as an administrator types it, blanks around and diacritics
// in its path: the code goes to the percent-encoded path a browser uses.
TEST_F(Dochadzka, AdresaAkoJuZadaSpravca) {
  const std::string web = s.adresa_stranok();
  // Surrounding blanks and the newline are trimmed, and "jedáleň" goes out as percent-encoded
  // UTF-8 (á → %C3%A1, ň → %C5%88).
  sparuj(" " + web + "/jedáleň/kiosk/" + s.stranky().kod() + " \n");
  const auto z = s.ziadosti("/jed%C3%A1le%C5%88/kiosk");
  ASSERT_EQ(z.size(), 1u) << dennik();
  EXPECT_EQ(z[0].metoda, "POST");
  EXPECT_TRUE(v_denniku(" dochádzka spárovaná z appky → " + web + "/terminal\n"));
  EXPECT_EQ(navigacie(), (std::vector<std::string>{web + "/terminal"}));
  ASSERT_FALSE(sklad().obsah().empty());
  EXPECT_EQ(sklad().obsah()[0].domain, "localhost");
}

TEST_F(Dochadzka, ZlyKodBezParovaniaHoleKiosk) {
  const std::string web = s.adresa_stranok();
  s.stranky().kod_nastav("111111");
  // The server expects 111111 but the client sends 222222, so the code fails. The journal logs the
  // server's answer and the keywords it found.
  sparuj(web + "/kiosk/222222#f");
  EXPECT_TRUE(v_denniku(" odpoveď servera: HTTP 200 dorventis-dev-server text/html; charset=utf-8 url=" + web +
                        "/kiosk dĺžka="));
  EXPECT_TRUE(v_denniku(" kľúče=[neplatný|vypršal|Zadajte|<title>]\n"));
  EXPECT_TRUE(v_denniku(" párovanie dochádzky: kód neprešiel → holé /kiosk (v administrácii zadaj nový kód)\n"));
  // The failed code leads to the bare "/kiosk" page; the code segment is dropped, but the fragment
  // "#f" is kept.
  EXPECT_EQ(navigacie(), (std::vector<std::string>{web + "/kiosk#f"}));
  EXPECT_TRUE(app->jadro().nastavenia_ziskaj().url_po_sparovani.empty());
}

TEST_F(Dochadzka, NeplatnyKodASietNacitajuPriamo) {
  const std::string web = s.adresa_stranok();
  // A five-digit segment does not make a code address, so nothing is sent to "/kiosk" and the
  // address is loaded exactly as given.
  sparuj(web + "/kiosk/12345");
  EXPECT_TRUE(v_denniku(" párovanie dochádzky: sieť zlyhala (" + web +
                        "/kiosk/12345 nie je adresa s kódom kiosku) → načítam adresu priamo\n"));
  EXPECT_EQ(s.pocet("/kiosk"), 0u);
  // Nobody listens on the port any more.
  std::string zatvorena;
  {
    devserver::Server docasny;
    zatvorena = docasny.adresa_stranok() + "/kiosk/123456";
  }
  sparuj(zatvorena);
  EXPECT_TRUE(v_denniku(" párovanie dochádzky: sieť zlyhala ("));
  // Both fallbacks navigate in order, each to the address exactly as it was given.
  EXPECT_EQ(navigacie(), (std::vector<std::string>{web + "/kiosk/12345", zatvorena}));

  // Without the window nothing happens at all.
  shell->okna.clear();
  // With no windows left, pairing adds no journal line at all.
  const auto pred = dennik();
  sparuj(web + "/kiosk/" + s.stranky().kod());
  EXPECT_EQ(dennik(), pred);
}

}  // namespace
