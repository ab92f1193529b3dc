// The support HTTP API's client side: the client of one request, the device
// description, the model, the server's revoke of a grant, and the readers
// of the server's dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "jadro/prostredie.hpp"
#include "siet/http.hpp"

namespace podpora {

// "Tellavora-podpora/<version>".
std::string user_agent_podpory();

// A new client for one support request: the strict TLS configuration, 12 s
// for the whole request, the support user agent.
siet::HttpKlient klient_podpory_zostav();

// The machine's model: the firmware's product name (or the device tree's
// model); "PC" when neither gives a text.
std::string model_zisti();

// The device description sent with a registration and a code request:
// {"nazov": model, "os": "linux", "verzia": version}.
nlohmann::ordered_json zariadenie_popis_zostav();

// Revokes a grant on the server; true when it answered 2xx. Writes nothing.
boost::asio::awaitable<bool> trvaly_pristup_odvolaj(jadro::Prostredie& prostredie, std::string api,
                                                   std::string podpora_id, std::string tajomstvo,
                                                   std::uint64_t grant, std::string dovod);

// An RFC 3339 date-time ("T", "t" or a blank between date and time, optional
// fraction, "Z", "z" or an offset) as Unix seconds; nothing when unreadable.
std::optional<std::int64_t> rfc3339_citaj(std::string_view text);

// The client's description of a body that is no JSON.
inline constexpr const char* chyba_dekodovania = "odpoveď servera nie je platný JSON";

}  // namespace podpora
