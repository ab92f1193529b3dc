// The kiosk page's cookie store: which cookies belong to an address, the
// conversion to and from backups, the listing, signing out.
#include <gtest/gtest.h>

#include "kiosk/cookies.hpp"
#include "pomocka_kiosk.hpp"

namespace {

using test::cookie;

TEST(CookiesPreAdresu, Pravidla) {
  // The store mixes exact, dotted and doubly dotted domains, a bare parent, a sub-domain, a cookie
  // without a domain, an IP, localhost and a punycode host, so that each rule below has a cookie
  // it keeps and one it drops.
  const std::vector<platforma::CookieSkladu> sklad = {
      cookie("host", "kiosk.example"),
      cookie("bodka", ".kiosk.example"),
      cookie("dve_bodky", "..kiosk.example"),
      cookie("bezpecna", "kiosk.example", true),
      cookie("rodic", "example"),
      cookie("sub", "a.kiosk.example"),
      cookie("bez_domeny", std::nullopt),
      cookie("ip", "10.0.0.1"),
      cookie("local", "localhost", true),
      cookie("skola", "xn--kola-f6a.example", true),
  };
  // Collects only the names, in the order the filter returns them, so the expectations also fix
  // the result's order as the store's own.
  auto mena = [&](const std::string& adresa) {
    std::vector<std::string> v;
    for (const auto& c : kiosk::cookies_pre_adresu(sklad, adresa)) v.push_back(c.name);
    return v;
  };
  using V = std::vector<std::string>;
  // Leading dots in a stored domain are ignored, and so are the port, path and query of the
  // address.
  EXPECT_EQ(mena("https://kiosk.example:8443/x?y"), (V{"host", "bodka", "dve_bodky", "bezpecna"}));
  EXPECT_EQ(mena("http://kiosk.example/"), (V{"host", "bodka", "dve_bodky"}));  // a secure one needs https
  EXPECT_EQ(mena("https://KIOSK.example/"), (V{"host", "bodka", "dve_bodky", "bezpecna"}));
  // Neither the dotted "kiosk.example" cookies nor "a.kiosk.example" match here, and "rodic" never
  // matches "kiosk.example": a domain covers its exact host only.
  EXPECT_EQ(mena("https://b.kiosk.example/"), V{});  // a parent domain does not match a sub-domain
  EXPECT_EQ(mena("http://10.0.0.1/"), (V{"bez_domeny"}));  // an IP host: only cookies without a domain
  EXPECT_EQ(mena("http://localhost:8080/"), (V{"local"}));  // secure passes for localhost
  EXPECT_EQ(mena("nie adresa"), V{});
  // An address as typed, with an international host: the host as a browser reads it.
  EXPECT_EQ(mena(" https://ŠKOLA.example/jedálny lístok?deň=1 "), (V{"skola"}));
}

TEST(Susienka, ZoSkladuADoSkladu) {
  auto c = cookie("sid", "..kiosk.example", true, "tajne");
  c.same_site = "Lax";
  c.http_only = true;
  // Reading from the store cuts a run of leading dots to a single one, and a domain made only of
  // "." becomes empty.
  const auto s = kiosk::susienka_zo_skladu(c);
  EXPECT_EQ(s, (kiosk::Susienka{"sid", "tajne", std::string(".kiosk.example"), std::string("/"), true, true, 0}));
  EXPECT_EQ(kiosk::susienka_zo_skladu(cookie("x", ".")).domain, std::string());

  auto d = kiosk::susienka_do_skladu(s);
  EXPECT_EQ(d.domain, ".kiosk.example");  // as stored, no dot added or removed
  EXPECT_EQ(d.same_site, std::nullopt);
  EXPECT_EQ(d.expires, std::nullopt);
  struct Pripad {
    std::int64_t expires;
    std::optional<std::int64_t> v_sklade;
  };
  // An expiry of 0 or below means none, and positive seconds are kept up to 253'402'300'799; one
  // second more again gives no expiry.
  for (const auto& p : {Pripad{0, std::nullopt}, Pripad{-5, std::nullopt}, Pripad{1, 1},
                        Pripad{253'402'300'799, 253'402'300'799}, Pripad{253'402'300'800, std::nullopt}}) {
    auto t = s;
    t.expires = p.expires;
    EXPECT_EQ(kiosk::susienka_do_skladu(t).expires, p.v_sklade) << p.expires;
  }
  auto nie = s;
  nie.secure = false;
  EXPECT_FALSE(kiosk::susienka_do_skladu(nie).secure);
}

class Sklad : public test::KioskTest {};

// The listing shows each name, its domain without a leading dot, the path and the flags, but never
// a value; the token in the page fragment is shown as "…", and a cookie without a domain shows
// "@?".
TEST_F(Sklad, VypisBezHodnotATokenu) {
  spusti();
  app->jadro().beh_zmen([](jadro::Beh& b) { b.aktualna_stranka = "https://kiosk.example/a#tvtok=tajne"; });
  auto sid = cookie("sid", ".kiosk.example", true, "hodnota-sid");
  sid.same_site = "Lax";
  auto bez = cookie("bez", std::nullopt, false, "hodnota-bez");
  bez.path.reset();
  sklad().cookies = {sid, bez};
  const auto o = dokonci(kiosk::cookies_vypis(*app));
  EXPECT_TRUE(test::uspech(o, "stránka: https://kiosk.example/a#tvtok=…\ncookies spolu: 2\n"
                              "sid @kiosk.example/ secure samesite=Lax\nbez @? "));
  EXPECT_TRUE(v_denniku("cookies_vypis: 2 cookies"));

  sklad().cookies.clear();
  EXPECT_TRUE(test::uspech(dokonci(kiosk::cookies_vypis(*app)),
                           "stránka: https://kiosk.example/a#tvtok=…\ncookies spolu: 0\n"));
  // When reading the store fails, the listing still ends with a count of zero.
  sklad().citanie_zlyha = true;
  EXPECT_TRUE(dokonci(kiosk::cookies_vypis(*app)).hodnota.get<std::string>().ends_with("cookies spolu: 0\n"));
}

TEST_F(Sklad, VypisPriStarte) {
  spusti();
  sklad().cookies = {cookie("sid", ".kiosk.example"), cookie("bez", std::nullopt)};
  dokonci(kiosk::sklad_cookies_vypis(*app));
  // The start-up journal line gives the count and the name@domain pairs, again with "?" for a
  // missing domain.
  EXPECT_TRUE(v_denniku("sklad cookies pri štarte: 2 [sid@kiosk.example, bez@?]"));
}

TEST_F(Sklad, OdhlasenieZmazeCookiesAObnoviObsah) {
  jadro::Nastavenia n;
  n.token = "T";
  n.url = "https://kiosk.example/a";
  spusti(n);
  sklad().cookies = {cookie("sid", "kiosk.example")};
  // Signing out empties the store in one delete call and loads the configured page again, exactly
  // as configured, with no token fragment added to it.
  EXPECT_TRUE(test::uspech(dokonci(kiosk::odhlas(*app)), "Cookies a dáta stránok zmazané, stránka znova načítaná"));
  EXPECT_TRUE(sklad().obsah().empty());
  EXPECT_EQ(sklad().zmazania, 1);
  EXPECT_EQ(navigacie(), (std::vector<std::string>{"https://kiosk.example/a"}));
  EXPECT_TRUE(v_denniku("ručne: odhlásiť (cookies zmazané)"));
}

}  // namespace
