// Permanent support access: its status and the grant and revoke commands.
#pragma once

#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"

namespace podpora {

// The command `podpora_trvale_stav`: the stored grants, whether the login
// item exists, the live session's grant offer and the operating system.
nlohmann::ordered_json podpora_trvale_stav(jadro::Aplikacia& app);

// The command `podpora_trvaly_udel` with the scope "technik" or "firma".
boost::asio::awaitable<jadro::Odpoved> podpora_trvaly_udel(jadro::Aplikacia& app, std::string rozsah);

// The command `podpora_trvaly_zrus` with the grant's number.
boost::asio::awaitable<jadro::Odpoved> podpora_trvaly_zrus(jadro::Aplikacia& app, std::uint64_t id);

}  // namespace podpora
