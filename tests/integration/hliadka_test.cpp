// The watchdog cycle against the loopback server: what each outcome does to
// Beh, the settings file, the journal and the event `stav`.
#include <gtest/gtest.h>

#include <ctime>

#include "pomocka_sprava.hpp"
#include "jadro/text.hpp"
#include "kiosk/obsah.hpp"
#include "sprava/hliadka.hpp"

namespace {

using namespace std::chrono_literals;
using test::citaj;
namespace fs = std::filesystem;
namespace asio = boost::asio;

std::string http_datum(std::int64_t unix_s) {
  const std::time_t t = static_cast<std::time_t>(unix_s);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

class HliadkaTest : public test::SpravaTest {
 protected:
  void SetUp() override {
    SpravaTest::SetUp();
    jadro::Nastavenia n;
    n.api_url = s.adresa();
    n.token = s.token();
    n.url = "https://stara.example/";
    n.domeny = {"stara.example"};
    n.nazov = "Pôvodný";
    n.id = 3;
    n.znacka = "dorsavita";
    zostav(n);
  }
  void cyklus() {
    spusti_void([this]() { return sprava::hliadka_dopytuj(*app); });
  }
  jadro::Nastavenia n() { return app->jadro().nastavenia_ziskaj(); }
  jadro::Beh beh() { return app->jadro().beh_klonuj(); }
  void odpoved(int stav, std::string telo) {
    devserver::Odpoved o;
    o.stav = stav;
    o.telo = std::move(telo);
    s.odpoved_nastav("/api/pair/me", o);
  }
  // The cycle failed with the error: recorded, nothing else changed.
  void over_chybu(const std::string& chyba) {
    const auto pred = n();
    cyklus();
    EXPECT_TRUE(v_denniku(" hliadka: " + chyba)) << dennik();
    const auto b = beh();
    EXPECT_FALSE(b.online);
    EXPECT_EQ(b.posledna_chyba.substr(0, chyba.size()), chyba);
    EXPECT_NEAR(static_cast<double>(b.posledny_poll), static_cast<double>(jadro::cas_zisti()), 5.0);
    EXPECT_EQ(n(), pred);
    EXPECT_FALSE(fs::exists(data / "tellavora.json"));
    EXPECT_EQ(shell->pocet_stav(), 1u);
    EXPECT_EQ(s.pocet("/api/pair/prikaz-hotovo"), 0u);
  }

  devserver::Server s;
};

TEST_F(HliadkaTest, BezTokenuNicNeposle) {
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& m) { m.token.clear(); });
  cyklus();
  EXPECT_EQ(s.pocet(""), 0u);
  EXPECT_EQ(shell->pocet_stav(), 0u);
  EXPECT_EQ(beh(), jadro::Beh{});
}

TEST_F(HliadkaTest, ChybaSiete) {
  unsigned short port = 0;
  {
    devserver::Server iny;
    port = iny.port();
  }
  app->jadro().beh_zmen([](jadro::Beh& b) { b.odchylka_s = 42; });
  app->jadro().nastavenia_zmen([&](jadro::Nastavenia& m) { m.api_url = "http://127.0.0.1:" + std::to_string(port); });
  fs::remove(data / "tellavora.json");
  over_chybu("sieť: ");
  EXPECT_EQ(beh().odchylka_s, 42);
}

TEST_F(HliadkaTest, Odpojene401SoZnackou) {
  s.odpoj();
  cyklus();
  EXPECT_TRUE(v_denniku(" hliadka: zariadenie odpojené v administrácii\n"));
  const auto m = n();
  EXPECT_EQ(m.token, "");
  EXPECT_EQ(m.url, "");
  EXPECT_EQ(m.id, 0);
  EXPECT_EQ(citaj(data / "tellavora.json").find(s.token()), std::string::npos);
  const auto b = beh();
  EXPECT_TRUE(b.online);
  EXPECT_EQ(b.posledna_chyba, "zariadenie odpojené v administrácii");
  EXPECT_EQ(shell->pocet_stav(), 1u);
  // Unpaired: the next cycle sends nothing.
  cyklus();
  EXPECT_EQ(s.pocet("/api/pair/me"), 1u);
}

