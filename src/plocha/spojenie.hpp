// The session's link as the connect task and the session loop use it: one
// connection attempt, and the socket of an established connection. The
// program's own link is the WebSocket client; tests give a scripted one.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"

namespace plocha {

// One frame from the technician, or how the receiving side ended.
struct Ramec {
  enum class Druh { text, binarny, zatvorenie, koniec, chyba };
  Druh druh = Druh::koniec;
  std::string data;  // the frame, or the error text
};

class SoketRelacie {
 public:
  virtual ~SoketRelacie() = default;
  // Each send answers nothing when done, or the error text.
  virtual boost::asio::awaitable<std::optional<std::string>> posli_text(std::string text) = 0;
  virtual boost::asio::awaitable<std::optional<std::string>> posli_binarne(std::string data) = 0;
  // The next frame; one read at a time.
  virtual boost::asio::awaitable<Ramec> citaj() = 0;
  // Sends a close frame without status code or reason (bounded).
  virtual boost::asio::awaitable<void> zatvor() = 0;
  // Drops the connection at once; a read under way ends.
  virtual void zrus() = 0;
};

struct Pokus {
  enum class Vysledok { ok, zla_adresa, zly_token, odmietnute, vypadok };
  Vysledok vysledok = Vysledok::vypadok;
  std::shared_ptr<SoketRelacie> soket;
  int status = 0;      // HTTP status of a refused handshake
  std::string chyba;   // the client's error text
};

// Opens the session address with the Bearer value; bounded in time.
using Pripajac = std::function<boost::asio::awaitable<Pokus>(jadro::Aplikacia&, std::string adresa, std::string bearer)>;

// The stop signal of one session: set once, seen by every wait of the
// session's task and its connection.
class Zastavenie {
 public:
  void zastav();
  bool zastavene() const;
  // Ends when the stop is signalled (checked every 25 ms of the program's
  // clock); cancellable, so it can be raced against other waits.
  boost::asio::awaitable<void> cakaj() const;

 private:
  std::atomic<bool> zastavene_{false};
};

}  // namespace plocha
