// Address rules every connection to a server keeps, and the cleaning of
// server texts before they are journalled.
#pragma once

#include <string>
#include <string_view>

namespace siet {

// An API address without surrounding white space and every trailing "/".
std::string_view api_orez(std::string_view api_url);

// A socket address made from an API base: "https://" becomes "wss://" and
// "http://" becomes "ws://"; any other beginning stays (and fails in the
// WebSocket client). The base is trimmed again first.
std::string socket_adresa_zostav(std::string_view api_zaklad, std::string_view cesta);

// Whether a host (as written in an address) is this machine's loopback:
// 127.0.0.0/8, ::1 or "localhost". Plain http and ws go nowhere else.
bool miestny_hostitel_je(std::string_view hostitel);

// Whether an address is plain http or ws to a loopback host.
bool miestna_nesifrovana_adresa_je(std::string_view adresa);

// Test processes switch this on once at their start: every HTTP and
// WebSocket client then refuses any host outside this machine before it
// resolves or connects, so no test can reach a real server by mistake
// (the built-in default address included).
void len_tento_pocitac_nastav(bool zapnute);
// Whether a connection to the host may be made (always, unless the above).
bool hostitel_dovoleny(std::string_view hostitel);

// A server's text as it may stand in the journal: control characters
// (below 32 and 127 to 159) and Unicode format characters (bidirectional
// controls, zero-width characters and the rest of category Cf) dropped.
std::string riadiace_odstran(std::string_view text);

}  // namespace siet
