/*
 * Runs a loopback HTTP or HTTPS server with Boost.Asio coroutines on one background thread. The
 * accept coroutine starts one coroutine per connection, which reads requests in a loop and records
 * each under the shared lock. It then hands websocket upgrades to the nudge-socket or
 * session-socket handlers and answers everything else through `Impl::vybav`. That dispatcher tries
 * fixed answers, then the support API, the pages and the update service, and only then the pairing
 * routes guarded by the bearer token. The public `Server` methods change that shared state under
 * the same lock from the caller's thread.
 */
#include "server.hpp"

#include "aktualizacie.hpp"
#include "plocha.hpp"
#include "podpora.hpp"
#include "stranky.hpp"

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <deque>
#include <list>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace devserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;

namespace {

// Each character is one generator output modulo 10, so n=6 gives six ASCII digits. The generator
// and its mutex are function statics shared by every caller, and the lock serialises their use
// across threads.
std::string nahodne_cislice(std::size_t n) {
  static std::mt19937_64 g(std::random_device{}());
  static std::mutex m;
  std::lock_guard l(m);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + g() % 10);
  return s;
}

// Builds the HTTP `Date` value for the current second in UTC, using the POSIX `gmtime_r` into a
// local `tm`.
std::string http_datum() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

// Casts to unsigned char first because passing a negative char, such as a UTF-8 byte, to `tolower`
// is undefined. Header names are stored through this so that lookups like "authorization" match
// any spelling.
std::string male(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One open nudge socket: nudges are queued and written one at a time.
struct Soket {
  // Set by `signal` for a socket in mode `podnet`. It may be called from any thread because it
  // only posts the text onto the connection's executor.
  std::function<void(std::string)> posli;
};

// A nudge socket path: how new sockets are treated, the open ones, counts.
// Guarded by the server's lock (the counts are atomic).
struct SignalKanal {
  // Read once per upgrade attempt under the lock, so a change reaches only sockets opened
  // afterwards.
  SignalRezim rezim = SignalRezim::podnet;
  // Used only in mode `odmietni`, and only for a request that passed authorisation; others always
  // get 401.
  int rezim_stav = 401;
  int rezim_kod = 1000;
  // Only sockets in mode `podnet` are added, and each is removed when its read loop ends.
  // `podnety_posli` reaches these.
  std::list<std::shared_ptr<Soket>> sokety;
  // Atomic so the `Server` getters can read them without the lock while the io thread updates
  // them.
  std::atomic<int> pokusy{0}, pripojenia{0}, otvorene{0}, zatvorenia{0};
};

}  // namespace

// All state shared between the io thread and callers. Everything above `io` is guarded by `zamok`,
// except the atomic counters and the parts that lock themselves.
struct Server::Impl {
  mutable std::mutex zamok;
  // The pairing code a claim must send. It is random per server unless `kod_nastav` replaces it.
  std::string kod = nahodne_cislice(6);
  std::string token = "tok-" + nahodne_cislice(24);
  std::int64_t id = 7;
  std::string nazov = "Skúšobné zariadenie";
  json priradenie = json::object();
  // Added to every "/api/pair/me" answer until "prikaz-hotovo" reports exactly this text.
  std::string prikaz;
  bool odpojene = false;
  // Keyed by the path without its query. A match here wins over every other route, including the
  // support API.
  std::map<std::string, Odpoved> pevne;
  // Grows for the server's lifetime; every request read is appended, upgrades included.
  std::vector<Ziadost> ziadosti;
  std::function<void(const Ziadost&)> pozorovatel;
  SignalKanal signal_sprava;   // "/api/pair/signal"
  SignalKanal signal_podpora;  // "/api/pair/podpora/signal"
  PodporaApi podpora;
  KioskStranky stranky;
  Relacie plocha;
  AktualizacieApi aktualizacie;

  // Last, so that the runtime (and the connections it still holds) goes
  // before the state those connections reach.
  asio::io_context io;
  tcp::acceptor acceptor{io};
  // Empty means plain TCP; set by the constructor from `TlsNastavenie`.
  std::optional<asio::ssl::context> tls;
  std::thread vlakno;

