// The printer scan over the loopback network 127.0.0.0/24.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <future>

#include "jadro/prostredie.hpp"
#include "sprava/sken.hpp"

namespace {

namespace asio = boost::asio;
using asio::ip::address_v4;
using asio::ip::tcp;

// Runs the scan as a coroutine and hands its sentence back through a promise; a scan with no
// answer within 60 s becomes "bez odpovede".
std::string hladaj(std::optional<address_v4> ip, std::uint16_t port) {
  jadro::Prostredie p(2);
  std::promise<std::string> vysledok;
  jadro::uloha_spusti(p, [&]() -> asio::awaitable<void> { vysledok.set_value(co_await sprava::tlaciarne_hladaj(ip, port)); });
  auto f = vysledok.get_future();
  if (f.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return "bez odpovede";
  return f.get();
}

// Hits are listed by address, .7 before .50, whatever order the listeners were opened in. With
// nothing listening, the answer names the empty range; with no own address, it is "bez siete".
TEST(Sken, ZasahyVPoradiAdries) {
  asio::io_context io;
  // Two listeners on the same free port: .50 first, then .7.
  tcp::acceptor prvy(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.50"), 0));
  // Port 0 lets the system pick a free port. The second listener reuses that port on another
  // loopback address, and its bind error is checked rather than thrown.
  const auto port = prvy.local_endpoint().port();
  tcp::acceptor druhy(io);
  boost::system::error_code chyba;
  druhy.open(tcp::v4());
  druhy.bind(tcp::endpoint(asio::ip::make_address_v4("127.0.0.7"), port), chyba);
  ASSERT_FALSE(chyba) << chyba.message();
  druhy.listen();
  EXPECT_EQ(hladaj(asio::ip::make_address_v4("127.0.0.3"), port), "port " + std::to_string(port) + ": 127.0.0.7, 127.0.0.50");
  prvy.close();
  druhy.close();
  EXPECT_EQ(hladaj(asio::ip::make_address_v4("127.0.0.3"), port), "port " + std::to_string(port) + ": nič v 127.0.0.0/24");
  EXPECT_EQ(hladaj(std::nullopt, 9100), "bez siete");
}

}  // namespace