TEST_F(HliadkaTest, Iba401) {
  odpoved(401, R"({"statusMessage":"ZARIADENIE"})");
  over_chybu("401");
}

TEST_F(HliadkaTest, Stav503) {
  s.prikaz_nastav("obnov_stranku");
  odpoved(503, R"({"prikaz":"obnov_stranku"})");
  over_chybu("HTTP 503");
}

TEST_F(HliadkaTest, NecitatelneTelo) {
  devserver::Odpoved o;
  o.surova = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"path\":";
  s.odpoved_nastav("/api/pair/me", o);
  over_chybu("odpoveď: ");
}

TEST_F(HliadkaTest, OpakovanyKlucJeNecitatelny) {
  odpoved(200, R"({"kiosk":true,"kiosk":false})");
  over_chybu("odpoveď: duplicate field `kiosk`");
}

// The answer whose `nastavenia` nests 100,000 arrays deep once crashed the
// client while the record was copied; it is now an unreadable answer, and
// the next good answer is applied as usual.
TEST_F(HliadkaTest, HlbokoVnorenaOdpovedJeNecitatelna) {
  odpoved(200, R"({"name":"Hlboké","nastavenia":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}");
  over_chybu("odpoveď: recursion limit exceeded");
  odpoved(200, R"({"name":"Plytké","nastavenia":{"znacka":"dorsavita"}})");
  cyklus();
  EXPECT_TRUE(beh().online);
  EXPECT_EQ(n().nazov, "Plytké");
}

// A server whose reading error quotes 20 kB of its answer, 100 times over
// (five times the journal's bound in all): the journal lines and the status
// hold the text cut short, and the journal stays within its bound.
TEST_F(HliadkaTest, DlhyTextServeraJeSkrateny) {
  odpoved(200, R"({"id":")" + std::string(20'000, 'x') + R"("})");
  const std::string zaciatok = "odpoveď: invalid type: string \"xxx";
  for (int i = 0; i < 100; ++i) {
    cyklus();
    const auto chyba = beh().posledna_chyba;
    ASSERT_EQ(chyba.substr(0, zaciatok.size()), zaciatok);
    ASSERT_LE(chyba.size(), jadro::text_servera_max);
    ASSERT_TRUE(chyba.ends_with("…"));
  }
  const std::string d = dennik();
  EXPECT_LE(d.size(), jadro::dennik_max_bajtov);
  std::size_t riadkov = 0;
  for (const auto& r : jadro::riadky_rozdel(d)) {
    ++riadkov;
    EXPECT_LE(r.size(), std::string("2026-12-14 19:00 hliadka: ").size() + jadro::text_servera_max) << r.substr(0, 80);
  }
  EXPECT_EQ(riadkov, 100u);

  // A name of 2 MB and a waiting command enter the status and the journal
  // cut short too; the report carries the command whole.
  const std::string dlhy(2'000'000, 'x');
  const std::string argument(1000, 'y');
  odpoved(200, R"({"name":")" + dlhy + R"(","prikaz":"foo:)" + argument + R"("})");
  cyklus();
  EXPECT_EQ(n().nazov, std::string(jadro::text_servera_max - 3, 'x') + "…");
  const std::string prikaz = "foo:" + std::string(jadro::text_servera_max - 7, 'y') + "…";
  EXPECT_EQ(beh().posledny_prikaz, prikaz);
  EXPECT_TRUE(v_denniku(" príkaz " + prikaz + " → "));
  const auto hotovo = s.ziadosti("/api/pair/prikaz-hotovo");
  ASSERT_EQ(hotovo.size(), 1u);
  EXPECT_NE(hotovo[0].telo.find("foo:" + argument + "\""), std::string::npos);
}

