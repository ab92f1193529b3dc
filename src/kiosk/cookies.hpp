// The kiosk page's cookie store: clearing it, signing out, listing it.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"

namespace kiosk {

// Clears all browsing data of the web view of `main`, then waits 2 seconds.
boost::asio::awaitable<void> data_stranok_zmaz(jadro::Aplikacia& app);

// The command `odhlas`: clears the page's cookies and site data and loads
// the content again.
boost::asio::awaitable<jadro::Odpoved> odhlas(jadro::Aplikacia& app);

// The command `cookies_vypis`: the page's cookies as text, values never shown.
boost::asio::awaitable<jadro::Odpoved> cookies_vypis(jadro::Aplikacia& app);

}  // namespace kiosk
