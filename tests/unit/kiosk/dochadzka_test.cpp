// The cookies of the attendance site's answer as the store gets them.
#include <gtest/gtest.h>

#include "kiosk/dochadzka.hpp"

namespace {

// A fixed current time in seconds keeps every Max-Age result a plain sum: Max-Age=3600 gives
// 1'800'003'600.
constexpr std::int64_t teraz = 1'800'000'000;

TEST(SetCookie, CookieDoSkladu) {
  struct Pripad {
    const char* hlavicka;
    const char* hostitel;
    std::optional<std::string> domena;  // none: the cookie is dropped
    std::string cesta = "/";
    std::optional<std::int64_t> expires = std::nullopt;
    bool http_only = false;
  };
  // Leading dots of Domain are dropped but its letter case is kept, and a Domain is kept only when
  // the host equals it or is one of its sub-domains. A negative Max-Age expires at once, and with
  // both attributes present the Expires date is the one that ends up stored.
  const std::vector<Pripad> pripady = {
      {"sid=abc", "d.example", "d.example"},
      {"sid=abc; Domain=..d.example; Path=/x", "a.d.example", "d.example", "/x"},
      {"sid=abc; domain=D.EXAMPLE; HttpOnly", "d.example", "D.EXAMPLE", "/", std::nullopt, true},
      {"sid=abc; Domain=ine.example", "d.example", std::nullopt},    // another site's domain is dropped
      {"sid=abc; Domain=a.d.example", "d.example", std::nullopt},    // so is a sub-domain of the host
      {"sid=abc; Domain=xd.example", "d.example", std::nullopt},
      {"sid=abc; Domain=0.1", "10.0.0.1", std::nullopt},            // an IP host takes no parent
      {"sid=abc; Domain=10.0.0.1", "10.0.0.1", "10.0.0.1"},
      {"sid=abc; Max-Age=3600", "d.example", "d.example", "/", teraz + 3600},
      {"sid=abc; Max-Age=-1", "d.example", "d.example", "/", teraz},
      {"sid=abc; Max-Age=99999999999999999999", "d.example", "d.example"},  // beyond the year 9999: no expiry
      {"sid=abc; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=3600", "d.example", "d.example", "/", 1'445'412'480},
      {"sid=abc; expires=Thu, 01-Jan-70 00:00:01 GMT", "d.example", "d.example", "/", 1},
      {"sid=abc; Expires=nonsense", "d.example", "d.example"},
      {"sid=abc; SameSite=Strict; Partitioned", "d.example", "d.example"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.hlavicka);
    const auto c = kiosk::set_cookie_citaj(p.hlavicka, p.hostitel, teraz);
    ASSERT_EQ(c.has_value(), p.domena.has_value());
    if (!c) continue;
    EXPECT_EQ(c->name, "sid");
    EXPECT_EQ(c->value, "abc");
    EXPECT_EQ(c->domain, p.domena);
    EXPECT_EQ(c->path, p.cesta);
    EXPECT_EQ(c->expires, p.expires);
    EXPECT_TRUE(c->secure);  // also without Secure in the header
    EXPECT_EQ(c->http_only, p.http_only);
    EXPECT_EQ(c->same_site, std::nullopt);
  }
  // A header without "=", or with a blank name, gives no cookie.
  EXPECT_FALSE(kiosk::set_cookie_citaj("bez-rovna-sa", "d.example", teraz));
  EXPECT_FALSE(kiosk::set_cookie_citaj(" =abc", "d.example", teraz));
  // Over plain http on this machine the header's own flag holds.
  EXPECT_FALSE(kiosk::set_cookie_citaj("sid=abc", "localhost", teraz, false)->secure);
  EXPECT_TRUE(kiosk::set_cookie_citaj("sid=abc; Secure", "localhost", teraz, false)->secure);
}

TEST(SetCookie, Datumy) {
  // The three accepted layouts (day name with commas, two-digit year with dashes, and the
  // asctime-like form) give the same second. A date without a time, or one with day 32, gives
  // nothing.
  EXPECT_EQ(kiosk::cookie_datum_citaj("Sun, 06 Nov 1994 08:49:37 GMT"), 784'111'777);
  EXPECT_EQ(kiosk::cookie_datum_citaj("Sunday, 06-Nov-94 08:49:37 GMT"), 784'111'777);
  EXPECT_EQ(kiosk::cookie_datum_citaj("Sun Nov  6 08:49:37 1994"), 784'111'777);
  EXPECT_EQ(kiosk::cookie_datum_citaj("Fri, 31 Dec 9999 23:59:59 GMT"), 253'402'300'799);
  EXPECT_EQ(kiosk::cookie_datum_citaj("06 Nov 1994"), std::nullopt);
  EXPECT_EQ(kiosk::cookie_datum_citaj("Sun, 32 Nov 1994 08:49:37 GMT"), std::nullopt);
  EXPECT_EQ(kiosk::cookie_datum_citaj(""), std::nullopt);
}

}  // namespace
