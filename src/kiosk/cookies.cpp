/*
 * Reads and writes the main window's cookie store for the kiosk. sklad_citaj hops to the main
 * thread to ask the window's store for every cookie, then resumes the coroutine on its own
 * executor. cookies_pre_adresu narrows that list to one address by exact host and by scheme, and
 * the conversions map store cookies to and from Susienka records. Inserting runs on the main
 * thread and waits for the answer; clearing is posted there and followed by a fixed two-second
 * wait. The listings build journal and reply text from one read, masking the device token.
 */
#include "kiosk/cookies.hpp"

#include <chrono>
#include <memory>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "jadro/dennik.hpp"
#include "jadro/prostredie.hpp"
#include "kiosk/obsah.hpp"
#include "platforma/shell.hpp"
#include "siet/adresy.hpp"

namespace kiosk {

namespace asio = boost::asio;
using platforma::CookieSkladu;

namespace {

// A stored domain with every leading "." removed.
std::string_view bez_bodiek(std::string_view d) {
  while (d.starts_with('.')) d.remove_prefix(1);
  // "..a" becomes "a".
  return d;
}

// The domain as a cookie library reports it: one leading "." removed.
std::string bez_bodky(std::string_view d) { return std::string(d.starts_with('.') ? d.substr(1) : d); }

platforma::SkladCookies* sklad_main(jadro::Aplikacia& app) {
  auto* o = app.shell().okno("main");
  // Null when there is no main window or the window has no store.
  return o ? o->cookies() : nullptr;
}

}  // namespace

asio::awaitable<CitanieSkladu> sklad_citaj(jadro::Aplikacia& app) {
  auto ex = co_await asio::this_coro::executor;
  // The initiation is named before the co_await (GCC 12 and closures inside
  // a co_await expression).
  auto spusti = [&app, ex](auto handler) {
    using H = decltype(handler);
    // The handler is moved into a shared pointer so that dokonci stays copyable. dokonci is copied
    // into the main-thread task and into the store callback.
    auto h = std::make_shared<H>(std::move(handler));
    auto dokonci = [h, ex](CitanieSkladu v) {
      auto ciel = asio::get_associated_executor(*h, ex);
      // Posting to the handler's associated executor, or else the coroutine's, resumes the caller
      // there and not on the main thread.
      asio::post(ciel, [h, v = std::move(v)]() mutable { std::move(*h)(std::move(v)); });
    };
    app.hlavne().posli([&app, dokonci] {
      auto* o = app.shell().okno("main");
      // With no window the result is default-constructed. A window without a store reports okno
      // true and no cookies.
      if (!o) return dokonci(CitanieSkladu{});
      auto* s = o->cookies();
      if (!s) return dokonci(CitanieSkladu{true, std::nullopt});
      s->vsetky_citaj([dokonci](std::optional<std::vector<CookieSkladu>> v) { dokonci(CitanieSkladu{true, std::move(v)}); });
    });
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(CitanieSkladu)>(spusti,
                                                                                              asio::use_awaitable);
}

std::vector<CookieSkladu> cookies_pre_adresu(const std::vector<CookieSkladu>& vsetky, std::string_view adresa) {
  const auto u = siet::Adresa::citaj(adresa);
  if (!u) return {};
  std::optional<std::string> domena;
  // An empty or IP host leaves domena unset, so only cookies without a domain match.
  if (u->hostitel() && !u->hostitel()->empty() && !u->hostitel_ip_je()) domena = *u->hostitel();
  const std::string& schema = u->schema();
  std::vector<CookieSkladu> v;
  for (const auto& c : vsetky) {
    if (c.domain) {
      if (!domena || bez_bodiek(*c.domain) != *domena) continue;
    } else if (domena) {
      continue;
    }
    // Secure cookies are kept only for https, except when the host is localhost.
    if (c.secure && schema != "https" && domena != "localhost") continue;
    v.push_back(c);
  }
  return v;
}

asio::awaitable<std::vector<CookieSkladu>> cookies_adresy_ziskaj(jadro::Aplikacia& app, std::string adresa) {
  // An unreadable address returns before the store is read at all.
  if (!siet::Adresa::citaj(adresa)) co_return std::vector<CookieSkladu>{};
  const CitanieSkladu c = co_await sklad_citaj(app);
  if (!c.cookies) co_return std::vector<CookieSkladu>{};
  co_return cookies_pre_adresu(*c.cookies, adresa);
}

Susienka susienka_zo_skladu(const CookieSkladu& c) {
  Susienka s;
  s.name = c.name;
  s.value = c.value;
  if (c.domain) s.domain = bez_bodky(*c.domain);
  s.path = c.path;
  s.secure = c.secure;
  s.http_only = c.http_only;
  // A missing expiry becomes 0.
  s.expires = c.expires.value_or(0);
  return s;
}

CookieSkladu susienka_do_skladu(const Susienka& s) {
  CookieSkladu c;
  c.name = s.name;
  c.value = s.value;
  c.domain = s.domain;
  c.path = s.path;
  // The last second of the year 9999 is the latest expiry kept.
  if (s.expires >= 1 && s.expires <= 253'402'300'799) c.expires = s.expires;
  c.secure = s.secure;
  c.http_only = s.http_only;
  return c;
}

asio::awaitable<std::vector<Susienka>> cookies_stranky_ziskaj(jadro::Aplikacia& app) {
  const std::string url = app.jadro().nastavenia_ziskaj().url;
  std::vector<Susienka> v;
  if (!siet::Adresa::citaj(url)) co_return v;
  for (const auto& c : co_await cookies_adresy_ziskaj(app, url)) v.push_back(susienka_zo_skladu(c));
  co_return v;
}

bool cookie_vloz(jadro::Aplikacia& app, const CookieSkladu& c) {
  bool prijate = false;
  app.hlavne().vykonaj([&] {
    // prijate stays false when there is no window or no store.
    if (auto* s = sklad_main(app)) prijate = s->nastav(c);
  });
  return prijate;
}

bool susienka_vloz(jadro::Aplikacia& app, const Susienka& s) { return cookie_vloz(app, susienka_do_skladu(s)); }

asio::awaitable<void> data_stranok_zmaz(jadro::Aplikacia& app) {
  app.hlavne().posli([&app] {
    if (auto* s = sklad_main(app)) s->data_zmaz();
  });
  // The wait is fixed; nothing here observes when the clearing finishes.
  co_await jadro::cakaj(std::chrono::seconds(2));
}

asio::awaitable<jadro::Odpoved> odhlas(jadro::Aplikacia& app) {
  co_await data_stranok_zmaz(app);
  jadro::dennik_zapis("ručne: odhlásiť (cookies zmazané)");
  // Shows the page again after its data are gone.
  obsah_zobraz(app);
  co_return jadro::Odpoved::uspech("Cookies a dáta stránok zmazané, stránka znova načítaná");
}

asio::awaitable<jadro::Odpoved> cookies_vypis(jadro::Aplikacia& app) {
  if (!main_existuje(app)) co_return jadro::Odpoved::odmietnutie("bez okna");
  // The page's address may carry the device token: it never leaves unmasked.
  const std::string stranka = jadro::tvtok_zamaskuj(app.jadro().beh_klonuj().aktualna_stranka);
  const CitanieSkladu c = co_await sklad_citaj(app);
  // A failed read or a missing store lists as zero cookies.
  const auto cookies = c.cookies.value_or(std::vector<CookieSkladu>{});
  std::string riadky;
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    const auto& k = cookies[i];
    if (i) riadky += '\n';
    // Each line reads like "sid @example.com/ secure samesite=Lax"; a cookie without a domain
    // shows "?".
    riadky += k.name + " @" + (k.domain ? bez_bodky(*k.domain) : std::string("?")) + k.path.value_or("") + " " +
              (k.secure ? "secure " : "") + (k.same_site ? "samesite=" + *k.same_site : std::string());
  }
  const std::string pocet = std::to_string(cookies.size());
  jadro::dennik_zapis("cookies_vypis: " + pocet + " cookies");
  // Masking runs again over the whole reply, because cookie text may also carry the token.
  co_return jadro::Odpoved::uspech(jadro::tvtok_zamaskuj("stránka: " + stranka + "\ncookies spolu: " + pocet + "\n" +
                                                         riadky));
}

asio::awaitable<void> sklad_cookies_vypis(jadro::Aplikacia& app) {
  // A fixed 1.5-second delay comes before the store is read at start-up.
  co_await jadro::cakaj(std::chrono::milliseconds(1500));
  const CitanieSkladu c = co_await sklad_citaj(app);
  // Without a main window nothing is journaled.
  if (!c.okno) co_return;
  const auto cookies = c.cookies.value_or(std::vector<CookieSkladu>{});
  std::string polozky;
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    if (i) polozky += ", ";
    polozky += cookies[i].name + "@" + (cookies[i].domain ? bez_bodky(*cookies[i].domain) : std::string("?"));
  }
  jadro::dennik_zapis("sklad cookies pri štarte: " + std::to_string(cookies.size()) + " [" + polozky + "]");
}

}  // namespace kiosk
