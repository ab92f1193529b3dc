// The session's link on the program's WebSocket client: the socket of an
// established connection and the connection attempt.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "plocha/spojenie.hpp"
#include "siet/tls.hpp"
#include "siet/ws.hpp"

namespace plocha {

// A connection attempt and every send are bounded; the read waits as long as
// the connection lives (the session loop ends it with `zrus`).
inline constexpr std::chrono::seconds limit_pripojenia{15};
inline constexpr std::chrono::seconds limit_odoslania{30};

// The largest message read from the technician: a clipboard text of 100,000
// characters, each written as at most two \uXXXX escapes (12 bytes), with
// room for the rest of its object. A file chunk (262,144 bytes of data after
// its 9-byte header) and every other message are smaller.
inline constexpr std::uint64_t sprava_najviac = 100'000 * 12 + 4096;

// The socket of an established connection; its reads take messages of at
// most `sprava_najviac` bytes.
std::shared_ptr<SoketRelacie> ws_soket(std::shared_ptr<siet::WsSpojenie> ws);

// Opens the address with "authorization: Bearer <value>" and nothing else
// besides the handshake's own headers. A refusal with 400..499 is final, an
// address or header that cannot be used ends the session, anything else is
// an outage. `tls` empty: the program's strict configuration.
Pripajac ws_pripajac(siet::TlsKonfigPtr tls = nullptr);

}  // namespace plocha
