// Sending on the WebSocket client against a loopback peer: text and binary
// frames arrive whole and in order while many tasks send at once, the close
// frame can go without a code, and a send to a peer that stops reading ends
// within its limit and takes the connection down.
#include <gtest/gtest.h>

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <cstdio>
#include <thread>

#include "pomocka_sprava.hpp"
#include "siet/ws.hpp"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// One WebSocket peer on 127.0.0.1: records every data frame and the close
// code it receives, or, when `cita` is false, accepts and never reads.
class Protistrana {
 public:
  struct Ramec {
    std::string data;
    bool text = false;
  };

  explicit Protistrana(bool cita) : cita_(cita) {
    akceptor_.open(tcp::v4());
    akceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
    akceptor_.listen();
    asio::co_spawn(io_, obsluz(), asio::detached);
    vlakno_ = std::thread([this] { io_.run(); });
  }
  ~Protistrana() {
    io_.stop();
    vlakno_.join();
  }

  std::string adresa() const { return "ws://127.0.0.1:" + std::to_string(akceptor_.local_endpoint().port()) + "/s"; }
  std::vector<Ramec> ramce() const {
    std::lock_guard g(zamok_);
    return ramce_;
  }
  // -1 until a close frame came.
  int kod_zatvorenia() const { return kod_.load(); }

 private:
  asio::awaitable<void> obsluz() {
    auto s = co_await akceptor_.async_accept(asio::use_awaitable);
    websocket::stream<beast::tcp_stream> ws(std::move(s));
    co_await ws.async_accept(asio::use_awaitable);
    boost::system::error_code ec;
    if (!cita_) {
      asio::steady_timer t(io_, 1h);
      co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      co_return;
    }
    for (;;) {
      beast::flat_buffer buf;
      co_await ws.async_read(buf, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      std::lock_guard g(zamok_);
      ramce_.push_back({beast::buffers_to_string(buf.data()), ws.got_text()});
    }
    if (ec == websocket::error::closed) kod_ = static_cast<int>(ws.reason().code);
  }

  bool cita_;
  asio::io_context io_;
  tcp::acceptor akceptor_{io_};
  std::thread vlakno_;
  mutable std::mutex zamok_;
  std::vector<Ramec> ramce_;
  std::atomic<int> kod_{-1};
};

class WsPosliTest : public test::SpravaTest {
 protected:
  void SetUp() override {
    SpravaTest::SetUp();
    zostav();
  }
  std::shared_ptr<siet::WsSpojenie> pripoj(const Protistrana& p) {
    auto v = spusti<siet::WsSpojenie::Pripojenie>(
        [&]() { return siet::WsSpojenie::pripoj(p.adresa(), {}, siet::tls_konfig_zostav(), 20s); });
    EXPECT_TRUE(v.spojenie) << v.chyba;
    return v.spojenie;
  }
};

TEST_F(WsPosliTest, RamceZMnohychUlohIduCeleAPoPoradi) {
  Protistrana p(true);
  auto ws = pripoj(p);
  ASSERT_TRUE(ws);
  // Several tasks on the runtime's threads send at once, each a run of
  // frames of its own; large binary frames give the writes time to overlap.
  constexpr int uloh = 4, ramcov = 25;
  std::vector<std::string> chyby;
  std::mutex zamok;
  spusti_void([&]() -> asio::awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    auto posielaj = [&](int u) -> asio::awaitable<void> {
      for (int i = 0; i < ramcov; ++i) {
        const bool text = i % 2 == 0;
        std::string data = text ? "u" + std::to_string(u) + ":" + std::to_string(i)
                                : std::string(200'000, static_cast<char>('a' + u)) + std::to_string(i);
        auto ec = co_await ws->posli(std::move(data), text, 20s);
        if (ec) {
          std::lock_guard g(zamok);
          chyby.push_back(ec.message());
        }
      }
    };
    std::vector<std::future<void>> hotove;
    for (int u = 0; u < uloh; ++u) hotove.push_back(asio::co_spawn(ex, posielaj(u), asio::use_future));
    for (auto& h : hotove) {
      while (h.wait_for(0s) != std::future_status::ready) co_await jadro::cakaj(5ms);
      h.get();
    }
    co_await asio::co_spawn(ws->executor(), ws->zatvor(false), asio::use_awaitable);
  });
  EXPECT_TRUE(chyby.empty()) << chyby.front();
  ASSERT_TRUE(devserver::Server::pockaj([&] { return p.kod_zatvorenia() >= 0; }, 20s));
  // The close frame carried no code.
  EXPECT_EQ(p.kod_zatvorenia(), static_cast<int>(websocket::close_code::none));

  const auto r = p.ramce();
  ASSERT_EQ(r.size(), static_cast<std::size_t>(uloh * ramcov));
  std::vector<int> dalsi(uloh, 0);
  for (const auto& f : r) {
    int u = 0, i = 0;
    if (f.text) {
      ASSERT_EQ(std::sscanf(f.data.c_str(), "u%d:%d", &u, &i), 2) << f.data;
    } else {
      u = f.data[0] - 'a';
      ASSERT_GE(u, 0);
      ASSERT_LT(u, uloh);
      ASSERT_EQ(f.data.find_first_not_of(f.data[0]), 200'000u);
      i = std::stoi(f.data.substr(200'000));
    }
    EXPECT_EQ(f.text, i % 2 == 0);
    EXPECT_EQ(i, dalsi[u]) << "task " << u;
    dalsi[u] = i + 1;
  }
}

TEST_F(WsPosliTest, ZaseknutaProtistranaUkonciOdoslanieVLimite) {
  Protistrana p(false);
  auto ws = pripoj(p);
  ASSERT_TRUE(ws);
  std::vector<boost::system::error_code> vysledky(2);
  spusti_void([&]() -> asio::awaitable<void> {
    auto ex = co_await asio::this_coro::executor;
    // The first send fills the socket's buffers and stalls; the second
    // waits its turn behind it. Both end with the first one's limit.
    auto prvy = asio::co_spawn(ex, ws->posli(std::string(64 << 20, 'x'), false, 300ms), asio::use_future);
    co_await jadro::cakaj(20ms);
    auto druhy = asio::co_spawn(ex, ws->posli("za nim", true, 20s), asio::use_future);
    for (auto* f : {&prvy, &druhy}) {
      while (f->wait_for(0s) != std::future_status::ready) co_await jadro::cakaj(5ms);
    }
    vysledky = {prvy.get(), druhy.get()};
  });
  EXPECT_EQ(vysledky[0], asio::error::timed_out);
  EXPECT_TRUE(vysledky[1]);
  // The connection is gone: a later send fails at once instead of waiting.
  const auto neskor = spusti<boost::system::error_code>([&]() { return ws->posli("x", true, 1h); });
  EXPECT_TRUE(neskor);
}

}  // namespace
