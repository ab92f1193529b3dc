// The one loop of every WebSocket kept open to a server (the nudge socket,
// the support signal socket, the session socket): connect within a limit,
// read frames raced with a ping ticker, give up a silent server, close a
// connection that is no longer needed without waiting for the answer, and
// back off after failures. What a socket journals, how long it waits and
// what a frame means stays with the socket: it fills in `SoketPravidla`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "siet/http.hpp"
#include "siet/tls.hpp"
#include "siet/ws.hpp"

namespace siet {

// The back-off wait after a failure: (r + 0.5) × min(3 s × 2^min(count, 10),
// 300 s), cut to whole milliseconds; r uniform in [0, 1).
std::chrono::milliseconds odklad_vypocitaj(std::uint32_t zlyhania, double r);

// The failure count of a socket and the back-off it gives.
class Odklad {
 public:
  explicit Odklad(std::function<double()> nahoda) : nahoda_(std::move(nahoda)) {}
  // The wait for the current count; then the count goes up by one (it stays
  // at its maximum).
  std::chrono::milliseconds dalsi();
  void vynuluj() { zlyhania_ = 0; }
  std::uint32_t zlyhania() const { return zlyhania_; }

 private:
  std::function<double()> nahoda_;
  std::uint32_t zlyhania_ = 0;
};

// How an established connection ended.
struct KoniecSpojenia {
  enum class Druh {
    zatvorene,   // the peer's close frame (`kod`, 0 when it carried none)
    koniec,      // the stream ended without a close frame
    chyba,       // a read error (`chyba`)
    ticho,       // nothing received for longer than the silence limit
    ping,        // a ping could not be sent
    nepotrebne,  // no longer needed: our close frame is on its way
  };
  Druh druh = Druh::koniec;
  std::string chyba;
  int kod = 0;
  std::chrono::nanoseconds trvanie{};  // from connecting to the end, program time
};

// How one connection is kept.
struct PravidlaSpojenia {
  // Ticks: the first one `interval` after connecting. A tick more than
  // `ticho_max` after the last frame of any kind ends the connection;
  // otherwise it asks `potrebne` (when set) and pings.
  std::chrono::nanoseconds interval = std::chrono::seconds(30);
  std::chrono::nanoseconds ticho_max = std::chrono::seconds(75);
  // Each data frame, with whether it was text. Not called once the
  // connection's end is decided.
  std::function<void(std::string_view data, bool text)> sprava;
  // False: a close frame is sent and the connection ends at once; the
  // closing handshake finishes (or runs out of time) on its own.
  std::function<bool()> potrebne;
};

// Serves one established connection on its strand until it ends. An
// exception from the rules' functions ends the connection and escapes here.
// The socket is dropped at the end (after the closing handshake when it was
// no longer needed).
boost::asio::awaitable<KoniecSpojenia> spojenie_udrzuj(std::shared_ptr<WsSpojenie> ws,
                                                       std::shared_ptr<const PravidlaSpojenia> pravidla);

// Where one pass connects.
struct SoketCiel {
  std::string adresa;
  Hlavicky hlavicky;
  TlsKonfigPtr tls;
};

// The outcome of one pass.
struct SoketVysledok {
  enum class Druh {
    zla_adresa,    // the address cannot be made into a request
    zla_hlavicka,  // a header value cannot be sent
    odmietnute,    // the upgrade was answered with a status 400-499 (`stav`)
    vyprsalo,      // no connection within the limit
    zlyhanie,      // any other failed attempt
    spojenie,      // a connection was established and has ended (`koniec`)
  };
  Druh druh = Druh::zlyhanie;
  std::string chyba;  // the client's description of a failed attempt
  int stav = 0;
  KoniecSpojenia koniec;
};

// The rules of one kept-open socket.
struct SoketPravidla {
  std::chrono::nanoseconds limit_pripojenia = std::chrono::seconds(15);
  // A connection that lasted longer sets the failure count back to 0.
  std::chrono::nanoseconds dlhe_spojenie = std::chrono::seconds(60);
  PravidlaSpojenia spojenie;
  // At the start of every pass: the target, or nothing when no connection
  // is wanted now (after the socket's own wait).
  std::function<boost::asio::awaitable<std::optional<SoketCiel>>()> ciel;
  // A connection has been established.
  std::function<void()> pripojene;
  // After every failed attempt and every ended connection: journals and
  // waits as the socket's rules say; `odklad` holds the failure count.
  std::function<boost::asio::awaitable<void>(const SoketVysledok&, Odklad& odklad)> po;
  std::function<double()> nahoda;  // uniform in [0, 1)
};

// Runs the socket's passes forever.
boost::asio::awaitable<void> soket_udrzuj(SoketPravidla pravidla);

}  // namespace siet
