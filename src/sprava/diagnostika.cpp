/*
 * Builds the device's one-line network report. It starts with the local IPv4 address. Then, for
 * the API and kiosk addresses in turn, it adds a DNS lookup, a TCP connect and an HTTPS GET of the
 * host's root made with the matching TLS configuration. Each step has its own time limit, and a
 * failed step is written into the report instead of ending it. diagnostika reads the settings,
 * runs the report, stores it as the last diagnostic and answers with its text.
 */
#include "sprava/diagnostika.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "konfig.hpp"
#include "siet/adresy.hpp"
#include "siet/http.hpp"
#include "siet/preklad.hpp"
#include "sprava/api.hpp"
#include "sprava/prikazy_vzdialene.hpp"
#include "sprava/zariadenie.hpp"

// GCC 12 reports a mismatched operator delete for the frames of the larger
// coroutines below; the frame's allocation and release are Asio's own pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace sprava {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using namespace std::chrono_literals;

namespace {

// How long the system resolver may take for one name of the report.
constexpr auto dns_limit = 10s;

// The timer's error is swallowed, so as the second arm of a || race this ends quietly when
// cancelled.
asio::awaitable<void> koniec_casu(std::chrono::steady_clock::duration d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  boost::system::error_code ec;
  co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

// The name without brackets around an IPv6 literal.
std::string bez_zatvoriek(std::string_view h) {
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') return std::string(h.substr(1, h.size() - 2));
  return std::string(h);
}

// Resolves the name within the limit; the addresses in the resolver's order.
// A name that this process may not reach resolves to nothing, and so does
// one whose lookup fails or outlasts the limit (it is then left behind).
asio::awaitable<std::vector<tcp::endpoint>> preloz(const std::string& meno, std::uint16_t port,
                                                   std::chrono::steady_clock::duration limit) {
  // A forbidden host is refused before any lookup, so it causes no DNS traffic.
  if (meno.empty() || !siet::hostitel_dovoleny(meno)) co_return std::vector<tcp::endpoint>{};
  siet::Preklad p = co_await siet::preloz(meno, std::to_string(port), limit);
  co_return std::move(p.adresy);
}

std::string s_oddelovacmi(const std::vector<std::string>& casti) {
  std::string s;
  for (const auto& c : casti) {
    if (!s.empty()) s += " · ";
    s += c;
  }
  return s;
}

}  // namespace

std::optional<asio::ip::address_v4> ip_miestna_zisti() {
  try {
    asio::io_context io;
    // Connecting a UDP socket sends nothing; it only makes the OS choose the local address for the
    // route to the resolver on port 53, which local_endpoint then reports.
    asio::ip::udp::socket s(io);
    s.open(asio::ip::udp::v4());
    s.bind({asio::ip::address_v4::any(), 0});
    s.connect({asio::ip::make_address_v4(konfig::dns_resolver), 53});
    const auto a = s.local_endpoint().address();
    if (!a.is_v4() || a.to_v4().is_unspecified()) return std::nullopt;
    return a.to_v4();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

asio::awaitable<bool> spojenie_over(std::string hostitel, std::uint16_t port, std::chrono::milliseconds limit) {
  // One deadline covers lookup and connect; with 3000 ms and a lookup taking 1200 ms, the connect
  // gets the remaining 1800 ms.
  const auto koniec = std::chrono::steady_clock::now() + limit;
  const std::string meno = bez_zatvoriek(hostitel);
  const auto adresy = co_await preloz(meno, port, limit);
  if (adresy.empty()) co_return false;
  const auto zostava = koniec - std::chrono::steady_clock::now();
  if (zostava <= std::chrono::steady_clock::duration::zero()) co_return false;
  tcp::socket soket(co_await asio::this_coro::executor);
  boost::system::error_code ec;
  // A connect that loses the race counts as failed even though ec is clear.
  auto r = co_await (asio::async_connect(soket, adresy, asio::redirect_error(asio::use_awaitable, ec)) ||
                     koniec_casu(zostava));
  const bool spojene = r.index() == 0 && !ec;
  soket.close(ec);
  co_return spojene;
}

CielDiagnostiky ciel_diagnostiky(std::string_view adresa) {
  CielDiagnostiky c;
  while (adresa.starts_with("https://")) adresa.remove_prefix(8);
  while (adresa.starts_with("http://")) adresa.remove_prefix(7);
  c.hostitel = std::string(adresa.substr(0, adresa.find('/')));
  // The probes' own host: no user part, no query or fragment, the port apart.
  std::string_view h = c.hostitel;
  h = h.substr(0, h.find_first_of("?#"));
  // Only what follows the last '@' is kept, so "user@[::1]:8443" becomes "[::1]:8443".
  if (const auto zav = h.rfind('@'); zav != std::string_view::npos) h.remove_prefix(zav + 1);
  std::string_view port;
  if (h.starts_with('[')) {
    const auto z = h.find(']');
    if (z != std::string_view::npos) {
      // "[::1]:8443" splits into "[::1]" and port "8443".
      if (h.substr(z + 1).starts_with(':')) port = h.substr(z + 2);
      h = h.substr(0, z + 1);
    }
  } else if (const auto d = h.find(':'); d != std::string_view::npos && h.find(':', d + 1) == std::string_view::npos) {
    port = h.substr(d + 1);
    h = h.substr(0, d);
  }
  if (!port.empty()) {
    // An unreadable port leaves c.port as it was.
    if (const auto p = port_citaj(port)) c.port = *p;
  }
  c.meno = bez_zatvoriek(h);
  c.autorita = std::string(h);
  // Continuing the example: meno "::1" and autorita "[::1]:8443"; with port 443 the authority
  // carries no port.
  if (c.port != 443) c.autorita += ":" + std::to_string(c.port);
  return c;
}

std::string tls_napoveda(std::string_view chyba) {
  std::string m(chyba);
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  const auto ma = [&](std::string_view t) { return m.find(t) != std::string::npos; };
  // Connection failures are matched first, then timeouts, and anything else counts as certificate
  // or proxy trouble; "Connection timed out" gives "timeout".
  if (ma("failed to connect") || ma("couldn't connect") || ma("could not resolve") || ma("connection refused") ||
      ma("mimo tento počítač")) {
    return "spojenie";
  }
  if (ma("timed out") || ma("timeout")) return "timeout";
  return "certifikát/proxy";
}

asio::awaitable<std::string> diagnostika_vykonaj(jadro::Aplikacia& app, std::string api, std::string url,
                                                 std::optional<TlsDiagnostiky> tls) {
  std::vector<std::string> casti;
  const auto ip = zariadenie(app).miestna_ip();
  casti.push_back(ip ? "IP " + ip->to_string() : std::string("bez siete"));
  // With no configurations given, the strict one is used for the API and the wide one for the
  // kiosk.
  if (!tls) tls = TlsDiagnostiky{siet::tls_konfig_zostav(), siet::tls_konfig_siroky_zostav()};

  const std::pair<std::string, std::string> ciele[] = {{"API", api}, {"kiosk", url}};
  for (const auto& [nazov, adresa] : ciele) {
    if (adresa.empty()) continue;
    const CielDiagnostiky c = ciel_diagnostiky(adresa);
    const auto adresy = co_await preloz(c.meno, c.port, dns_limit);
    if (adresy.empty()) {
      // The host is reported as the address gave it, user part and port included.
      casti.push_back(nazov + " DNS ✗ (" + c.hostitel + ")");
      continue;
    }
    casti.push_back(nazov + " DNS " + adresy.front().address().to_string());
    const bool tcp_ok = co_await spojenie_over(c.meno, c.port, 3000ms);
    casti.push_back(nazov + " " + std::to_string(c.port) + " " + (tcp_ok ? "✓" : "✗"));

    // TLS and HTTP: the root of the host, no header of the program's own.
    const auto konfig = nazov == "API" ? tls->api : tls->kiosk;
    // An unusable configuration silently skips the TLS step for that target.
    if (!konfig || !konfig->pouzitelna()) continue;
    // The empty user agent leaves the program's own agent off these probes.
    const siet::HttpKlient klient({.tls = konfig, .limit = 8s, .user_agent = {}, .presmerovania = true});
    auto poziadavka = siet::HttpPoziadavka::get("https://" + c.autorita + "/");
    const auto r = co_await klient.posli(app.prostredie(), std::move(poziadavka));
    if (r) {
      casti.push_back(nazov + " TLS ✓ HTTP " + std::to_string(r.odpoved->stav));
    } else {
      casti.push_back(nazov + " TLS ✗ " + tls_napoveda(r.chyba));
    }
  }
  co_return s_oddelovacmi(casti);
}

asio::awaitable<jadro::Odpoved> diagnostika(jadro::Aplikacia& app) {
  const auto n = app.jadro().nastavenia_ziskaj();
  const std::string api = api_adresa_zisti(n.api_url);
  // Left empty so diagnostika_vykonaj builds the default configurations itself.
  const std::optional<TlsDiagnostiky> tls;
  const std::string text = co_await diagnostika_vykonaj(app, api, n.url, tls);
  app.jadro().posledna_diagnostika_uloz(text);
  co_return jadro::Odpoved::uspech(text);
}

}  // namespace sprava