  // Holds `zamok` for the whole dispatch, so the support, page and update handlers also run under
  // the server lock. Routes match on the path with the query cut off.
  Odpoved vybav(const Ziadost& z) {
    std::lock_guard g(zamok);
    const std::string cesta = z.cesta.substr(0, z.cesta.find('?'));
    if (auto it = pevne.find(cesta); it != pevne.end()) return it->second;
    if (auto o = podpora.vybav(z)) return *o;
    if (auto o = stranky.vybav(z)) return *o;
    if (auto o = aktualizacie.vybav(z)) return *o;
    if (cesta == "/technik" && z.metoda == "GET") {
      Odpoved o;
      o.typ = "text/html; charset=utf-8";
      o.hlavicky.emplace_back("Cache-Control", "no-store");
      o.telo = technik_stranka();
      return o;
    }
    auto odpoved = [](int stav, json telo) {
      Odpoved o;
      o.stav = stav;
      o.telo = telo.dump();
      return o;
    };
    auto auth = z.hlavicky.find("authorization");
    // Exact comparison: the header value must be "Bearer " followed by the current token.
    const bool overeny = auth != z.hlavicky.end() && auth->second == "Bearer " + token;
    if (cesta == "/api/pair/claim" && z.metoda == "POST") {
      // Parsed without exceptions; a malformed body yields a discarded value, fails `is_object`,
      // and gets 404.
      const json telo = json::parse(z.telo, nullptr, false);
      if (telo.is_object() && telo.value("code", std::string()) == kod) {
        // A successful claim clears the removed state, so a device can pair again after `odpoj`.
        odpojene = false;
        return odpoved(200, {{"token", token}, {"device", {{"id", id}, {"name", nazov}, {"purpose", "kiosk"}}}});
      }
      return odpoved(404, {{"statusMessage", "Kód neplatí alebo už bol použitý"}});
    }
    // Support paths were already answered by `podpora.vybav` above, so only the remaining
    // "/api/pair/" routes need the bearer token.
    if (cesta.starts_with("/api/pair/")) {
      // Only "/me" reports the removal; other paths with the right token keep answering while
      // `odpojene` is set.
      if (odpojene && cesta == "/api/pair/me") return odpoved(401, {{"error", "ZARIADENIE_ODPOJENE"}});
      if (!overeny) return odpoved(401, {{"statusMessage", "Neplatný token"}});
    }
    if (cesta == "/api/pair/me" && z.metoda == "GET") {
      // Works on a copy so the stored assignment is not altered; `id` and `name` are filled only
      // when the assignment lacks them, so it can override both.
      json p = priradenie;
      if (!p.contains("id")) p["id"] = id;
      if (!p.contains("name")) p["name"] = nazov;
      if (!prikaz.empty()) p["prikaz"] = prikaz;
      return odpoved(200, p);
    }
    if (cesta == "/api/pair/prikaz-hotovo" && z.metoda == "POST") {
      const json telo = json::parse(z.telo, nullptr, false);
      // A report for an older command leaves a newer waiting command in place, because only an
      // equal text clears it.
      if (telo.is_object() && telo.value("prikaz", std::string()) == prikaz) prikaz.clear();
      return odpoved(200, {{"ok", true}});
    }
    // Uploads are only acknowledged; their bodies are kept through the recording in `relacia`.
    if ((cesta == "/api/pair/snimka" || cesta == "/api/pair/telemetria") && z.metoda == "POST") {
      return odpoved(200, {{"ok", true}});
    }
    return odpoved(404, {{"statusMessage", "Nenájdené"}});
  }

