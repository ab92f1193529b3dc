// The login-lost watcher: an attendance terminal that fell back to its
// site's start page or to the sign-in service gets one restore from the
// newest login backup of its host; after that the interface's "/vypadlo"
// shows that the sign-in was lost.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "kiosk/zalohy.hpp"

namespace kiosk {

// The backup to restore for the host (as an address gives it, see
// siet::Adresa): among those whose address has exactly this host, the
// newest; of equal ages the later in the list.
std::optional<Zaloha> zaloha_pre_hostitela(const std::vector<Zaloha>& zalohy, std::string_view hostitel);

// One pass for a lost sign-in of the content address.
boost::asio::awaitable<void> vypadok_prihlasenia_strez(jadro::Aplikacia& app, std::string obsah);

}  // namespace kiosk
