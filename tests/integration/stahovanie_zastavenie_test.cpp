// A transfer that is still running when the runtime stops is aborted: the
// stop does not wait for a download that trickles in (an update may take
// half an hour), and the server sees the connection go.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "jadro/prostredie.hpp"
#include "pomocka.hpp"
#include "siet/http.hpp"
#include "siet/tls.hpp"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

// A loopback HTTP server that answers one request with a long body and sends
// it one byte every 100 ms, for two minutes at most or until the client goes.
class PomalyServer {
 public:
  PomalyServer() {
    soket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(soket_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(soket_, 1);
    socklen_t d = sizeof a;
    ::getsockname(soket_, reinterpret_cast<sockaddr*>(&a), &d);
    port_ = ntohs(a.sin_port);
    vlakno_ = std::thread([this] { obsluz(); });
  }
  ~PomalyServer() {
    koniec_ = true;
    vlakno_.join();
    ::close(soket_);
  }
  std::string adresa() const { return "http://127.0.0.1:" + std::to_string(port_) + "/balik"; }
  std::size_t poslane() const { return poslane_.load(); }
  bool klient_odisiel() const { return odisiel_.load(); }

 private:
  void obsluz() {
    pollfd p{soket_, POLLIN, 0};
    while (!koniec_ && ::poll(&p, 1, 100) == 0) {
    }
    if (koniec_) return;
    const int k = ::accept4(soket_, nullptr, nullptr, SOCK_CLOEXEC);
    char b[4096];
    (void)::recv(k, b, sizeof b, 0);
    const std::string hlava =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1000000\r\n\r\n";
    (void)::send(k, hlava.data(), hlava.size(), MSG_NOSIGNAL);
    const auto limit = std::chrono::steady_clock::now() + 120s;
    while (!koniec_ && std::chrono::steady_clock::now() < limit) {
      if (::send(k, "x", 1, MSG_NOSIGNAL) != 1) {
        odisiel_ = true;
        break;
      }
      ++poslane_;
      std::this_thread::sleep_for(100ms);
    }
    ::close(k);
  }

  int soket_ = -1;
  std::uint16_t port_ = 0;
  std::thread vlakno_;
  std::atomic<bool> koniec_{false};
  std::atomic<bool> odisiel_{false};
  std::atomic<std::size_t> poslane_{0};
};

class StahovanieZastavenie : public test::DocasnyDomov {};

TEST_F(StahovanieZastavenie, ZastavenieBehuPrerusiPomalyPrenos) {
  PomalyServer server;
  siet::HttpKlient::Nastavenie n;
  n.tls = siet::tls_konfig_zostav();
  n.limit = 10min;
  n.max_telo = 1u << 20;
  const siet::HttpKlient klient(n);

  auto beh = std::make_unique<jadro::Prostredie>(2, 2);
  jadro::uloha_spusti(*beh, [&klient, &beh, &server]() -> asio::awaitable<void> {
    auto poziadavka = siet::HttpPoziadavka::get(server.adresa());
    co_await klient.posli(*beh, std::move(poziadavka));
  });
  const auto zaciatok = std::chrono::steady_clock::now();
  while (server.poslane() < 3 && std::chrono::steady_clock::now() - zaciatok < 60s) std::this_thread::sleep_for(10ms);
  ASSERT_GE(server.poslane(), 3u) << "the body began to arrive";

  // The stop ends the transfer instead of waiting for the rest of the body.
  auto zastavenie = std::async(std::launch::async, [&beh] { beh->zastav(); });
  EXPECT_EQ(zastavenie.wait_for(30s), std::future_status::ready) << "the stop waits for the download";
  zastavenie.wait();
  const auto koniec = std::chrono::steady_clock::now() + 30s;
  while (!server.klient_odisiel() && std::chrono::steady_clock::now() < koniec) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(server.klient_odisiel()) << "the connection was closed";
}

}  // namespace
