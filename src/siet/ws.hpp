// The WebSocket client of every subsystem (Beast): plain ws only to this
// machine, wss with the one TLS policy, SNI and host-name verification; no
// user agent; a bounded opening handshake.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "siet/http.hpp"
#include "siet/tls.hpp"

namespace siet {

class WsSpojenie {
 public:
  enum class Riadiaci { ping, pong, zatvorenie };

  struct Pripojenie {
    std::shared_ptr<WsSpojenie> spojenie;  // set on success
    std::string chyba;                     // the client's description otherwise
    bool zla_adresa = false;               // the address cannot be made into a request
    bool neplatna_hlavicka = false;        // a header value cannot be sent
    bool vyprsalo = false;                 // the time limit ran out
    int odmietnute = 0;                    // HTTP status of a refused upgrade
  };

  // Opens a connection within `limit` of the program's clock. Headers are
  // sent as given; no user agent is added. Callable from any task.
  static boost::asio::awaitable<Pripojenie> pripoj(std::string adresa, Hlavicky hlavicky, TlsKonfigPtr tls,
                                                   std::chrono::nanoseconds limit);

  // Sends one data frame, text or binary, within `limit` of the program's
  // clock. Callable from any executor: it runs on the connection's strand.
  // Frames, pings and the close frame go out one at a time in the order
  // they were asked for. A send that runs out of time (waiting its turn
  // included) drops the connection, since a frame cut short leaves nothing
  // to go on with, and answers `timed_out`. A caller's cancellation does
  // not cut a frame short: the send runs to its end or its limit.
  boost::asio::awaitable<boost::system::error_code> posli(std::string data, bool text,
                                                          std::chrono::nanoseconds limit);

  // Everything below runs on the connection's strand.
  boost::asio::any_io_executor executor() const;

  // Reads one data frame; control frames arriving meanwhile go to the
  // callback. A close frame ends the read with `zatvorene()` true.
  boost::asio::awaitable<boost::system::error_code> citaj(std::string& data, bool& text);
  boost::asio::awaitable<boost::system::error_code> ping();
  // Sends a close frame (code 1000, or no code at all when `s_kodom` is
  // false) and waits for the answer.
  boost::asio::awaitable<boost::system::error_code> zatvor(bool s_kodom = true);
  // Drops the connection at once (no close frame).
  void zrus();
  // The largest message a read takes (the default is the library's own); a
  // larger one fails the read and the connection with it.
  void sprava_najviac(std::uint64_t bajtov);
  void pri_riadiacom(std::function<void(Riadiaci)> f);
  // The peer's close code, 0 when its frame carried none.
  int kod_zatvorenia() const;

  struct Impl;
  explicit WsSpojenie(std::unique_ptr<Impl> impl);
  ~WsSpojenie();

 private:
  std::unique_ptr<Impl> impl_;
};

// Whether a read error means the peer's close frame, or the stream's end
// without one.
bool ws_zatvorene(const boost::system::error_code& ec);
bool ws_koniec_prudu(const boost::system::error_code& ec);

}  // namespace siet
