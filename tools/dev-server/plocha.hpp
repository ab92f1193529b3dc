// The remote-desktop side of the loopback server: the device's session
// sockets ("/api/pair/plocha?r=" with the device token, and
// "/api/pair/podpora/plocha?id=…&r=…" with the support secret) and the
// technician's side: messages sent to the device's socket, every frame the
// device sent, and technician sockets ("/technik/plocha?r=") that relay text
// and binary frames both ways with the device's socket of that session.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace devserver {

// One frame of a session socket.
struct RamecPlochy {
  bool text = true;
  std::string data;
};

// One open session or technician socket, as the session side reaches it.
struct SoketPlochy {
  std::function<void(RamecPlochy)> posli;  // queued; frames go out one at a time
  std::function<void()> zatvor;            // a close frame with code 1000
};

class Relacie {
 public:
  struct Zaznam {
    // Every text frame the device sent and its last binary frames, in order.
    std::vector<RamecPlochy> prijate;
    int pripojenia = 0;                // device sockets accepted
    int technikov = 0;                 // technician sockets open now
    bool otvorene = false;             // a device socket is open now
    std::optional<int> kod_zatvorenia;  // the device's last close frame (0: no code)
  };

  // The device's socket of a session: accepted, each frame, gone.
  void zariadenie_prislo(const std::string& r, std::shared_ptr<SoketPlochy> s);
  void zariadenie_poslalo(const std::string& r, RamecPlochy f);
  void zariadenie_odislo(const std::string& r, const std::shared_ptr<SoketPlochy>& s, std::optional<int> kod);
  // A technician's socket: its frames go to the device's socket.
  void technik_prisiel(const std::string& r, std::shared_ptr<SoketPlochy> s);
  void technik_odisiel(const std::string& r, const std::shared_ptr<SoketPlochy>& s);

  // Sends a frame to the device's open socket; false when none is open.
  bool posli(const std::string& r, RamecPlochy f);
  // Closes the device's open socket from the server's side.
  bool zatvor(const std::string& r);
  std::optional<Zaznam> zaznam(const std::string& r) const;
  // The text messages of kind `t` the device sent on the session.
  std::vector<std::string> spravy(const std::string& r, const std::string& t) const;
  // Called with every frame a device sends, after it was recorded (on the
  // server's thread).
  void sleduj(std::function<void(const std::string& r, const RamecPlochy&)> f);

 private:
  struct Stav {
    Zaznam zaznam;
    std::shared_ptr<SoketPlochy> zariadenie;
    std::list<std::shared_ptr<SoketPlochy>> technici;
    std::size_t binarnych = 0;
  };
  static constexpr std::size_t binarnych_max = 64;
  mutable std::mutex zamok_;
  std::map<std::string, Stav> relacie_;
  std::function<void(const std::string&, const RamecPlochy&)> pozorovatel_;
};

// The technician's page ("/technik?r=<relacia>"): it connects to the
// technician socket of the session and shows the screen, sends pointer, keys
// and clipboard text, and exchanges files.
std::string technik_stranka();

// The value of a query parameter of a request target ("" when absent).
std::string parameter_dotazu(const std::string& ciel, const std::string& meno);

// The frames waiting to go out on one socket, used on the server's thread.
struct FrontaSoketu {
  std::deque<RamecPlochy> fronta;
  bool pise = false;
  bool zije = true;
  bool zatvorit = false;
};

// Writes the waiting frames one at a time, then the close frame when asked.
template <class Ws>
boost::asio::awaitable<void> soket_plochy_pis(std::shared_ptr<FrontaSoketu> sp, Ws* wsp) {
  namespace asio = boost::asio;
  boost::system::error_code e;
  while (sp->zije && (!sp->fronta.empty() || sp->zatvorit)) {
    if (sp->fronta.empty()) {
      sp->zatvorit = false;
      co_await wsp->async_close(boost::beast::websocket::close_code::normal,
                                asio::redirect_error(asio::use_awaitable, e));
      break;
    }
    RamecPlochy f = std::move(sp->fronta.front());
    sp->fronta.pop_front();
    wsp->text(f.text);
    co_await wsp->async_write(asio::buffer(f.data), asio::redirect_error(asio::use_awaitable, e));
    if (e) break;
  }
  sp->pise = false;
}

// Serves an accepted session socket of `r`: the device's (`technik` false)
// or a technician's. Frames given to its `SoketPlochy` go out one at a time;
// received frames go to the session side. Ends with the stream.
template <class Ws>
boost::asio::awaitable<void> soket_plochy_obsluz(Ws& ws, Relacie& relacie, std::string r, bool technik) {
  namespace asio = boost::asio;
  namespace beast = boost::beast;
  auto ex = co_await asio::this_coro::executor;
  auto sp = std::make_shared<FrontaSoketu>();
  ws.auto_fragment(false);
  Ws* wsp = &ws;
  // Everything below runs on the server's one thread.
  auto pisar = [ex, sp, wsp]() {
    if (sp->pise) return;
    sp->pise = true;
    asio::co_spawn(ex, soket_plochy_pis(sp, wsp), asio::detached);
  };
  auto soket = std::make_shared<SoketPlochy>();
  soket->posli = [ex, sp, pisar](RamecPlochy f) {
    asio::post(ex, [sp, pisar, f = std::move(f)]() mutable {
      if (!sp->zije) return;
      sp->fronta.push_back(std::move(f));
      pisar();
    });
  };
  soket->zatvor = [ex, sp, pisar] {
    asio::post(ex, [sp, pisar] {
      if (!sp->zije) return;
      sp->zatvorit = true;
      pisar();
    });
  };
  if (technik) {
    relacie.technik_prisiel(r, soket);
  } else {
    relacie.zariadenie_prislo(r, soket);
  }
  std::optional<int> kod;
  // Kept between messages, so large ones are read in large pieces.
  beast::flat_buffer buf;
  for (;;) {
    buf.consume(buf.size());
    boost::system::error_code ec;
    co_await ws.async_read(buf, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (ec == beast::websocket::error::closed) kod = static_cast<int>(ws.reason().code);
      break;
    }
    RamecPlochy f{ws.got_text(), beast::buffers_to_string(buf.data())};
    if (technik) {
      relacie.posli(r, std::move(f));
    } else {
      relacie.zariadenie_poslalo(r, std::move(f));
    }
  }
  sp->zije = false;
  if (technik) {
    relacie.technik_odisiel(r, soket);
  } else {
    relacie.zariadenie_odislo(r, soket, kod);
  }
  // Let a write under way finish before the stream goes.
  while (sp->pise) {
    asio::steady_timer t(ex, std::chrono::milliseconds(5));
    boost::system::error_code ec;
    co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
}

}  // namespace devserver
