/*
 * Implements the WebSocket client on Beast, with one template implementation for plain TCP and one
 * for TLS behind the virtual Impl that WsSpojenie forwards to. pripoj creates a fresh strand and
 * runs the whole connect on it: it checks the address, builds the stream on that strand, then
 * races name lookup, TCP, TLS and the upgrade against one timer. After that every operation runs
 * on the strand. Writes (frames, pings, the close frame) queue through a Brana gate, so only one
 * is on the wire at a time, while reads go straight to the stream.
 */
#include "siet/ws.hpp"

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>

#include <deque>
#include <type_traits>
#include <variant>

#include "jadro/hodiny.hpp"
#include "jadro/vykonaj_na.hpp"
#include "siet/adresy.hpp"
#include "siet/preklad.hpp"

namespace siet {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using Strand = asio::strand<asio::any_io_executor>;
using namespace asio::experimental::awaitable_operators;

// This interface lets WsSpojenie hold either stream kind without being a template; ImplT
// implements it for both.
struct WsSpojenie::Impl {
  virtual ~Impl() = default;
  virtual asio::awaitable<boost::system::error_code> citaj(std::string& data, bool& text) = 0;
  virtual asio::awaitable<boost::system::error_code> ping() = 0;
  virtual asio::awaitable<boost::system::error_code> zatvor(bool s_kodom) = 0;
  virtual asio::awaitable<boost::system::error_code> posli(std::string data, bool text,
                                                         std::chrono::nanoseconds limit) = 0;
  virtual void zrus() = 0;
  virtual void sprava_najviac(std::uint64_t bajtov) = 0;
  virtual void pri_riadiacom(std::function<void(Riadiaci)> f) = 0;
  virtual int kod_zatvorenia() const = 0;
  virtual asio::any_io_executor executor() const = 0;
};

namespace {

// Lets one writer at a time onto the stream (frames, pings, the close
// frame), the others in the order they came. Used on the strand only.
class Brana {
 public:
  explicit Brana(asio::any_io_executor ex) : ex_(std::move(ex)) {}

  // True once it is this caller's turn; false when its wait was cancelled.
  asio::awaitable<bool> vstup() {
    // When the gate is free, the first caller takes it without waiting.
    if (!obsadena_) {
      obsadena_ = true;
      co_return true;
    }
    // Each waiter gets its own timer that never expires, so only a cancel wakes it: either odchod
    // handing over the turn, or a cancellation of the waiting coroutine.
    auto c = std::make_shared<Cakatel>(ex_);
    rad_.push_back(c);
    boost::system::error_code ec;
    co_await c->casovac.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    // na_rade tells the two wake-ups apart; odchod sets it before cancelling, so the gate passes
    // straight to this caller without becoming free in between.
    if (c->na_rade) co_return true;
    // A cancelled waiter removes itself so odchod never hands the turn to a caller that is gone.
    std::erase(rad_, c);
    co_return false;
  }

  void odchod() {
    // The gate becomes free only when nobody waits; otherwise it stays taken and goes to the
    // oldest waiter, which keeps arrival order.
    if (rad_.empty()) {
      obsadena_ = false;
      return;
    }
    auto c = rad_.front();
    rad_.pop_front();
    c->na_rade = true;
    c->casovac.cancel();
  }

 private:
  struct Cakatel {
    explicit Cakatel(const asio::any_io_executor& ex) : casovac(ex, asio::steady_timer::time_point::max()) {}
    asio::steady_timer casovac;
    bool na_rade = false;
  };
  asio::any_io_executor ex_;
  bool obsadena_ = false;
  std::deque<std::shared_ptr<Cakatel>> rad_;
};

template <class Prud>
struct ImplT : WsSpojenie::Impl {
  // This relies on member declaration order: ws is built before ex reads its executor, and ex
  // before brana takes it. kontext keeps the SSL context alive for as long as the stream.
  template <class... A>
  explicit ImplT(std::shared_ptr<asio::ssl::context> ctx, A&&... a)
      : kontext(std::move(ctx)), ws(std::forward<A>(a)...), ex(ws.get_executor()), brana(ex) {}