  // Reads the client's frames off the stream itself, so that nothing is
  // answered, and counts the close frames among them.
  template <class Prud>
  static asio::awaitable<void> hluchy_citaj(Prud& prud, SignalKanal& k) {
    // Holds partial frames across reads until a whole frame's bytes are present. Example: second
    // byte 0xFE means mask bit set and length code 126, so two length bytes follow. The header is
    // then 2 + 2 + 4 = 8 bytes before the payload. Reading below the websocket layer keeps Beast
    // from sending pongs or a close reply.
    std::string prijate;
    char blok[512];
    for (;;) {
      boost::system::error_code ec;
      const std::size_t n =
          co_await prud.async_read_some(asio::buffer(blok), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      prijate.append(blok, n);
      for (;;) {
        auto bajt = [&](std::size_t i) { return static_cast<unsigned char>(prijate[i]); };
        if (prijate.size() < 2) break;
        std::size_t hlava = 2;
        std::uint64_t dlzka = bajt(1) & 0x7f;
        if (dlzka == 126 || dlzka == 127) {
          const std::size_t pocet = dlzka == 126 ? 2 : 8;
          if (prijate.size() < 2 + pocet) break;
          dlzka = 0;
          for (std::size_t i = 0; i < pocet; ++i) dlzka = (dlzka << 8) | bajt(2 + i);
          hlava += pocet;
        }
        if (bajt(1) & 0x80) hlava += 4;  // the client's mask
        if (prijate.size() < hlava + dlzka) break;
        // Opcode 0x8 is a close frame; only these are counted.
        if ((bajt(0) & 0x0f) == 0x8) ++k.zatvorenia;
        prijate.erase(0, hlava + dlzka);
      }
    }
  }

  // Handles an upgrade on either nudge path. It counts the attempt and takes a snapshot of the
  // channel's mode under the lock, then acts on that mode. The support secret is checked through
  // `podpora.overeny` before `zamok` is taken. The device path needs the bearer token and a device
  // that is not removed.
  template <class Prud>
  asio::awaitable<void> signal(Prud prud, http::request<http::string_body> req, const Ziadost& z, SignalKanal& k) {
    ++k.pokusy;
    SignalRezim r;
    int stav, kod_zatvorenia;
    bool overeny;
    const bool podporny = &k == &signal_podpora;
    const bool podpora_overena = podporny && podpora.overeny(z);
    {
      std::lock_guard g(zamok);
      r = k.rezim;
      stav = k.rezim_stav;
      kod_zatvorenia = k.rezim_kod;
      auto auth = z.hlavicky.find("authorization");
      overeny = podporny ? podpora_overena
                         : auth != z.hlavicky.end() && auth->second == "Bearer " + token && !odpojene;
    }
    if (r == SignalRezim::zasekni) {
      // Hold the connection and never answer.
      char b;
      boost::system::error_code ec;
      // Reads one raw byte beneath any TLS layer. The coroutine ends only when the client sends
      // something or the connection fails, and no response is ever written.
      co_await beast::get_lowest_layer(prud).socket().async_read_some(asio::buffer(&b, 1),
                                                                       asio::redirect_error(asio::use_awaitable, ec));
      co_return;
    }
    if (r == SignalRezim::odmietni || !overeny) {
      // A request that fails authorisation gets 401 in every mode. Only an authorised one receives
      // the status configured for `odmietni`.
      http::response<http::string_body> res{static_cast<http::status>(overeny ? stav : 401), req.version()};
      res.set(http::field::content_type, "application/json");
      res.body() = R"({"statusMessage":"odmietnuté"})";
      res.prepare_payload();
      res.keep_alive(false);
      boost::system::error_code ec;
      co_await http::async_write(prud, res, asio::redirect_error(asio::use_awaitable, ec));
      co_return;
    }
    websocket::stream<Prud> ws(std::move(prud));
    boost::system::error_code ec;
    co_await ws.async_accept(req, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    // `Odpocet` decrements `otvorene` when the coroutine frame ends by any path, including the
    // mode branches below.
    ++k.pripojenia;
    ++k.otvorene;
    struct Odpocet {
      std::atomic<int>& n;
      ~Odpocet() { --n; }
    } odpocet{k.otvorene};
    if (r == SignalRezim::ticho) {
      // Nothing is read for an hour, so Beast never sees the client's pings and sends no pongs.
      asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::hours(1));
      co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      co_return;
    }
    if (r == SignalRezim::hluchy) {
      co_await hluchy_citaj(ws.next_layer(), k);
      co_return;
    }
    if (r == SignalRezim::zatvor) {
      // The configured integer is sent as the close code, 1000 unless set.
      co_await ws.async_close(static_cast<websocket::close_code>(kod_zatvorenia),
                              asio::redirect_error(asio::use_awaitable, ec));
      co_return;
    }
    // Nudges: a queue written by one writer at a time (all on the io thread).
    auto soket = std::make_shared<Soket>();
    auto fronta = std::make_shared<std::deque<std::string>>();
    auto pise = std::make_shared<bool>(false);
    auto ex = co_await asio::this_coro::executor;
    auto* wsp = &ws;
    auto zije = std::make_shared<bool>(true);
    soket->posli = [ex, fronta, pise, wsp, zije](std::string text) {
      asio::post(ex, [=] {
        if (!*zije) return;
        fronta->push_back(text);
        if (*pise) return;
        *pise = true;
        asio::co_spawn(
            ex,
            [=]() -> asio::awaitable<void> {
              while (*zije && !fronta->empty()) {
                const std::string t = fronta->front();
                fronta->pop_front();
                wsp->text(true);
                boost::system::error_code e;
                co_await wsp->async_write(asio::buffer(t), asio::redirect_error(asio::use_awaitable, e));
                if (e) break;
              }
              *pise = false;
            },
            asio::detached);
      });
    };
    {
      std::lock_guard g(zamok);
      // Registered under the lock so `podnety_posli` can reach it from another thread.
      k.sokety.push_back(soket);
    }
    beast::flat_buffer buf;
    for (;;) {
      // Keeps reading so Beast answers pings and the client's close. Received data is discarded.
      co_await ws.async_read(buf, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      buf.consume(buf.size());
    }
    *zije = false;
    {
      std::lock_guard g(zamok);
      // After this, `podnety_posli` no longer sees the socket. Texts posted earlier are dropped by
      // the `zije` check.
      k.sokety.remove(soket);
    }
    // Let a write that is under way finish before the stream goes.
    while (*pise) {
      // Polls every 5 ms because the writer coroutine holds `wsp`, a pointer into this frame,
      // until it clears `pise`.
      asio::steady_timer t(ex, std::chrono::milliseconds(5));
      co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
  }

  // The three session-socket paths, compared without the query.
  static bool plocha_cesta(const std::string& ciel) {
    const std::string c = ciel.substr(0, ciel.find('?'));
    return c == "/api/pair/plocha" || c == "/api/pair/podpora/plocha" || c == "/technik/plocha";
  }

  // A session socket: the device's with its token or support secret, or a
  // technician's (loopback only, like everything here).
  template <class Prud>
  asio::awaitable<void> plocha_soket(Prud prud, http::request<http::string_body> req, const Ziadost& z) {
    // Every path needs a non-empty "r" query value. The device path also needs the bearer token
    // and an unremoved device, and the support path needs the support secret. "/technik/plocha"
    // needs nothing more, and the last argument marks the technician side.
    const std::string cesta = z.cesta.substr(0, z.cesta.find('?'));
    const std::string r = parameter_dotazu(z.cesta, "r");
    bool overeny = !r.empty();
    if (cesta == "/api/pair/plocha") {
      std::lock_guard g(zamok);
      auto auth = z.hlavicky.find("authorization");
      overeny = overeny && auth != z.hlavicky.end() && auth->second == "Bearer " + token && !odpojene;
    } else if (cesta == "/api/pair/podpora/plocha") {
      overeny = overeny && podpora.overeny(z);
    }
    boost::system::error_code ec;
    if (!overeny) {
      http::response<http::string_body> res{http::status::unauthorized, req.version()};
      res.set(http::field::content_type, "application/json");
      res.body() = R"({"statusMessage":"Neplatný token"})";
      res.prepare_payload();
      res.keep_alive(false);
      co_await http::async_write(prud, res, asio::redirect_error(asio::use_awaitable, ec));
      co_return;
    }
    websocket::stream<Prud> ws(std::move(prud));
    co_await ws.async_accept(req, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    co_await soket_plochy_obsluz(ws, plocha, r, cesta == "/technik/plocha");
  }

  // Serves one connection: requests are read in a loop until an error, an upgrade, a raw or staged
  // answer, or a request without keep-alive ends it. `buf` persists across iterations so bytes
  // read past one request start the next.
  template <class Prud>
  asio::awaitable<void> relacia(Prud prud, std::string sni) {
    beast::flat_buffer buf;
    for (;;) {
      http::request<http::string_body> req;
      boost::system::error_code ec;
      co_await http::async_read(prud, buf, req, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      Ziadost z;
      z.metoda = std::string(req.method_string());
      z.cesta = std::string(req.target());
      // Map assignment keeps only the last value of a repeated header.
      for (const auto& f : req) z.hlavicky[male(std::string(f.name_string()))] = std::string(f.value());
      z.telo = req.body();
      z.sni = sni;
      z.kedy = std::chrono::steady_clock::now();
      std::function<void(const Ziadost&)> hlasenie;
      {
        std::lock_guard g(zamok);
        ziadosti.push_back(z);
        const std::string cesta = z.cesta.substr(0, z.cesta.find('?'));
        if (z.metoda == "POST" && (cesta == "/api/pair/prikaz-hotovo" || cesta == "/api/pair/telemetria" ||
                                   cesta == "/api/pair/snimka")) {
          // The observer is copied under the lock and called after it is released. It can
          // therefore call `Server` methods that lock, and it runs after the request was recorded.
          hlasenie = pozorovatel;
        }
      }
      if (hlasenie) hlasenie(z);
      // The device nudge path is matched with its query included, so only an upgrade to exactly
      // "/api/pair/signal" reaches it. The support path is compared without the query so it can
      // carry "?id=".
      if (websocket::is_upgrade(req) && z.cesta == "/api/pair/signal") {
        co_await signal(std::move(prud), std::move(req), z, signal_sprava);
        co_return;
      }
      if (websocket::is_upgrade(req) && z.cesta.substr(0, z.cesta.find('?')) == "/api/pair/podpora/signal") {
        co_await signal(std::move(prud), std::move(req), z, signal_podpora);
        co_return;
      }
      if (websocket::is_upgrade(req) && plocha_cesta(z.cesta)) {
        co_await plocha_soket(std::move(prud), std::move(req), z);
        co_return;
      }
      const Odpoved o = vybav(z);
      // Returning ends the connection once the staged parts are written and their pauses have
      // passed.
      if (!o.casti.empty()) {
        for (const auto& [text, pauza] : o.casti) {
          co_await asio::async_write(prud, asio::buffer(text), asio::redirect_error(asio::use_awaitable, ec));
          if (ec) co_return;
          // Without a release the pause is one wait; with one, it is looked
          // at every 20 ms.
          const auto koniec = std::chrono::steady_clock::now() + pauza;
          asio::steady_timer t(co_await asio::this_coro::executor);
          do {
            const auto krok = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            // With a release check and a 100 ms pause, the timer fires at most every 20 ms and the
            // loop stops early once `uvolnene()` returns true. Without one it waits the full 100
            // ms once.
            t.expires_at(o.uvolnene ? std::min(koniec, krok) : koniec);
            co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
          } while (o.uvolnene && !o.uvolnene() && std::chrono::steady_clock::now() < koniec);
        }
        co_return;
      }
      if (!o.surova.empty()) {
        co_await asio::async_write(prud, asio::buffer(o.surova), asio::redirect_error(asio::use_awaitable, ec));
        co_return;
      }
      http::response<http::string_body> res{static_cast<http::status>(o.stav), req.version()};
      bool datum = false;
      // `insert` keeps repeated names; a "Date" among them suppresses the server's own.
      for (const auto& [m, h] : o.hlavicky) {
        res.insert(m, h);
        if (male(m) == "date") datum = true;
      }
      if (!datum) res.set(http::field::date, http_datum());
      res.set(http::field::server, "dorventis-dev-server");
      if (!o.typ.empty()) res.set(http::field::content_type, o.typ);
      res.body() = o.telo;
      res.prepare_payload();
      // Mirrors the request; the loop continues to the next request only when it asked for
      // keep-alive.
      res.keep_alive(req.keep_alive());
      co_await http::async_write(prud, res, asio::redirect_error(asio::use_awaitable, ec));
      if (ec || !req.keep_alive()) co_return;
    }
  }

  asio::awaitable<void> prijimaj() {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket s = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        // Closing the acceptor aborts the pending accept and ends the loop. Other accept errors
        // are skipped so one failed connection does not stop accepting.
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
        continue;
      }
      // Session and socket messages go out at once, not held back for
      // an acknowledgement of what went before.
      s.set_option(tcp::no_delay(true), ec);
      // The handshake runs in the connection's own coroutine so a slow client does not delay
      // accepting others. The SNI name, read after the handshake, becomes `Ziadost::sni`.
      if (tls) {
        asio::co_spawn(
            io,
            [this, s = std::move(s)]() mutable -> asio::awaitable<void> {
              beast::ssl_stream<beast::tcp_stream> prud(beast::tcp_stream(std::move(s)), *tls);
              boost::system::error_code e;
              co_await prud.async_handshake(asio::ssl::stream_base::server,
                                            asio::redirect_error(asio::use_awaitable, e));
              if (e) co_return;
              const char* meno = SSL_get_servername(prud.native_handle(), TLSEXT_NAMETYPE_host_name);
              co_await relacia(std::move(prud), meno ? meno : "");
            },
            asio::detached);
      } else {
        asio::co_spawn(io, relacia(beast::tcp_stream(std::move(s)), ""), asio::detached);
      }
    }
  }
};

Server::Server(std::optional<TlsNastavenie> tls, unsigned short port) : impl_(std::make_unique<Impl>()) {
  if (tls) {
    impl_->tls.emplace(asio::ssl::context::tls_server);
    auto& c = *impl_->tls;
    c.use_certificate_chain(asio::buffer(tls->cert_pem));
    c.use_private_key(asio::buffer(tls->kluc_pem), asio::ssl::context::pem);
    // Zero leaves the library's highest version in place; otherwise it caps the version offered.
    if (tls->max_verzia) SSL_CTX_set_max_proto_version(c.native_handle(), tls->max_verzia);
  }
  const tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  asio::co_spawn(impl_->io, impl_->prijimaj(), asio::detached);
  impl_->vlakno = std::thread([this] { impl_->io.run(); });
}

Server::~Server() {
  // The acceptor is closed from within the io thread rather than from the caller's thread.
  asio::post(impl_->io, [this] {
    boost::system::error_code ec;
    impl_->acceptor.close(ec);
  });
  impl_->io.stop();
  // Only after this join do the members go, the runtime first as the declaration order in `Impl`
  // arranges.
  impl_->vlakno.join();
}

// Reads the bound endpoint, so it gives the real port even when 0 was requested.
unsigned short Server::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string Server::adresa() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

std::string Server::kod() const {
  std::lock_guard g(impl_->zamok);
  return impl_->kod;
}
// From now on a claim must send the new code; the old one gets 404.
void Server::kod_nastav(std::string kod) {
  std::lock_guard g(impl_->zamok);
  impl_->kod = std::move(kod);
}
std::string Server::token() const {
  std::lock_guard g(impl_->zamok);
  return impl_->token;
}
void Server::zariadenie_nastav(std::int64_t id, std::string nazov) {
  std::lock_guard g(impl_->zamok);
  impl_->id = id;
  impl_->nazov = std::move(nazov);
}
void Server::priradenie_nastav(json priradenie) {
  std::lock_guard g(impl_->zamok);
  impl_->priradenie = std::move(priradenie);
}
void Server::prikaz_nastav(std::string prikaz) {
  std::lock_guard g(impl_->zamok);
  impl_->prikaz = std::move(prikaz);
}
void Server::odpoj(bool odpojene) {
  std::lock_guard g(impl_->zamok);
  impl_->odpojene = odpojene;
}
void Server::odpoved_nastav(const std::string& cesta, Odpoved o) {
  std::lock_guard g(impl_->zamok);
  impl_->pevne[cesta] = std::move(o);
}
void Server::odpoved_zrus(const std::string& cesta) {
  std::lock_guard g(impl_->zamok);
  impl_->pevne.erase(cesta);
}
void Server::hlasenia_sleduj(std::function<void(const Ziadost&)> pozorovatel) {
  std::lock_guard g(impl_->zamok);
  impl_->pozorovatel = std::move(pozorovatel);
}
// Returns copies. The filter cuts the query from each recorded target, so `cesta` must be given
// without a query.
std::vector<Ziadost> Server::ziadosti(const std::string& cesta) const {
  std::lock_guard g(impl_->zamok);
  if (cesta.empty()) return impl_->ziadosti;
  std::vector<Ziadost> v;
  for (const auto& z : impl_->ziadosti) {
    if (z.cesta.substr(0, z.cesta.find('?')) == cesta) v.push_back(z);
  }
  return v;
}
std::size_t Server::pocet(const std::string& cesta) const { return ziadosti(cesta).size(); }

namespace {
// Affects only upgrades that arrive later; sockets already open keep the mode they started with.
void rezim_nastav(std::mutex& zamok, SignalKanal& k, SignalRezim rezim, int stav, int kod_zatvorenia) {
  std::lock_guard g(zamok);
  k.rezim = rezim;
  k.rezim_stav = stav;
  k.rezim_kod = kod_zatvorenia;
}
// Copies the list under the lock and calls `posli` outside it. A socket that closes in between
// still receives the call, and its posted task drops the text.
void podnety_posli(std::mutex& zamok, SignalKanal& k, const std::string& text) {
  std::list<std::shared_ptr<Soket>> sokety;
  {
    std::lock_guard g(zamok);
    sokety = k.sokety;
  }
  for (auto& s : sokety) s->posli(text);
}
}  // namespace

void Server::signal_rezim(SignalRezim rezim, int stav, int kod_zatvorenia) {
  rezim_nastav(impl_->zamok, impl_->signal_sprava, rezim, stav, kod_zatvorenia);
}
void Server::podnet_posli(const std::string& text) { podnety_posli(impl_->zamok, impl_->signal_sprava, text); }
int Server::signal_pokusy() const { return impl_->signal_sprava.pokusy.load(); }
int Server::signal_pripojenia() const { return impl_->signal_sprava.pripojenia.load(); }
int Server::signal_otvorene() const { return impl_->signal_sprava.otvorene.load(); }
int Server::signal_zatvorenia() const { return impl_->signal_sprava.zatvorenia.load(); }

Relacie& Server::plocha() { return impl_->plocha; }
PodporaApi& Server::podpora() { return impl_->podpora; }
KioskStranky& Server::stranky() { return impl_->stranky; }
AktualizacieApi& Server::aktualizacie() { return impl_->aktualizacie; }
std::string Server::adresa_stranok() const { return "http://localhost:" + std::to_string(port()); }
void Server::podpora_signal_rezim(SignalRezim rezim, int stav, int kod_zatvorenia) {
  rezim_nastav(impl_->zamok, impl_->signal_podpora, rezim, stav, kod_zatvorenia);
}
void Server::podpora_podnet_posli(const std::string& text) {
  podnety_posli(impl_->zamok, impl_->signal_podpora, text);
}
int Server::podpora_signal_pokusy() const { return impl_->signal_podpora.pokusy.load(); }
int Server::podpora_signal_pripojenia() const { return impl_->signal_podpora.pripojenia.load(); }
int Server::podpora_signal_otvorene() const { return impl_->signal_podpora.otvorene.load(); }
int Server::podpora_signal_zatvorenia() const { return impl_->signal_podpora.zatvorenia.load(); }

// Checks every 10 ms and once more after the limit, so a condition that turns true at the end
// still returns true; a zero limit means a single check.
bool Server::pockaj(const std::function<bool()>& podmienka, std::chrono::milliseconds limit) {
  const auto koniec = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < koniec) {
    if (podmienka()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return podmienka();
}

}  // namespace devserver
