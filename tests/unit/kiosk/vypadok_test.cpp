// The login-lost watcher: which backup fits, one restore, then "/vypadlo".
#include <gtest/gtest.h>

#include "kiosk/cookies.hpp"
#include "kiosk/vypadok.hpp"
#include "pomocka_kiosk.hpp"

namespace {

using kiosk::Zaloha;

// A secure, http-only sid cookie for a.example with expires 0; only its value differs, so a test
// can tell which backup was restored.
kiosk::Susienka sid(std::string hodnota) {
  return {"sid", std::move(hodnota), std::string("a.example"), std::string("/"), true, true, 0};
}

// Among backups whose address host equals the given one, the largest vytvorene wins. Scheme and
// port are ignored, b.a.example does not match a.example, an unparsable address is skipped, and a
// padded non-ASCII address is matched through its xn-- host.
TEST(ZalohaPreHostitela, Vyber) {
  const std::vector<Zaloha> z = {
      {"stara", "https://a.example/terminal", 5, {}},
      {"ina_schema", "http://a.example:8080/x", 9, {}},
      {"rovnako_stara", "https://a.example/", 9, {}},
      {"sub", "https://b.a.example/", 20, {}},
      {"zla", "nie adresa", 30, {}},
      {"ip", "http://10.0.0.1/", 40, {}},
      {"skola", " https://ŠKOLA.example/jedálny lístok ", 50, {}},  // as typed: the host in its ASCII form
  };
  // Maps the result to its name, or to a dash when nothing fits.
  auto vyber = [&](const char* h) {
    const auto v = kiosk::zaloha_pre_hostitela(z, h);
    return v ? v->nazov : std::string("—");
  };
  EXPECT_EQ(vyber("a.example"), "rovnako_stara");  // of equal ages the later in the file
  EXPECT_EQ(vyber("10.0.0.1"), "ip");
  EXPECT_EQ(vyber("xn--kola-f6a.example"), "skola");
  EXPECT_EQ(vyber("c.example"), "—");
  EXPECT_EQ(vyber(""), "—");
}

class StrazVypadku : public test::KioskTest {
 protected:
  // Starts the app paired, with a token, the code-page url and the /terminal address reached after
  // pairing.
  void SetUp() override {
    KioskTest::SetUp();
    jadro::Nastavenia n;
    n.token = "T";
    n.url = "https://a.example/kiosk/123456";
    n.url_po_sparovani = "https://a.example/terminal";
    spusti(n);
  }
};

TEST_F(StrazVypadku, JednaObnovaPotomVypadlo) {
  // Two backups fit a.example: "nova" (vytvorene 6) beats "stara" (5), and "ina" for b.example is
  // never used.
  kiosk::zalohy_uloz({{"stara", "https://a.example/x", 5, {sid("1")}}, {"nova", "https://a.example/y", 6, {sid("2")}},
                      {"ina", "https://b.example/", 7, {sid("3")}}});
  dokonci(kiosk::vypadok_prihlasenia_strez(*app, "https://a.example/terminal"));
  EXPECT_TRUE(v_denniku("prihlásenie vypadlo → obnovená záloha „nova“ (1 cookies), skúšam https://a.example/terminal"));
  // The store then holds only the restored cookie, the page goes back to the content address, and
  // obnova_skusena marks that the restore was tried.
  ASSERT_EQ(sklad().obsah().size(), 1u);
  EXPECT_EQ(sklad().obsah()[0].value, "2");
  EXPECT_EQ(navigacie(), (std::vector<std::string>{"https://a.example/terminal"}));
  EXPECT_TRUE(app->jadro().beh_klonuj().obnova_skusena);

  // A second loss, with a backup still there: "/vypadlo", and the address
  // reached by the pairing is forgotten.
  dokonci(kiosk::vypadok_prihlasenia_strez(*app, "https://a.example/terminal"));
  EXPECT_TRUE(v_denniku("prihlásenie vypadlo aj po obnove zálohy"));
  EXPECT_EQ(navigacie().back(), "tellavora://localhost/#/vypadlo");
  EXPECT_TRUE(app->jadro().nastavenia_ziskaj().url_po_sparovani.empty());
  // nastavenia_nacitaj reads the saved settings, so the cleared address is persisted as well as
  // held in memory.
  EXPECT_TRUE(jadro::nastavenia_nacitaj().url_po_sparovani.empty());
}

TEST_F(StrazVypadku, BezZalohyHostitelaVypadlo) {
  kiosk::zalohy_uloz({{"ina", "https://b.example/", 7, {sid("3")}}});
  dokonci(kiosk::vypadok_prihlasenia_strez(*app, "https://a.example/terminal"));
  EXPECT_TRUE(v_denniku("prihlásenie vypadlo → žiadna záloha pre tohto hostiteľa"));
  EXPECT_EQ(navigacie(), (std::vector<std::string>{"tellavora://localhost/#/vypadlo"}));
  // With no fitting backup the store is left untouched.
  EXPECT_TRUE(sklad().obsah().empty());
}

// Two watchers on separate strands run at once; the journal must show one restore and one
// loss-after-restore, never two restores.
TEST_F(StrazVypadku, DvaStrazcoviaNaraz) {
  kiosk::zalohy_uloz({{"nova", "https://a.example/y", 6, {sid("2")}}});
  auto a = boost::asio::co_spawn(boost::asio::make_strand(app->prostredie().io()), kiosk::vypadok_prihlasenia_strez(*app, "https://a.example/terminal"),
                                 boost::asio::use_future);
  auto b = boost::asio::co_spawn(boost::asio::make_strand(app->prostredie().io()), kiosk::vypadok_prihlasenia_strez(*app, "https://a.example/terminal"),
                                 boost::asio::use_future);
  a.get();
  b.get();
  EXPECT_EQ(test::pocet_vyskytov(dennik(), "obnovená záloha"), 1u);
  EXPECT_EQ(test::pocet_vyskytov(dennik(), "prihlásenie vypadlo aj po obnove zálohy"), 1u);
}

TEST_F(StrazVypadku, BezOknaNic) {
  // With no windows the watcher does nothing: no journal file is written and the restore flag
  // stays unset.
  shell->okna.clear();
  dokonci(kiosk::vypadok_prihlasenia_strez(*app, "https://a.example/terminal"));
  EXPECT_FALSE(std::filesystem::exists(data / "dennik.log"));
  EXPECT_FALSE(app->jadro().beh_klonuj().obnova_skusena);
}

}  // namespace
