// The support signal socket "/api/pair/podpora/signal": open while support
// is needed and the device holds a usable registration; a nudge
// {"t":"poll"} and every new connection wake the support poll.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"

namespace podpora {

// The support WebSocket address from the API base: trimmed, trailing "/"
// removed, "https://" → "wss://", "http://" → "ws://" (other beginnings
// stay), then "/api/pair/podpora/signal?id=<ID>", or with a session
// identifier "/api/pair/podpora/plocha?id=<ID>&r=<r>", nothing escaped.
std::string signal_adresa_zostav(std::string_view api, std::string_view podpora_id,
                                 const std::optional<std::string>& relacia = std::nullopt);

// The task body; never returns. Randomness of the back-off from
// `Napojenia::nahoda` when set.
boost::asio::awaitable<void> podpora_signal_pocuvaj(jadro::Aplikacia& app);

}  // namespace podpora