TEST_F(HliadkaTest, ZmenenePriradenieSaUplatni) {
  devserver::Odpoved o;
  o.telo = R"({"id":12,"name":"Vrátnica","path":"https://nova.example/x","domeny":["nova.example"],)"
           R"("kiosk":true,"prikaz":"foo:bar:baz","nastavenia":{"znacka":"ina"}})";
  o.hlavicky.emplace_back("Date", http_datum(jadro::cas_zisti() + 3600));
  s.odpoved_nastav("/api/pair/me", o);
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& m) { m.url_po_sparovani = "https://stara.example/terminal"; });
  cyklus();

  const auto m = n();
  EXPECT_EQ(m.url, "https://nova.example/x");
  EXPECT_EQ(m.url_po_sparovani, "");
  EXPECT_EQ(m.domeny, std::vector<std::string>{"nova.example"});
  EXPECT_TRUE(m.kiosk);
  EXPECT_EQ(m.nazov, "Vrátnica");
  EXPECT_EQ(m.id, 12);
  EXPECT_EQ(m.znacka, "ina");
  EXPECT_NE(citaj(data / "tellavora.json").find("Vrátnica"), std::string::npos);

  const auto b = beh();
  EXPECT_TRUE(b.online);
  EXPECT_EQ(b.posledna_chyba, "");
  EXPECT_GE(b.odchylka_s, 3590);
  EXPECT_LE(b.odchylka_s, 3600);
  EXPECT_EQ(b.posledny_prikaz, "foo:bar:baz");
  EXPECT_EQ(b.posledny_vysledok, "foo: na macOS nepodporované");

  const auto d = dennik();
  const auto zamok = d.find(" zámok zapnutý\n");
  const auto znacka = d.find(" značka → ina\n");
  const auto prikaz = d.find(" príkaz foo:bar:baz → foo: na macOS nepodporované\n");
  ASSERT_NE(zamok, std::string::npos) << d;
  ASSERT_NE(znacka, std::string::npos) << d;
  ASSERT_NE(prikaz, std::string::npos) << d;
  EXPECT_LT(zamok, znacka);
  EXPECT_LT(znacka, prikaz);

  const auto hotovo = s.ziadosti("/api/pair/prikaz-hotovo");
  ASSERT_EQ(hotovo.size(), 1u);
  EXPECT_EQ(hotovo[0].telo, R"({"prikaz":"foo:bar:baz","vysledok":"foo: na macOS nepodporované"})");
  EXPECT_EQ(hotovo[0].hlavicky.at("authorization"), "Bearer " + s.token());
  // The brand changed from the attendance brand to another key: the product's.
  ASSERT_EQ(shell->znacky().size(), 1u);
  EXPECT_EQ(shell->znacky()[0], std::make_pair(std::string(konfig::produkt), false));
  EXPECT_EQ(shell->pocet_stav(), 1u);
}

TEST_F(HliadkaTest, PrazdnePriradenieMeniLenZnacku) {
  odpoved(200, R"({"path":"null","domeny":[],"id":0})");
  const auto pred = n();
  cyklus();
  auto po = n();
  EXPECT_EQ(po.znacka, "");
  po.znacka = pred.znacka;
  EXPECT_EQ(po, pred);
  EXPECT_TRUE(v_denniku(" značka → tellavora\n"));
  EXPECT_TRUE(fs::exists(data / "tellavora.json"));  // written also when nothing else changed
  EXPECT_NEAR(static_cast<double>(beh().odchylka_s), 0.0, 2.0);  // the server's date is now
  // Unchanged again: the file is written anew, no brand line, no brand shown.
  fs::remove(data / "tellavora.json");
  cyklus();
  EXPECT_TRUE(fs::exists(data / "tellavora.json"));
  EXPECT_EQ(v_denniku_krat("značka →"), 1u);
  EXPECT_EQ(shell->znacky().size(), 1u);
  EXPECT_EQ(shell->pocet_stav(), 2u);
}

TEST_F(HliadkaTest, DochadzkovaZnacka) {
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& m) { m.znacka.clear(); });
  odpoved(200, R"({"nastavenia":{"znacka":"dorsavita"}})");
  cyklus();
  ASSERT_EQ(shell->znacky().size(), 1u);
  EXPECT_EQ(shell->znacky()[0], std::make_pair(std::string(konfig::znacka_dochadzka), true));
}

