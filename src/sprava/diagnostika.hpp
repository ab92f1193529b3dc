// The network diagnosis, the device's own address and the TCP connection test.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address_v4.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"
#include "siet/tls.hpp"

namespace sprava {

// The device's IPv4 address: the source address the system chooses for a UDP
// socket connected towards the build's public resolver (connecting sends
// nothing). Nothing when that fails or gives no IPv4 address.
std::optional<boost::asio::ip::address_v4> ip_miestna_zisti();

// Whether a TCP connection to host:port is made within the limit (name
// resolution counts against it). The connection is closed at once; nothing is
// sent. The host may be an IPv6 literal, with or without brackets.
boost::asio::awaitable<bool> spojenie_over(std::string hostitel, std::uint16_t port, std::chrono::milliseconds limit);

// A diagnosis target's address taken apart: the host as the report names it
// (the address without its scheme, up to the first "/"), and the name and
// port the probes use (user part, query and fragment dropped; 443 unless the
// address gives a port).
struct CielDiagnostiky {
  std::string hostitel;  // as shown
  std::string meno;      // for resolution and connection, IPv6 without brackets
  std::uint16_t port = 443;
  std::string autorita;  // name and port as the TLS probe's address holds them
};
CielDiagnostiky ciel_diagnostiky(std::string_view adresa);

// The TLS configurations of the two probes (the strict one for the API, the
// wide one for the kiosk host). Tests give ones that also trust a test CA.
struct TlsDiagnostiky {
  siet::TlsKonfigPtr api;
  siet::TlsKonfigPtr kiosk;
};

// The report: "IP …" (or "bez siete"), then per target (API, kiosk) its DNS,
// TCP and TLS parts, joined by " · ". Never fails.
boost::asio::awaitable<std::string> diagnostika_vykonaj(jadro::Aplikacia& app, std::string api, std::string url,
                                                        std::optional<TlsDiagnostiky> tls = std::nullopt);

// The hint of a failed TLS probe from the client's error text: "spojenie",
// "timeout" or "certifikát/proxy".
std::string tls_napoveda(std::string_view chyba);

// The command `diagnostika`: runs the report, stores it as the last
// diagnosis and answers it.
boost::asio::awaitable<jadro::Odpoved> diagnostika(jadro::Aplikacia& app);

}  // namespace sprava
