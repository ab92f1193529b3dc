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

  // Everything below runs on the connection's strand.
  boost::asio::any_io_executor executor() const;

  // Reads one data frame; control frames arriving meanwhile go to the
  // callback. A close frame ends the read with `zatvorene()` true.
  boost::asio::awaitable<boost::system::error_code> citaj(std::string& data, bool& text);
  boost::asio::awaitable<boost::system::error_code> ping();
  // Sends a close frame (code 1000) and waits for the answer.
  boost::asio::awaitable<boost::system::error_code> zatvor();
  // Drops the connection at once (no close frame).
  void zrus();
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
