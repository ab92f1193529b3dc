// Pairing by code against the loopback server: the outcomes table.
#include <gtest/gtest.h>

#include "pomocka_sprava.hpp"
#include "jadro/text.hpp"
#include "sprava/parovanie.hpp"

namespace {

using namespace std::chrono_literals;
using test::citaj;
namespace fs = std::filesystem;
namespace asio = boost::asio;

class ParovanieTest : public test::SpravaTest {
 protected:
  void SetUp() override {
    SpravaTest::SetUp();
    zostav();
  }
  // api is passed through as given, so a case can supply an address with odd spacing or scheme
  // casing.
  jadro::Odpoved sparuj(std::string kod, std::optional<std::string> api) {
    return spusti<jadro::Odpoved>([&]() { return sprava::sparuj(*app, kod, api); });
  }
  // The settings are read fresh on each call, so a check made after pairing sees what pairing
  // stored.
  jadro::Nastavenia n() { return app->jadro().nastavenia_ziskaj(); }

  devserver::Server s;
};

TEST_F(ParovanieTest, UspechUlozNastaveniaAPrebehneCyklus) {
  const std::string kod = s.kod();
  // For a code such as 123456 this sends "12 34-56" and an address wrapped in spaces with a
  // trailing slash. The stored api_url must come back as the bare server address.
  const auto o = sparuj(kod.substr(0, 2) + " " + kod.substr(2, 2) + "-" + kod.substr(4), "  " + s.adresa() + "/ ");
  ASSERT_TRUE(o.ok) << o.chyba;
  // The long message is used when the device has no assignment yet. The next test sets a page and
  // gets the short one.
  EXPECT_EQ(o.hodnota, "Spárované. Zariadenie zatiaľ nemá čo zobrazovať — nastav mu obrazovku v administrácii.");
  const auto m = n();
  EXPECT_EQ(m.api_url, s.adresa());
  EXPECT_EQ(m.token, s.token());
  EXPECT_EQ(m.nazov, "Skúšobné zariadenie");
  EXPECT_EQ(m.id, 7);
  EXPECT_FALSE(m.ukazka);
  EXPECT_TRUE(v_denniku(" spárované s " + s.adresa() + " ako „Skúšobné zariadenie“ (#7)\n"));
  // The claim: the code alone, no token; then one cycle with the new token.
  const auto z = s.ziadosti("/api/pair/claim");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].telo, "{\"code\":\"" + kod + "\"}");
  EXPECT_FALSE(z[0].ma_hlavicku("authorization"));
  EXPECT_EQ(z[0].hlavicky.at("content-type"), "application/json");
  EXPECT_EQ(s.pocet("/api/pair/me"), 1u);
  // Exactly one status cycle runs after pairing. It is a single /api/pair/me call, made with the
  // new token.
  EXPECT_EQ(shell->pocet_stav(), 1u);
  // The token must reach the settings file on disk, not only memory.
  EXPECT_NE(citaj(data / "tellavora.json").find(s.token()), std::string::npos);
}

TEST_F(ParovanieTest, SoStrankouOdpovieKratko) {
  s.priradenie_nastav({{"path", "https://kiosk.example/"}});
  const auto o = sparuj(s.kod(), s.adresa());
  ASSERT_TRUE(o.ok) << o.chyba;
  EXPECT_EQ(o.hodnota, "Spárované");
  EXPECT_EQ(n().url, "https://kiosk.example/");
}

TEST_F(ParovanieTest, ZlyKodAleboAdresaBezZmeny) {
  const struct {
    std::string kod;
    std::optional<std::string> api;
    std::string chyba;
  } pripady[] = {
      {"12345", s.adresa(), "Kód má šesť číslic"},
      {"1234567", s.adresa(), "Kód má šesť číslic"},
      {"١٢٣٤٥٦", s.adresa(), "Kód má šesť číslic"},
      {"12345x", "http://a.example", "Kód má šesť číslic"},
      {"123456", "http://a.example", "Adresa servera musí byť https://"},
      {"123456", "HTTPS://a.example", "Adresa servera musí byť https://"},
      {"123456", "ftp://127.0.0.1", "Adresa servera musí byť https://"},
  };
  for (const auto& p : pripady) {
    const auto o = sparuj(p.kod, p.api);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.chyba, p.chyba) << p.kod;
  }
  EXPECT_EQ(s.pocet(""), 0u);
  EXPECT_FALSE(fs::exists(data / "dennik.log") && v_denniku("párovanie"));
  // Each rejected input leaves the settings equal to a default-constructed Nastavenia.
  EXPECT_EQ(n(), jadro::Nastavenia{});
}

