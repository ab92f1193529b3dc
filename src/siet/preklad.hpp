// The name lookup of every client that opens its own connection (the
// WebSocket client, the diagnosis's probes). The system's resolver cannot be
// interrupted, so it runs on a thread of its own that no task and no stop
// waits for: the waiting task goes on when its limit passes, when a race
// cancels it or when the runtime stops, and a lookup left behind ends on its
// own with its answer dropped.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace siet {

struct Preklad {
  boost::system::error_code chyba;
  std::vector<boost::asio::ip::tcp::endpoint> adresy;  // in the resolver's order
};

// One lookup as the system does it: a host name or an address literal, and
// a port number or service name. Runs on the lookup's own thread.
using Prekladac = std::function<Preklad(const std::string& meno, const std::string& port)>;

// Puts another lookup in place of the system's (tests); an empty one puts
// the system's back. Lookups already under way keep the one they began with.
void prekladac_nastav(Prekladac prekladac);

// Looks the name up, waiting at most `limit` of real time (without one, the
// caller's race bounds it); when the limit passes first the answer is
// `asio::error::timed_out`, when the wait is cancelled the lookup is simply
// left behind.
boost::asio::awaitable<Preklad> preloz(std::string meno, std::string port,
                                       std::chrono::nanoseconds limit = std::chrono::nanoseconds::max());

}  // namespace siet