// A terminal that paired itself: the page `main` shows is on the code
// address's host under "/terminal", and the watchdog keeps it for the next
// content choice. Code addresses are read by the content choice's one rule,
// so an address with the code in its query is a plain page to both; an
// address as an administrator types it (blanks, capitals, diacritics) is
// read as a browser reads it.
TEST_F(HliadkaTest, SamoSparovanyTerminalPodlaPravidlaVolbyObsahu) {
  shell->okna["main"] = std::make_unique<test::ZaznamoveOkno>();
  const struct {
    const char* url;
    const char* stranka;
    bool kodova;
    std::string ulozena;
  } pripady[] = {
      {"https://d.example/kiosk/123456", "https://d.example/terminal?x=1#y", true, "https://d.example/terminal"},
      {" https://D.example/firma/kiosk/123456/ ", "https://d.example/terminal", true, "https://d.example/terminal"},
      {"https://Škola.example/kiosk/123456", "https://xn--kola-f6a.example/terminal/ranné?a", true,
       "https://xn--kola-f6a.example/terminal/rann%C3%A9"},
      {"https://d.example/?n=/kiosk/123456", "https://d.example/terminal", false, ""},
      {"https://d.example/kiosk/123456?x=1", "https://d.example/terminal", false, ""},
      {"https://d.example/kiosk/123456", "https://ina.example/terminal", true, ""},
  };
  odpoved(200, "{}");
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.url);
    app->jadro().nastavenia_zmen([&](jadro::Nastavenia& m) {
      m.url = p.url;
      m.url_po_sparovani.clear();
    });
    app->jadro().beh_zmen([&](jadro::Beh& b) { b.aktualna_stranka = p.stranka; });
    const auto volba = kiosk::obsah_zvol(n());
    EXPECT_EQ(volba.druh == kiosk::VolbaObsahu::Druh::sparovanie, p.kodova);
    EXPECT_EQ(kiosk::kodova_adresa_je(p.url), p.kodova);
    const std::size_t pred = v_denniku_krat("dochádzka spárovaná → ");
    cyklus();
    EXPECT_EQ(n().url_po_sparovani, p.ulozena);
    EXPECT_EQ(v_denniku_krat("dochádzka spárovaná → "), pred + (p.ulozena.empty() ? 0 : 1));
    if (!p.ulozena.empty()) {
      EXPECT_TRUE(v_denniku("dochádzka spárovaná → " + p.ulozena + "\n"));
    }
  }
}

TEST_F(HliadkaTest, PinVPrikazeSaZamaskuje) {
  s.prikaz_nastav("nastav_pin:4321");
  cyklus();
  EXPECT_FALSE(v_denniku("4321"));
  EXPECT_TRUE(v_denniku(" príkaz nastav_pin:… → "));
  EXPECT_EQ(beh().posledny_prikaz, "nastav_pin:…");
  // The server matches its reports by the text it sent.
  const auto hotovo = s.ziadosti("/api/pair/prikaz-hotovo");
  ASSERT_EQ(hotovo.size(), 1u);
  EXPECT_EQ(hotovo[0].telo, R"({"prikaz":"nastav_pin:4321","vysledok":"PIN nastavený"})");
}

TEST_F(HliadkaTest, CyklyIduPoJednom) {
  // Two cycles at once (the loop's and the pairing's) run one after the
  // other: the waiting command runs once per cycle, never twice at a time.
  devserver::Odpoved o;
  o.telo = R"({"prikaz":"foo"})";
  s.odpoved_nastav("/api/pair/me", o);
  auto a = std::async(std::launch::async, [this] { cyklus(); });
  auto b = std::async(std::launch::async, [this] { cyklus(); });
  a.get();
  b.get();
  std::vector<devserver::Ziadost> z;
  for (const auto& r : s.ziadosti()) {
    if (r.cesta != "/api/pair/telemetria") z.push_back(r);
  }
  ASSERT_EQ(z.size(), 4u);
  EXPECT_EQ(z[0].cesta, "/api/pair/me");
  EXPECT_EQ(z[1].cesta, "/api/pair/prikaz-hotovo");
  EXPECT_EQ(z[2].cesta, "/api/pair/me");
  EXPECT_EQ(z[3].cesta, "/api/pair/prikaz-hotovo");
}

TEST_F(HliadkaTest, CakanieBezRelacie) { EXPECT_EQ(sprava::hliadka_cakanie(*app), 30s); }

}  // namespace