  // Runs a write of the stream once it is this caller's turn.
  template <class Zapis>
  asio::awaitable<boost::system::error_code> na_rade(Zapis zapis) {
    // A cancelled wait never held the gate, so it must not call odchod.
    if (!co_await brana.vstup()) co_return asio::error::operation_aborted;
    boost::system::error_code ec;
    try {
      ec = co_await zapis();
    } catch (...) {
      // The gate is released on every exit, an exception included, or all later writers would wait
      // forever.
      brana.odchod();
      throw;
    }
    brana.odchod();
    co_return ec;
  }

  asio::awaitable<boost::system::error_code> citaj(std::string& data, bool& text) override {
    boost::system::error_code ec;
    // Reads do not pass the gate, so one read can run alongside the single write the gate allows,
    // which Beast permits.
    co_await ws.async_read(citane, asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) {
      data = beast::buffers_to_string(citane.data());
      text = ws.got_text();
    }
    // The buffer is emptied after a success or a failure alike, so the next message starts clean
    // but keeps the capacity.
    citane.consume(citane.size());
    co_return ec;
  }
  asio::awaitable<boost::system::error_code> ping() override {
    return na_rade([this]() -> asio::awaitable<boost::system::error_code> {
      boost::system::error_code ec;
      co_await ws.async_ping({}, asio::redirect_error(asio::use_awaitable, ec));
      co_return ec;
    });
  }
  asio::awaitable<boost::system::error_code> zatvor(bool s_kodom) override {
    return na_rade([this, s_kodom]() -> asio::awaitable<boost::system::error_code> {
      boost::system::error_code ec;
      // A close_reason without a code sends a close frame with no body.
      const websocket::close_reason dovod = s_kodom ? websocket::close_reason(websocket::close_code::normal)
                                                    : websocket::close_reason();
      co_await ws.async_close(dovod, asio::redirect_error(asio::use_awaitable, ec));
      co_return ec;
    });
  }
  asio::awaitable<boost::system::error_code> posli(std::string data, bool text,
                                                  std::chrono::nanoseconds limit) override {
    // A frame is never cut short by the caller; only the limit ends it,
    // by dropping the connection.
    co_await asio::this_coro::reset_cancellation_state(asio::disable_cancellation());
    // The timer handler may outlive this coroutine, so it shares its flags through shared_ptr
    // instead of touching locals.
    auto hotovo = std::make_shared<bool>(false);
    auto vyprsalo = std::make_shared<bool>(false);
    asio::steady_timer casovac(ex, jadro::hodiny().skutocne(limit));
    // Example with a 5 s limit: if the turn only comes at 6 s, the handler drops the socket at 5
    // s, and the write is skipped with timed_out; a write already running fails instead.
    casovac.async_wait([this, hotovo, vyprsalo](boost::system::error_code ec) {
      // Runs on the strand: once the send is over, the connection may be gone.
      if (ec || *hotovo) return;
      *vyprsalo = true;
      zrus();
    });
    auto ec = co_await na_rade([&]() -> asio::awaitable<boost::system::error_code> {
      boost::system::error_code e;
      if (*vyprsalo) co_return asio::error::timed_out;
      // The frame kind is set inside the turn, so another sender cannot change it between setting
      // and writing.
      ws.text(text);
      co_await ws.async_write(asio::buffer(data), asio::redirect_error(asio::use_awaitable, e));
      co_return e;
    });
    *hotovo = true;
    casovac.cancel();
    // A write that failed because the timer dropped the socket reports timed_out, not the socket's
    // own error.
    if (*vyprsalo) ec = asio::error::timed_out;
    co_return ec;
  }
  void zrus() override {
    boost::system::error_code ec;
    // Errors are gathered into ec and dropped, so calling this on an already closed socket throws
    // nothing.
    beast::get_lowest_layer(ws).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws).socket().close(ec);
  }
  void sprava_najviac(std::uint64_t bajtov) override { ws.read_message_max(bajtov); }
  void pri_riadiacom(std::function<void(WsSpojenie::Riadiaci)> f) override {
    // Beast reports control frames only while a read is running, so f is called from inside citaj.
    ws.control_callback([f = std::move(f)](websocket::frame_type druh, beast::string_view) {
      switch (druh) {
        case websocket::frame_type::ping: f(WsSpojenie::Riadiaci::ping); break;
        case websocket::frame_type::pong: f(WsSpojenie::Riadiaci::pong); break;
        case websocket::frame_type::close: f(WsSpojenie::Riadiaci::zatvorenie); break;
      }
    });
  }
  int kod_zatvorenia() const override { return static_cast<int>(ws.reason().code); }
  asio::any_io_executor executor() const override { return ex; }

