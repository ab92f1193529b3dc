// Content choice: which addresses are attendance code addresses, which hosts
// get the device token, what `main` loads for each state of the settings.
#include <gtest/gtest.h>

#include "kiosk/obsah.hpp"
#include "pomocka_kiosk.hpp"

namespace {

using kiosk::VolbaObsahu;

TEST(KodovaAdresa, Pripady) {
  struct Pripad {
    const char* adresa;
    bool kodova;
  };
  // A code address is absolute, and its path ends in "/kiosk/" followed by exactly six ASCII
  // digits and any number of slashes; a query or a fragment rules it out, and only the last
  // "/kiosk/" counts.
  const Pripad pripady[] = {
      {"https://d.example/kiosk/123456", true},
      {"https://d.example/kiosk/123456/", true},
      {"https://d.example/kiosk/123456///", true},
      {"https://d.example/firma/kiosk/123456", true},
      {"https://d.example/kiosk/kiosk/123456", true},         // "/kiosk/" twice: the last one counts
      {"https://d.example/kiosk/123456/kiosk/12", false},
      {"https://d.example/kiosk/12345", false},               // five digits
      {"https://d.example/kiosk/1234567", false},             // seven
      {"https://d.example/kiosk/12a456", false},
      {"https://d.example/kiosk/\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xa5\xd9\xa6", false},  // Arabic-Indic digits
      {"https://d.example/kiosk/12345\xef\xbc\x96", false},  // a full-width six
      {"https://d.example/kiosk/123456?x=1", false},
      {"https://d.example/kiosk/123456#k", false},
      {"https://d.example/stranka?spat=/kiosk/123456", false},  // the code in the query
      {"https://d.example/#/kiosk/123456", false},
      {"https://d.example/kiosk/", false},
      {" https://d.example/kiosk/123456 \n", true},  // as typed, blanks around
      {"https://Škola.example/jedáleň/kiosk/123456", true},
      {"https://d.example/kiosk/123 456", false},
      {"d.example/kiosk/123456", false},  // not an absolute address
      {"", false},
  };
  for (const auto& p : pripady) EXPECT_EQ(kiosk::kodova_adresa_je(p.adresa), p.kodova) << p.adresa;
}

TEST(KodKioskuNajdi, PoslednyVyskyt) {
  using P = std::optional<std::pair<std::string, std::string>>;
  // Splits at the last "/kiosk/" into what comes before and what comes after, on any text and not
  // only a path; "/kiosk" without the final slash gives no result.
  EXPECT_EQ(kiosk::kod_kiosku_najdi("/a/kiosk/b/kiosk/123"), (P{{"/a/kiosk/b", "123"}}));
  EXPECT_EQ(kiosk::kod_kiosku_najdi("/kiosk/"), (P{{"", ""}}));
  EXPECT_EQ(kiosk::kod_kiosku_najdi("/kiosk"), P{});
  EXPECT_EQ(kiosk::kod_kiosku_najdi("https://x/?a=/kiosk/1"), (P{{"https://x/?a=", "1"}}));
}

TEST(PovolenyHostitel, Pripady) {
  struct Pripad {
    const char* hostitel;
    std::vector<std::string> domeny;
    bool povoleny;
  };
  // An entry allows its own host and, after a dot, sub-domains at any depth, ignoring case. An IP
  // host must equal its entry exactly, an entry with a port or an empty entry allows nothing, and
  // an entry written with diacritics matches the host's punycode form.
  const Pripad pripady[] = {
      {"kiosk.example", {"kiosk.example"}, true},
      {"a.b.kiosk.example", {"kiosk.example"}, true},     // sub-domains at any depth
      {"zlykiosk.example", {"kiosk.example"}, false},     // no "." before the entry
      {"kiosk.example", {"KIOSK.Example"}, true},         // letter case does not matter
      {"KIOSK.EXAMPLE", {"kiosk.example"}, true},
      {"kiosk.example", {"ine.example", "kiosk.example"}, true},
      {"kiosk.example", {}, false},
      {"kiosk.example", {""}, false},                     // an empty entry matches nothing
      {"", {""}, false},
      {"kiosk.example", {"kiosk.example:8443"}, false},   // an entry with a port is no host
      {"10.1.2.3", {"10.1.2.3"}, true},
      {"10.1.2.3", {"2.3"}, false},                       // IP hosts only equal
      {"[::1]", {"[::1]"}, true},
      {"xn--kola-f6a.example", {"Škola.example"}, true},  // an entry with diacritics, the host as an address gives it
      {"a.xn--kola-f6a.example", {"škola.example"}, true},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(kiosk::hostitel_povoleny(p.hostitel, p.domeny), p.povoleny)
        << p.hostitel << " in " << ::testing::PrintToString(p.domeny);
  }
}

TEST(TvtokPovoleny, LenSifrovaneAleboNaTomtoPocitaci) {
  const std::vector<std::string> d = {"kiosk.example", "localhost", "127.0.0.1"};
  EXPECT_TRUE(kiosk::tvtok_povoleny("https://kiosk.example/a", d));
  EXPECT_TRUE(kiosk::tvtok_povoleny("https://kiosk.example:8443/a", d));  // the port plays no part
  EXPECT_FALSE(kiosk::tvtok_povoleny("http://kiosk.example/a", d));       // never in clear text to another host
  EXPECT_TRUE(kiosk::tvtok_povoleny("http://localhost:8080/a", d));
  EXPECT_TRUE(kiosk::tvtok_povoleny("http://127.0.0.1:8080/a", d));
  EXPECT_FALSE(kiosk::tvtok_povoleny("ftp://kiosk.example/a", d));
  EXPECT_FALSE(kiosk::tvtok_povoleny("https://ine.example/a", d));
  EXPECT_FALSE(kiosk::tvtok_povoleny("file:///a", {""}));
}

TEST(TrasaAdresa, PovodAplikacie) {
  // A route address is built on the application's own local origin, with the route placed in the
  // fragment.
  EXPECT_EQ(kiosk::trasa_adresa_zostav("/caka"), "tellavora://localhost/#/caka");
}

TEST(ObsahZvol, Pripady) {
  using D = VolbaObsahu::Druh;
  // Builds settings from a token, a page address and the allowed domains, with the one test domain
  // as the default list.
  auto n = [](std::string token, std::string url, std::vector<std::string> domeny = {"kiosk.example"}) {
    jadro::Nastavenia s;
    s.token = std::move(token);
    s.url = std::move(url);
    s.domeny = std::move(domeny);
    return s;
  };
  struct Pripad {
    const char* nazov;
    jadro::Nastavenia nastavenia;
    D druh;
    std::string adresa;
    std::string riadok;
  };
  jadro::Nastavenia ukazka;
  ukazka.ukazka = true;
  // `po` is a paired code address with a remembered address to use after pairing; `po_zle`
  // remembers text that is no address, so the choice falls back to pairing.
  auto po = n("T", "https://d.example/kiosk/123456");
  po.url_po_sparovani = "https://d.example/terminal";
  auto po_zle = po;
  po_zle.url_po_sparovani = "nie je adresa";
  // The cases cover each state. Without a token the support route is chosen, demo mode gives the
  // demo route even without a token, and a token without a page gives the waiting route. A code
  // address leads to pairing or to the remembered address, any other absolute address loads as a
  // page, and text that is not an absolute address leads nowhere but is journalled.
  const std::vector<Pripad> pripady = {
      {"not paired", n("", "https://kiosk.example/"), D::trasa, "tellavora://localhost/#/podpora", ""},
      {"demo", ukazka, D::trasa, "tellavora://localhost/#/ukazka", ""},
      {"paired without a page", n("T", ""), D::trasa, "tellavora://localhost/#/caka", ""},
      {"allowed host", n("T", "https://kiosk.example/a?b=1"), D::stranka, "https://kiosk.example/a?b=1#tvtok=T",
       "obsah → https://kiosk.example/a?b=1 (+tvtok)"},
      {"a fragment of its own", n("T", "https://kiosk.example/a#x"), D::stranka, "https://kiosk.example/a#x",
       "obsah → https://kiosk.example/a#x (+tvtok)"},
      {"other host", n("T", "https://ine.example/a"), D::stranka, "https://ine.example/a", "obsah → https://ine.example/a"},
      {"no domains", n("T", "https://kiosk.example/a", {}), D::stranka, "https://kiosk.example/a",
       "obsah → https://kiosk.example/a"},
      {"allowed host in clear text", n("T", "http://kiosk.example/a"), D::stranka, "http://kiosk.example/a",
       "obsah → http://kiosk.example/a"},
      {"diacritics and a space", n("T", "https://kiosk.example/jedálny-lístok/ranné menu?den=štvrtok"), D::stranka,
       "https://kiosk.example/jed%C3%A1lny-l%C3%ADstok/rann%C3%A9%20menu?den=%C5%A1tvrtok#tvtok=T",
       "obsah → https://kiosk.example/jedálny-lístok/ranné menu?den=štvrtok (+tvtok)"},
      {"blanks around", n("T", "\t https://ine.example/a \n"), D::stranka, "https://ine.example/a",
       "obsah →  https://ine.example/a "},  // the stored text, control characters dropped
      {"an international host allowed by its entry", n("T", "https://Škola.example:8443/menu", {"škola.example"}),
       D::stranka, "https://xn--kola-f6a.example:8443/menu#tvtok=T", "obsah → https://Škola.example:8443/menu (+tvtok)"},
      {"no address", n("T", "kiosk.example/a"), D::nic, "", "obsah: adresa sa nedá prečítať: kiosk.example/a"},
      {"no address, control characters dropped", n("T", "nie\x1b[31m je\u202e adresa"), D::nic, "",
       "obsah: adresa sa nedá prečítať: nie[31m je adresa"},
      {"code address", n("T", "https://d.example/kiosk/123456"), D::sparovanie, "https://d.example/kiosk/123456", ""},
      {"code address after a pairing", po, D::po_sparovani, "https://d.example/terminal",
       "obsah → https://d.example/terminal (po spárovaní, namiesto kódu)"},
      {"a remembered address that does not parse", po_zle, D::sparovanie, "https://d.example/kiosk/123456", ""},
      {"code in the query is a page", n("T", "https://d.example/a?k=/kiosk/123456"), D::stranka,
       "https://d.example/a?k=/kiosk/123456", "obsah → https://d.example/a?k=/kiosk/123456"},
  };
  // The token fragment is added only for an allowed host over https, and only when the address has
  // no fragment of its own. The journal line shows the address as stored, marked "(+tvtok)"
  // instead of the token, while the loaded address is percent-encoded and its host turned into
  // punycode.
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    const auto v = kiosk::obsah_zvol(p.nastavenia);
    EXPECT_EQ(v.druh, p.druh);
    EXPECT_EQ(v.adresa, p.adresa);
    EXPECT_EQ(v.riadok, p.riadok);
  }
}

