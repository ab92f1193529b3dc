#include "sprava/sken.hpp"

#include <chrono>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "jadro/hodiny.hpp"
#include "sprava/zariadenie.hpp"

namespace sprava {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

// True when the address accepts a TCP connection within 400 ms; the
// connection is closed at once, nothing is sent.
asio::awaitable<bool> sonda(asio::ip::address_v4 ciel, std::uint16_t port) {
  auto ex = co_await asio::this_coro::executor;
  asio::ip::tcp::socket soket(ex);
  asio::steady_timer casovac(ex, jadro::hodiny().skutocne(std::chrono::milliseconds(400)));
  boost::system::error_code chyba;
  auto vysledok = co_await (soket.async_connect({ciel, port}, asio::redirect_error(asio::use_awaitable, chyba)) ||
                            casovac.async_wait(asio::use_awaitable));
  co_return vysledok.index() == 0 && !chyba;
}

}  // namespace

asio::awaitable<std::string> tlaciarne_hladaj(std::optional<asio::ip::address_v4> ip, std::uint16_t port) {
  if (!ip) co_return "bez siete";
  const auto oktety = ip->to_bytes();
  auto ex = co_await asio::this_coro::executor;
  // Every probe is started before the first result is taken; each reports
  // its candidate's index, and the hits are listed in candidate order.
  constexpr std::size_t pocet = 254;
  using Kanal = asio::experimental::concurrent_channel<void(boost::system::error_code, std::size_t, bool)>;
  auto kanal = std::make_shared<Kanal>(ex, pocet);
  std::vector<asio::ip::address_v4> kandidati(pocet);
  for (std::size_t i = 0; i < pocet; ++i) {
    kandidati[i] = asio::ip::address_v4({oktety[0], oktety[1], oktety[2], static_cast<unsigned char>(i + 1)});
    asio::co_spawn(ex, sonda(kandidati[i], port), [kanal, i](std::exception_ptr chyba, bool otvorene) {
      // A probe that ended abnormally counts as no connection.
      kanal->try_send(boost::system::error_code{}, i, !chyba && otvorene);
    });
  }
  std::vector<bool> otvorene(pocet, false);
  for (std::size_t n = 0; n < pocet; ++n) {
    const auto [chyba, index, ano] = co_await kanal->async_receive(asio::as_tuple(asio::use_awaitable));
    if (!chyba && index < pocet) otvorene[index] = ano;
  }
  std::string zasahy;
  for (std::size_t i = 0; i < pocet; ++i) {
    if (!otvorene[i]) continue;
    if (!zasahy.empty()) zasahy += ", ";
    zasahy += kandidati[i].to_string();
  }
  const std::string p = std::to_string(port);
  if (!zasahy.empty()) co_return "port " + p + ": " + zasahy;
  co_return "port " + p + ": nič v " + std::to_string(oktety[0]) + "." + std::to_string(oktety[1]) + "." +
      std::to_string(oktety[2]) + ".0/24";
}

asio::awaitable<jadro::Odpoved> sken_tlac(jadro::Aplikacia& app, std::uint16_t port) {
  const auto ip = zariadenie(app).miestna_ip();
  co_return jadro::Odpoved::uspech(co_await tlaciarne_hladaj(ip, port));
}

}  // namespace sprava
