// Permanent support access: its status, the grant after the owner's
// confirmation, the revoke, and the account name sent with a grant.
#pragma once

#include <cstdint>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"
#include "platforma/spravca.hpp"

namespace podpora {

// The command `podpora_trvale_stav`: the stored grants, whether the login
// item exists, the live session's grant offer and the operating system.
nlohmann::ordered_json podpora_trvale_stav(jadro::Aplikacia& app);

// The command `podpora_trvaly_udel` with the scope "technik" or "firma":
// the new grant, or the first refusal's sentence with nothing changed.
boost::asio::awaitable<jadro::Odpoved> podpora_trvaly_udel(jadro::Aplikacia& app, std::string rozsah);

// The command `podpora_trvaly_zrus` with the grant's number: removed here at
// once, then revoked on the server (the poll finishes a revoke the server
// did not take). Answers null.
boost::asio::awaitable<jadro::Odpoved> podpora_trvaly_zrus(jadro::Aplikacia& app, std::uint64_t id);

// Asks the owner for the administrator's password (blocking; through
// `Napojenia::spravca`, else the platform's dialog).
platforma::PotvrdenieSpravcu spravca_potvrd(jadro::Aplikacia& app, const std::string& vyzva);

// The account name sent with a grant: $USER without control characters, at
// most 80 characters; empty when unset or not UTF-8.
std::string ucet_zisti();

}  // namespace podpora
