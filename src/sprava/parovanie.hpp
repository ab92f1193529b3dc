// Pairing with the administration server by a six-digit code.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"

namespace sprava {

boost::asio::awaitable<jadro::Odpoved> sparuj(jadro::Aplikacia& app, std::string kod,
                                              std::optional<std::string> api);

}  // namespace sprava