class ObsahZobraz : public test::KioskTest {};

TEST_F(ObsahZobraz, NacitaStrankuATokenVDennikuSkryje) {
  jadro::Nastavenia n;
  n.token = "tajny-token";
  n.url = "https://kiosk.example/a";
  n.domeny = {"kiosk.example"};
  spusti(n);
  kiosk::obsah_zobraz(*app);
  // The page loads with the token in its fragment, but the journal records only the address and
  // "(+tvtok)", and the search for the token text confirms that it appears nowhere in the journal.
  EXPECT_EQ(navigacie(), (std::vector<std::string>{"https://kiosk.example/a#tvtok=tajny-token"}));
  EXPECT_TRUE(v_denniku("obsah → https://kiosk.example/a (+tvtok)"));
  EXPECT_EQ(dennik().find("tajny-token"), std::string::npos);

  // Unpaired: the support screen, nothing journalled.
  app->jadro().parovanie_zrus();
  kiosk::obsah_zobraz(*app);
  EXPECT_EQ(navigacie().back(), "tellavora://localhost/#/podpora");
  EXPECT_EQ(test::pocet_vyskytov(dennik(), "obsah → "), 1u);
}

TEST_F(ObsahZobraz, NecitatelnuAdresuZapiseRazAOrezanu) {
  const std::string riadok = "obsah: adresa sa nedá prečítať: ";
  jadro::Nastavenia n;
  n.token = "T";
  // The unreadable address begins with an escape sequence and runs past 2000 bytes, so its single
  // journal line shows the escape byte dropped and the text cut with "…". Three displays produce
  // that line only once.
  n.url = "kiosk.example/\x1b[2Jjedáleň/" + std::string(2000, 'x');
  spusti(n);
  for (int i = 0; i < 3; ++i) kiosk::obsah_zobraz(*app);
  EXPECT_TRUE(navigacie().empty());
  const std::string d = dennik();
  EXPECT_EQ(test::pocet_vyskytov(d, riadok), 1u) << d;
  EXPECT_NE(d.find(riadok + "kiosk.example/[2Jjedáleň/xxx"), std::string::npos);
  EXPECT_EQ(d.find('\x1b'), std::string::npos);
  EXPECT_NE(d.find("x…"), std::string::npos);  // cut like every server text
  EXPECT_LT(d.size(), 1000u);

  // Another unreadable address is journalled in its turn; after a page that
  // loaded, the first one again.
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& s) { s.url = "nie je adresa"; });
  kiosk::obsah_zobraz(*app);
  kiosk::obsah_zobraz(*app);
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& s) { s.url = "https://kiosk.example/a"; });
  kiosk::obsah_zobraz(*app);
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& s) { s.url = "nie je adresa"; });
  kiosk::obsah_zobraz(*app);
  // That makes three lines: the first address, the second one logged once over two displays, and
  // the second again after a readable page loaded in between.
  EXPECT_EQ(test::pocet_vyskytov(dennik(), riadok), 3u) << dennik();
  EXPECT_EQ(navigacie(), (std::vector<std::string>{"https://kiosk.example/a"}));
}

TEST_F(ObsahZobraz, BezOknaNicNerobi) {
  jadro::Nastavenia n;
  n.token = "T";
  n.url = "https://kiosk.example/a";
  // Started with false as the second argument to `spusti`, displaying creates no journal file at
  // all, even though the settings name a page.
  spusti(n, false);
  kiosk::obsah_zobraz(*app);
  EXPECT_FALSE(std::filesystem::exists(data / "dennik.log"));
}

}  // namespace
