// The network diagnosis of the settings screen and the device's own address.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"

namespace sprava {

// The device's IPv4 address: the first interface that is up, not a loopback
// and carries an IPv4 address; nothing when there is none.
std::optional<boost::asio::ip::address_v4> ip_miestna_zisti();

// The command `diagnostika`: the network report as one text.
boost::asio::awaitable<jadro::Odpoved> diagnostika(jadro::Aplikacia& app);

}  // namespace sprava
