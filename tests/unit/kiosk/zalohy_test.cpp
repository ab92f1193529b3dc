// Login backups: the file's exact form and its strict reading, the limits of
// adding, restoring into the store, deleting.
#include <gtest/gtest.h>

#include "jadro/dennik.hpp"
#include "kiosk/cookies.hpp"
#include "kiosk/zalohy.hpp"
#include "pomocka_kiosk.hpp"

namespace {

using kiosk::Susienka;
using kiosk::Zaloha;

// The value holds a double quote to test JSON escaping; domain and path are both set.
Susienka sid() { return Susienka{"sid", "a\"b", std::string("kiosk.example"), std::string("/"), true, true, 1'900'000'000}; }

// The written text has a fixed key order, no blanks, and null for a missing domain or path, and it
// reads back to an equal list.
TEST(ZalohySubor, PresnyTvarATamASpat) {
  const std::vector<Zaloha> z = {
      {"ranná", "https://kiosk.example/a", 1'800'000'000, {sid(), Susienka{"bez", "", std::nullopt, std::nullopt, false, false, 0}}}};
  const std::string text = kiosk::zalohy_text(z);
  EXPECT_EQ(text,
            R"([{"nazov":"ranná","adresa":"https://kiosk.example/a","vytvorene":1800000000,"cookies":[)"
            R"({"name":"sid","value":"a\"b","domain":"kiosk.example","path":"/","secure":true,"http_only":true,"expires":1900000000},)"
            R"({"name":"bez","value":"","domain":null,"path":null,"secure":false,"http_only":false,"expires":0}]}])");
  EXPECT_EQ(kiosk::zalohy_precitaj(text), z);
  EXPECT_EQ(kiosk::zalohy_text({}), "[]");
}

TEST(ZalohySubor, CitanieJePrisne) {
  const std::string cookie = R"({"name":"a","value":"b","secure":false,"http_only":false,"expires":0})";
  // Builds a one-backup file from the given vytvorene text and cookie, using the valid cookie by
  // default.
  auto subor = [&](const std::string& vytvorene, const std::string& c = "") {
    return R"([{"nazov":"x","adresa":"y","vytvorene":)" + vytvorene + R"(,"cookies":[)" + (c.empty() ? cookie : c) + "]}]";
  };
  struct Pripad {
    const char* nazov;
    std::string text;
    bool platny;
  };
  // Accepted: a missing domain or path, any key order, blanks, unknown keys and a negative time.
  // Refused: a fraction, 2^63 (one past the int64 maximum), a missing cookies or expires, a key
  // repeated at either level, a wrong type, text after the array, bad UTF-8, and a top-level
  // object.
  const std::vector<Pripad> pripady = {
      {"domain and path missing", subor("5"), true},
      {"keys in any order, blanks", " [ {\"cookies\": [" + cookie + "], \"vytvorene\": -3, \"adresa\": \"y\", \"nazov\": \"x\", \"ine\": 1} ] \n", true},
      {"empty list", "[]", true},
      {"a fraction", subor("1.5"), false},
      {"beyond 64 bits", subor("9223372036854775808"), false},
      {"a backup without cookies", R"([{"nazov":"x","adresa":"y","vytvorene":1}])", false},
      {"a cookie without expires", subor("1", R"({"name":"a","value":"b","secure":false,"http_only":false})"), false},
      {"a repeated key", R"([{"nazov":"x","nazov":"z","adresa":"y","vytvorene":1,"cookies":[]}])", false},
      {"a repeated key in a cookie",
       subor("1", R"({"name":"a","name":"b","value":"b","secure":false,"http_only":false,"expires":0})"), false},
      {"a wrong type", subor("1", R"({"name":"a","value":1,"secure":false,"http_only":false,"expires":0})"), false},
      {"domain a number", subor("1", R"({"name":"a","value":"b","domain":1,"secure":false,"http_only":false,"expires":0})"), false},
      {"more after the array", "[] []", false},
      {"not UTF-8", "[{\"nazov\":\"\xff\",\"adresa\":\"y\",\"vytvorene\":1,\"cookies\":[]}]", false},
      {"an object", "{}", false},
  };
  for (const auto& p : pripady) EXPECT_EQ(kiosk::zalohy_precitaj(p.text).has_value(), p.platny) << p.nazov;
}

class Zalohy : public test::KioskTest {
 protected:
  void SetUp() override {
    KioskTest::SetUp();
    spusti();
  }
  // The names as read from the file, in file order.
  std::vector<std::string> mena() {
    std::vector<std::string> v;
    for (const auto& z : kiosk::zalohy_nacitaj()) v.push_back(z.nazov);
    return v;
  }
  // Writes one backup per name, each with the same address, time 1 and one sid cookie, so list
  // order is the only difference between them.
  void napln(std::vector<std::string> mena) {
    std::vector<Zaloha> z;
    for (auto& m : mena) z.push_back({m, "https://kiosk.example/", 1, {sid()}});
    kiosk::zalohy_uloz(z);
  }
};

TEST_F(Zalohy, PridanieSOrezanymMenomASuborom0600) {
  // The name is trimmed of blanks and tabs, and both cookies count even though they are equal.
  EXPECT_TRUE(test::uspech(kiosk::zaloha_pridaj("  ranná \t", "https://kiosk.example/", {sid(), sid()}),
                           "záloha „ranná“ uložená (2 cookies)"));
  EXPECT_EQ(mena(), (std::vector<std::string>{"ranná"}));
  // 0600 leaves the file readable and writable by its owner alone.
  EXPECT_EQ(test::mod(data / "zalohy.json"), 0600u);
  // A blank name and an empty cookie list are each refused.
  EXPECT_TRUE(test::odmietnute(kiosk::zaloha_pridaj("   ", "u", {sid()}), "Zadaj názov zálohy"));
  EXPECT_TRUE(test::odmietnute(kiosk::zaloha_pridaj("x", "u", {}),
                               "Kiosk nemá žiadne prihlásenie, ktoré by sa dalo zálohovať"));
}

TEST_F(Zalohy, Limity) {
  napln({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  // The file is kept byte for byte to prove that a refused add leaves it unwritten.
  const std::string plny = test::citaj(data / "zalohy.json");
  // A new name on a full list is refused and the file stays.
  EXPECT_TRUE(test::odmietnute(kiosk::zaloha_pridaj("k", "u", {sid()}), "Najviac 10 záloh — najprv niektorú zmaž"));
  EXPECT_EQ(test::citaj(data / "zalohy.json"), plny);
  // An automatic one too, when none is automatic.
  EXPECT_FALSE(kiosk::zaloha_pridaj("automatická 2026-01-01 10:00", "u", {sid()}).ok);
  // The same name replaces and moves to the end.
  EXPECT_TRUE(kiosk::zaloha_pridaj("c", "u", {sid()}).ok);
  // Replacing an existing name is allowed at ten backups, since the count does not grow.
  EXPECT_EQ(mena(), (std::vector<std::string>{"a", "b", "d", "e", "f", "g", "h", "i", "j", "c"}));

  // Four automatic and six others: a fifth automatic pushes out the oldest added.
  napln({"automatická 3", "x1", "automatická 1", "x2", "automatická 2", "x3", "automatická ručne pomenovaná", "x4",
         "x5", "x6"});
  // All four names that start with "automatická " are automatic. With every vytvorene equal, the
  // one removed is the first in file order, "automatická 3", and the six others stay.
  EXPECT_TRUE(kiosk::zaloha_pridaj("automatická 9", "u", {sid()}).ok);
  EXPECT_EQ(mena(), (std::vector<std::string>{"x1", "automatická 1", "x2", "automatická 2", "x3",
                                              "automatická ručne pomenovaná", "x4", "x5", "x6", "automatická 9"}));
  // "automatická" without the blank is not automatic.
  EXPECT_FALSE(kiosk::zaloha_automaticka_je("automatická"));
}

TEST_F(Zalohy, PokazenySuborNahradiPrvePridanie) {
  // A fraction in vytvorene makes the whole file unreadable. It then reads as empty, a delete
  // finds nothing, and the first add overwrites it with a one-entry list.
  test::zapis(data / "zalohy.json", R"([{"nazov":"x","adresa":"y","vytvorene":1.5,"cookies":[]}])");
  EXPECT_TRUE(kiosk::zalohy_nacitaj().empty());
  EXPECT_TRUE(test::odmietnute(kiosk::zaloha_vymaz("x"), "záloha „x“ neexistuje"));
  EXPECT_TRUE(kiosk::zaloha_pridaj("nova", "u", {sid()}).ok);
  EXPECT_EQ(mena(), (std::vector<std::string>{"nova"}));
}

TEST_F(Zalohy, VymazanieAzPoPrazdnePole) {
  // With duplicate names, one delete by the trimmed name removes both "ranná" entries.
  napln({"ranná", "ranná", "iná"});
  EXPECT_TRUE(test::uspech(kiosk::zaloha_vymaz("  ranná "), "záloha „ranná“ zmazaná"));
  EXPECT_EQ(mena(), (std::vector<std::string>{"iná"}));
  EXPECT_TRUE(test::odmietnute(kiosk::zaloha_vymaz(" ranná "), "záloha „ranná“ neexistuje"));
  EXPECT_TRUE(kiosk::zaloha_vymaz("iná").ok);
  // Deleting the last backup leaves the file holding an empty array instead of removing it.
  EXPECT_EQ(test::citaj(data / "zalohy.json"), "[]");
}

TEST_F(Zalohy, ObnovaVloziCookiesAZobraziObsah) {
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& n) {
    n.token = "T";
    n.url = "https://kiosk.example/a";
  });
  // The fake store refuses the cookie named "zla", and the cookie without a domain also goes
  // unrestored, so only sid counts.
  sklad().odmietni = {"zla"};
  auto bez_domeny = sid();
  bez_domeny.name = "bez";
  bez_domeny.domain.reset();
  auto zla = sid();
  zla.name = "zla";
  kiosk::zalohy_uloz({{"ranná", "https://kiosk.example/a", 5, {sid(), zla, bez_domeny}}});
  // The message for a missing name keeps the blanks as passed, while the padded " ranná " is
  // found.
  EXPECT_TRUE(test::odmietnute(dokonci(kiosk::zaloha_obnov(*app, " x ")), "záloha „ x “ neexistuje"));
  EXPECT_TRUE(test::uspech(dokonci(kiosk::zaloha_obnov(*app, " ranná ")), "obnovených 1 cookies zo zálohy „ranná“"));
  ASSERT_EQ(sklad().obsah().size(), 1u);
  // Converting the stored cookie back gives the original sid, with its value and expiry.
  EXPECT_EQ(kiosk::susienka_zo_skladu(sklad().obsah()[0]), sid());
  // After the restore, the window is sent to the settings url.
  EXPECT_EQ(navigacie(), (std::vector<std::string>{"https://kiosk.example/a"}));

  shell->okna.clear();
  // With no windows, restoring is refused.
  EXPECT_TRUE(test::odmietnute(dokonci(kiosk::zaloha_obnov(*app, "ranná")), "bez okna"));
}

TEST_F(Zalohy, UlozenieZoStrankyADennaAutomaticka) {
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& n) { n.url = "https://kiosk.example/a"; });
  // A domain with a leading dot matches the page host and is saved without the dot; the
  // ine.example cookie is left out.
  sklad().cookies = {test::cookie("sid", ".kiosk.example", true), test::cookie("ine", "ine.example")};
  EXPECT_TRUE(test::uspech(dokonci(kiosk::zaloha_uloz(*app, "ranná")), "záloha „ranná“ uložená (1 cookies)"));
  // Saving sends the shell exactly one "stav" event.
  EXPECT_EQ(shell->udalosti(), (std::vector<std::string>{"stav"}));
  const auto z = kiosk::zalohy_nacitaj();
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].adresa, "https://kiosk.example/a");
  ASSERT_EQ(z[0].cookies.size(), 1u);
  EXPECT_EQ(z[0].cookies[0].domain, "kiosk.example");

  // The daily backup: once a day, when the page has cookies.
  dokonci(kiosk::zaloha_automaticka(*app));
  // The first daily run stores today's date in posledna_auto_zaloha and adds a backup named
  // "automatická " plus that date; a second run on the same day adds nothing.
  const std::string dnes = jadro::den_sformatuj(jadro::cas_zisti());
  EXPECT_EQ(app->jadro().nastavenia_ziskaj().posledna_auto_zaloha, dnes);
  EXPECT_TRUE(v_denniku("automatická záloha uložená"));
  ASSERT_EQ(mena().size(), 2u);
  EXPECT_TRUE(mena()[1].starts_with("automatická " + dnes)) << mena()[1];
  dokonci(kiosk::zaloha_automaticka(*app));
  EXPECT_EQ(mena().size(), 2u);

  // Without cookies nothing is recorded, so the next cycle tries again.
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& n) { n.posledna_auto_zaloha.clear(); });
  sklad().cookies.clear();
  dokonci(kiosk::zaloha_automaticka(*app));
  EXPECT_TRUE(app->jadro().nastavenia_ziskaj().posledna_auto_zaloha.empty());
}

}  // namespace