  std::shared_ptr<asio::ssl::context> kontext;
  websocket::stream<Prud> ws;
  asio::any_io_executor ex;
  Brana brana;
  // Kept between messages: a large message after another is read in large
  // pieces instead of growing from empty again.
  beast::flat_buffer citane;
};

using Obycajny = ImplT<beast::tcp_stream>;
using Sifrovany = ImplT<beast::ssl_stream<beast::tcp_stream>>;

// The handshake's headers, and each message sent as one frame, masked and
// written in pieces large enough for a whole file chunk.
template <class Ws>
void spojenie_nastav(Ws& ws, const Hlavicky& hlavicky) {
  // The decorator owns a copy of the headers, and it shapes the upgrade request when the handshake
  // sends it.
  ws.set_option(websocket::stream_base::decorator([hlavicky](websocket::request_type& req) {
    // Beast adds its own User-Agent; removing it first means one goes out only if the caller's
    // headers set it.
    req.erase(http::field::user_agent);
    for (const auto& [m, h] : hlavicky) req.set(m, h);
  }));
  // Without auto-fragmenting, each message is a single frame whatever its size.
  ws.auto_fragment(false);
  ws.write_buffer_bytes(512 * 1024);
}

// Everything the opening handshake needs, kept by the caller until it ends.
struct Nadviazanie {
  beast::tcp_stream& tcp;
  std::string host_adresa, port, hostitel, host_hlavicka, ciel;
  const Hlavicky& hlavicky;
  websocket::response_type& odpoved;
};

// Name lookup, TCP, TLS (for a TLS stream) and the WebSocket handshake.
template <class Prud>
asio::awaitable<boost::system::error_code> nadviaz(websocket::stream<Prud>& ws, Nadviazanie& n) {
  boost::system::error_code ec;
  // The lookup is left behind when the handshake's time limit passes first.
  const Preklad preklad = co_await preloz(n.host_adresa, n.port);
  // A failed lookup ends the attempt before any socket is opened.
  if (preklad.chyba) co_return preklad.chyba;
  // The connect tries the resolved addresses in order until one succeeds.
  co_await n.tcp.async_connect(preklad.adresy, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return ec;
  // Every message goes out as soon as it is written: a small one (a pong,
  // an input event, the end of a file) is not held back until the peer
  // acknowledges what went before, which can take its delayed-ACK time.
  boost::system::error_code bez_cakania;
  // A failure to set no-delay leaves the connection usable, so its error is not checked.
  n.tcp.socket().set_option(asio::ip::tcp::no_delay(true), bez_cakania);
  // This is compiled only for the TLS stream, because SNI and the host check must be set on the
  // SSL object before its handshake starts.
  if constexpr (!std::is_same_v<Prud, beast::tcp_stream>) {
    if (!TlsKonfig::spojenie_priprav(ws.next_layer().native_handle(), n.hostitel)) {
      co_return asio::error::invalid_argument;
    }
    co_await ws.next_layer().async_handshake(asio::ssl::stream_base::client,
                                             asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return ec;
  }
  // The options go on before the upgrade, so the decorator shapes the request.
  spojenie_nastav(ws, n.hlavicky);
  // odpoved keeps the server's reply, whose status the caller reads when the upgrade is refused.
  co_await ws.async_handshake(n.odpoved, n.host_hlavicka, n.ciel, asio::redirect_error(asio::use_awaitable, ec));
  co_return ec;
}

asio::awaitable<WsSpojenie::Pripojenie> pripoj_na_strande(std::string adresa, Hlavicky hlavicky, TlsKonfigPtr tls,
                                                         std::chrono::nanoseconds limit, Strand strand) {
  WsSpojenie::Pripojenie v;
  // The checks run before any socket exists, and each failure returns its own flag or message.
  auto u = boost::urls::parse_absolute_uri(adresa);
  if (!u) {
    v.zla_adresa = true;
    v.chyba = u.error().message();
    co_return v;
  }
  const std::string schema(u->scheme());
  const bool sifrovane = u->scheme_id() == boost::urls::scheme::wss;
  if (!sifrovane && u->scheme_id() != boost::urls::scheme::ws) {
    v.chyba = "nepodporovaná schéma adresy: " + schema;
    co_return v;
  }
  if (!u->has_authority() || u->encoded_host().empty()) {
    v.zla_adresa = true;
    v.chyba = "adresa bez hostiteľa";
    co_return v;
  }
  std::string hostitel(u->encoded_host());
  // Plain ws must name a local host; every host, encrypted or not, still has to pass
  // hostitel_dovoleny.
  if (!sifrovane && !miestny_hostitel_je(hostitel)) {
    v.chyba = "nešifrované ws je dovolené len na tento počítač";
    co_return v;
  }
  if (!hostitel_dovoleny(hostitel)) {
    v.chyba = "spojenie mimo tento počítač nie je dovolené";
    co_return v;
  }
  for (const auto& [m, h] : hlavicky) {
    if (m.empty() || !hodnota_hlavicky_platna(h)) {
      v.neplatna_hlavicka = true;
      v.chyba = "neplatná hlavička " + m;
      co_return v;
    }
  }
  // tls is needed only for wss; plain ws ignores it even when it is null.
  if (sifrovane && (!tls || !tls->pouzitelna())) {
    v.chyba = "TLS konfigurácia sa nedá zostaviť";
    co_return v;
  }
  const std::string port = u->has_port() ? std::string(u->port()) : (sifrovane ? "443" : "80");
  std::string ciel(u->encoded_path());
  if (ciel.empty()) ciel = "/";
  if (u->has_query()) ciel += "?" + std::string(u->encoded_query());
  const std::string host_hlavicka = u->has_port() ? hostitel + ":" + port : hostitel;
  std::string host_adresa = hostitel;
  // The brackets are stripped for the resolver only; "[::1]" becomes "::1" while the Host header
  // keeps them.
  if (host_adresa.size() >= 2 && host_adresa.front() == '[') host_adresa = host_adresa.substr(1, host_adresa.size() - 2);

  std::shared_ptr<asio::ssl::context> kontext;
  std::unique_ptr<WsSpojenie::Impl> impl;
  beast::tcp_stream* tcp = nullptr;
  if (sifrovane) {
    // A fresh context per connection, configured only through the TLS policy.
    kontext = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    if (!tls->uplatni(kontext->native_handle())) {
      v.chyba = "TLS konfigurácia sa nedá uplatniť";
      co_return v;
    }
    // The context goes in twice: as a shared owner kept by ImplT, and as the reference the SSL
    // stream is built on, together with the strand.
    auto s = std::make_unique<Sifrovany>(kontext, strand, *kontext);
    tcp = &beast::get_lowest_layer(s->ws);
    impl = std::move(s);
  } else {
    auto s = std::make_unique<Obycajny>(nullptr, strand);
    tcp = &beast::get_lowest_layer(s->ws);
    impl = std::move(s);
  }

  // The whole opening handshake races the time limit.
  websocket::response_type odpoved;
  // n refers to locals of this frame, which outlive the awaited race below.
  Nadviazanie n{*tcp, host_adresa, port, hostitel, host_hlavicka, ciel, hlavicky, odpoved};
  asio::steady_timer casovac(strand);
  casovac.expires_after(jadro::hodiny().skutocne(limit));
  auto nadviazanie = sifrovane ? nadviaz(static_cast<Sifrovany&>(*impl).ws, n)
                               : nadviaz(static_cast<Obycajny&>(*impl).ws, n);
  auto vyprsanie = casovac.async_wait(asio::use_awaitable);
  // The || operator cancels the loser, so a late connect is aborted and an early one stops the
  // timer.
  const auto vysledok = co_await (std::move(nadviazanie) || std::move(vyprsanie));

  if (vysledok.index() == 1) {
    v.vyprsalo = true;
    v.chyba = "časový limit pripájania";
    co_return v;
  }
  const boost::system::error_code ec = std::get<0>(vysledok);
  if (ec) {
    // Only a refused upgrade carries an HTTP status; any other error leaves odmietnute at 0.
    if (ec == websocket::error::upgrade_declined) v.odmietnute = static_cast<int>(odpoved.result_int());
    v.chyba = ec.message();
    co_return v;
  }
  // The closing handshake is bounded like the opening one.
  websocket::stream_base::timeout t{};
  // handshake_timeout now bounds async_close's wait for the peer's answer. No idle timeout and no
  // keep-alive pings means that silence alone never drops the connection.
  t.handshake_timeout = jadro::hodiny().skutocne(limit);
  t.idle_timeout = websocket::stream_base::none();
  t.keep_alive_pings = false;
  if (sifrovane) {
    static_cast<Sifrovany&>(*impl).ws.set_option(t);
  } else {
    static_cast<Obycajny&>(*impl).ws.set_option(t);
  }
  v.spojenie = std::make_shared<WsSpojenie>(std::move(impl));
  co_return v;
}

}  // namespace

WsSpojenie::WsSpojenie(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WsSpojenie::~WsSpojenie() = default;

asio::awaitable<WsSpojenie::Pripojenie> WsSpojenie::pripoj(std::string adresa, Hlavicky hlavicky, TlsKonfigPtr tls,
                                                          std::chrono::nanoseconds limit) {
  auto ex = co_await asio::this_coro::executor;
  // Each connection gets its own strand, so its stream, gate and timers are used by one thread at
  // a time without locks.
  Strand strand = asio::make_strand(ex);
  co_return co_await jadro::vykonaj_na(
      strand, pripoj_na_strande(std::move(adresa), std::move(hlavicky), std::move(tls), limit, strand));
}

asio::any_io_executor WsSpojenie::executor() const { return impl_->executor(); }
asio::awaitable<boost::system::error_code> WsSpojenie::citaj(std::string& data, bool& text) {
  return impl_->citaj(data, text);
}
asio::awaitable<boost::system::error_code> WsSpojenie::ping() { return impl_->ping(); }
asio::awaitable<boost::system::error_code> WsSpojenie::zatvor(bool s_kodom) { return impl_->zatvor(s_kodom); }
asio::awaitable<boost::system::error_code> WsSpojenie::posli(std::string data, bool text,
                                                            std::chrono::nanoseconds limit) {
  // Only posli moves itself onto the strand; the other calls must already be made on it.
  return jadro::vykonaj_na(impl_->executor(), impl_->posli(std::move(data), text, limit));
}
void WsSpojenie::zrus() { impl_->zrus(); }
void WsSpojenie::sprava_najviac(std::uint64_t bajtov) { impl_->sprava_najviac(bajtov); }
void WsSpojenie::pri_riadiacom(std::function<void(Riadiaci)> f) { impl_->pri_riadiacom(std::move(f)); }
int WsSpojenie::kod_zatvorenia() const { return impl_->kod_zatvorenia(); }

bool ws_zatvorene(const boost::system::error_code& ec) { return ec == websocket::error::closed; }

bool ws_koniec_prudu(const boost::system::error_code& ec) {
  // stream_truncated means the TLS peer closed TCP without close_notify, and it counts as the end
  // of the stream, like a plain EOF.
  return ec == asio::error::eof || ec == http::error::end_of_stream || ec == asio::ssl::error::stream_truncated;
}

}  // namespace siet
