// The printer scan of the device's own /24 network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"

namespace sprava {

// Tries the port on the addresses .1 to .254 of the given address's /24
// network at once, 400 ms each; answers "port {}: {hits}", "port {}: nič v
// a.b.c.0/24", or "bez siete" without an address.
boost::asio::awaitable<std::string> tlaciarne_hladaj(std::optional<boost::asio::ip::address_v4> ip,
                                                     std::uint16_t port);

// The command `sken_tlac`: the scan around the device's own address.
boost::asio::awaitable<jadro::Odpoved> sken_tlac(jadro::Aplikacia& app, std::uint16_t port);

}  // namespace sprava
