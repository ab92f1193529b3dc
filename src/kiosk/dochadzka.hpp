// Pairing an attendance terminal by the code in its address: the code is
// posted to the site's "/kiosk" form, the cookies of the answer go into the
// store of `main`, and `main` goes on to the terminal, to a terminal the
// store is still paired with, or to the bare kiosk page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "platforma/cookies.hpp"

namespace kiosk {

// The user agent of the pairing request: the site expects a browser.
inline constexpr std::string_view dochadzka_user_agent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Tellavora-mac";

// Unix seconds of a cookie date (the lenient reading of cookie headers);
// nothing when it is no date.
std::optional<std::int64_t> cookie_datum_citaj(std::string_view text);

// The store cookie made from one set-cookie value of an answer to a request
// to `hostitel`, at the wall-clock moment `teraz`: nothing when the value
// does not parse (no "=", an empty name) or its Domain attribute does not
// domain-match the host. Secure whether the header says so or not, except
// for an answer over plain http from this machine (the store would never
// send a secure cookie back there); never a same-site attribute.
std::optional<platforma::CookieSkladu> set_cookie_citaj(std::string_view hodnota, std::string_view hostitel,
                                                        std::int64_t teraz, bool vzdy_bezpecna = true);

// One pass of the pairing for the content address.
boost::asio::awaitable<void> terminal_sparuj(jadro::Aplikacia& app, std::string adresa);

}  // namespace kiosk
