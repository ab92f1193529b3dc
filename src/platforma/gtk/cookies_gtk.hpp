// The cookie store of the web views on WebKitGTK: the cookie manager of the
// shell's website data manager, shared by every window.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "platforma/cookies.hpp"

namespace platforma::gtk {

// The store over the data manager, which must outlive it.
std::unique_ptr<SkladCookies> sklad_cookies_vytvor(WebKitWebsiteDataManager* data);

}  // namespace platforma::gtk