TEST_F(ParovanieTest, OdpovedeServera) {
  const std::string dlhy(2'000'000, 'x');
  const std::string hlboke = std::string(100'000, '[') + std::string(100'000, ']');
  // The three dots are one character that takes three bytes in UTF-8, so the cut text is
  // text_servera_max - 3 bytes plus 3, which is text_servera_max bytes in all.
  const std::string skrateny = std::string(jadro::text_servera_max - 3, 'x') + "…";
  const struct {
    int stav;
    std::string telo;
    std::string chyba;
  } pripady[] = {
      {200, "nie json", "Server vrátil nezrozumiteľnú odpoveď"},
      {200, R"({"token":"t"} x)", "Server vrátil nezrozumiteľnú odpoveď"},
      {200, R"({"device":{"id":1}})", "Server nevrátil token"},
      {200, R"({"token":""})", "Server nevrátil token"},
      {200, R"({"token":5})", "Server nevrátil token"},
      {200, R"(["token"])", "Server nevrátil token"},
      {404, R"({"statusMessage":"Kód už bol použitý"})", "Kód už bol použitý"},
      {404, R"({"statusMessage":""})", "Párovanie zlyhalo (HTTP 404)"},
      {410, R"({"statusMessage":7})", "Párovanie zlyhalo (HTTP 410)"},
      {500, "<html>", "Párovanie zlyhalo (HTTP 500)"},
      // A server's text reaches the interface and the journal cut short.
      {404, R"({"statusMessage":")" + dlhy + R"("})", skrateny},
      // Nesting too deep to read is no answer.
      {200, R"({"token":"t","device":)" + hlboke + "}", "Server vrátil nezrozumiteľnú odpoveď"},
      {404, R"({"statusMessage":"Kód už bol použitý","x":)" + hlboke + "}", "Párovanie zlyhalo (HTTP 404)"},
  };
  for (const auto& p : pripady) {
    devserver::Odpoved o;
    o.stav = p.stav;
    o.telo = p.telo;
    s.odpoved_nastav("/api/pair/claim", o);
    // The same code is sent every time. The outcome depends only on the canned /api/pair/claim
    // answer set just before.
    const auto v = sparuj("123456", s.adresa());
    EXPECT_FALSE(v.ok) << p.telo.substr(0, 80);
    EXPECT_EQ(v.chyba, p.chyba) << p.telo.substr(0, 80);
    EXPECT_TRUE(v_denniku(" párovanie zlyhalo: " + p.chyba + "\n")) << p.chyba;
  }
  EXPECT_EQ(n(), jadro::Nastavenia{});
  // No failed claim is followed by a status call.
  EXPECT_EQ(s.pocet("/api/pair/me"), 0u);
}

TEST_F(ParovanieTest, BezOdpovedeJeChybaSiete) {
  unsigned short port = 0;
  {
    devserver::Server iny;
    port = iny.port();
  }
  const auto o = sparuj("123456", "http://127.0.0.1:" + std::to_string(port));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.chyba, "Nepodarilo sa spojiť so serverom. Skontroluj sieť.");
  EXPECT_TRUE(v_denniku(" párovanie zlyhalo: Nepodarilo sa spojiť so serverom. Skontroluj sieť.\n"));
  EXPECT_EQ(n(), jadro::Nastavenia{});
}

TEST_F(ParovanieTest, IdentitaZariadenia) {
  const struct {
    std::string telo;
    std::int64_t id;
    std::string nazov;
  } pripady[] = {
      {R"({"token":"t"})", 0, ""},
      {R"({"token":"t","device":{"id":-5,"name":"A"}})", -5, "A"},
      {R"({"token":"t","device":{"id":3.5,"name":1}})", 0, ""},
      {R"({"token":"t","device":{"id":9223372036854775808}})", 0, ""},
      {R"({"token":"t","device":{"id":9223372036854775807}})", 9223372036854775807, ""},
      {R"({"token":"t","device":"x"})", 0, ""},
      {R"({"token":"t","device":{"name":")" + std::string(600, 'n') + R"("}})", 0,
       std::string(jadro::text_servera_max - 3, 'n') + "…"},
  };
  for (const auto& p : pripady) {
    devserver::Odpoved o;
    o.telo = p.telo;
    s.odpoved_nastav("/api/pair/claim", o);
    // ukazka is set before each pairing so that every case shows pairing clears it.
    app->jadro().nastavenia_zmen([](jadro::Nastavenia& m) { m.ukazka = true; });
    const auto v = sparuj("123456", s.adresa());
    ASSERT_TRUE(v.ok) << p.telo << v.chyba;
    EXPECT_EQ(n().id, p.id) << p.telo;
    EXPECT_EQ(n().nazov, p.nazov) << p.telo;
    EXPECT_EQ(n().token, "t");
    EXPECT_FALSE(n().ukazka);
    // The journal line includes the name and id even when they fell back to empty and 0.
    EXPECT_TRUE(v_denniku("ako „" + p.nazov + "“ (#" + std::to_string(p.id) + ")\n")) << p.telo;
  }
}

}  // namespace
