// The kiosk page's cookie store: reading the cookies of an address and of the
// page, writing one back, clearing all browsing data, signing out, listing.
// Every operation runs in a task; the store itself is touched on the main
// thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"
#include "kiosk/zalohy.hpp"
#include "platforma/cookies.hpp"

namespace kiosk {

// The whole store of `main`: `okno` false without the window, `cookies`
// nothing when the store could not be read.
struct CitanieSkladu {
  bool okno = false;
  std::optional<std::vector<platforma::CookieSkladu>> cookies;
};
boost::asio::awaitable<CitanieSkladu> sklad_citaj(jadro::Aplikacia& app);

// The cookies of the list that belong to the address, in order: the domain
// (leading dots dropped) must equal the address's host name exactly (an IP
// host or none matches only cookies without a domain), and a secure cookie
// needs https or the host "localhost". Port and paths play no part.
std::vector<platforma::CookieSkladu> cookies_pre_adresu(const std::vector<platforma::CookieSkladu>& vsetky,
                                                        std::string_view adresa);

// The cookies of `main`'s store that belong to the address; none when the
// store cannot be read or the address does not parse.
boost::asio::awaitable<std::vector<platforma::CookieSkladu>> cookies_adresy_ziskaj(jadro::Aplikacia& app,
                                                                                  std::string adresa);

// A store cookie as a backup keeps it, and back.
Susienka susienka_zo_skladu(const platforma::CookieSkladu& c);
platforma::CookieSkladu susienka_do_skladu(const Susienka& s);

// The kiosk page's cookies (those of the settings' `url`); never fails.
boost::asio::awaitable<std::vector<Susienka>> cookies_stranky_ziskaj(jadro::Aplikacia& app);

// Hands one cookie to `main`'s store: true when the store took it. Callable
// from any thread but the main thread's own waits.
bool susienka_vloz(jadro::Aplikacia& app, const Susienka& s);
bool cookie_vloz(jadro::Aplikacia& app, const platforma::CookieSkladu& c);

// Clears all browsing data of the web view of `main`, then waits 2 seconds.
boost::asio::awaitable<void> data_stranok_zmaz(jadro::Aplikacia& app);

// The command `odhlas`: clears the page's cookies and site data and loads
// the content again.
boost::asio::awaitable<jadro::Odpoved> odhlas(jadro::Aplikacia& app);

// The command `cookies_vypis`: the store's cookies as text, values never shown.
boost::asio::awaitable<jadro::Odpoved> cookies_vypis(jadro::Aplikacia& app);

// The one journal line about the store 1.5 seconds after start-up.
boost::asio::awaitable<void> sklad_cookies_vypis(jadro::Aplikacia& app);

}  // namespace kiosk
