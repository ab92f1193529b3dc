// Name lookups that stall: the waiting task leaves a lookup behind when its
// race ends, other lookups do not queue behind it, and the runtime stops
// while it stalls. The stalling resolver is put in place of the system's;
// whatever is left behind runs on after the runtime is gone.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "jadro/prostredie.hpp"
#include "siet/preklad.hpp"
#include "siet/ws.hpp"

namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A resolver in which "localhost" stalls until released; an address
// literal answers at once.
struct ZaseknutyPreklad {
  std::mutex zamok;
  std::condition_variable cv;
  bool pusti = false;
  int zaseknute = 0;  // lookups stalled now
  int skoncene = 0;   // stalled lookups that have returned

  void uvolni() {
    std::lock_guard g(zamok);
    pusti = true;
    cv.notify_all();
  }
  bool pockaj(const std::function<bool()>& podmienka) {
    std::unique_lock g(zamok);
    return cv.wait_for(g, 30s, podmienka);
  }
};

class Preklad : public ::testing::Test {
 protected:
  void SetUp() override {
    auto z = zasek;
    siet::prekladac_nastav([z](const std::string& meno, const std::string& port) {
      siet::Preklad v;
      if (meno != "localhost") {
        v.adresy.emplace_back(asio::ip::make_address(meno), static_cast<unsigned short>(std::stoi(port)));
        return v;
      }
      std::unique_lock g(z->zamok);
      ++z->zaseknute;
      z->cv.notify_all();
      z->cv.wait(g, [&] { return z->pusti; });
      --z->zaseknute;
      ++z->skoncene;
      z->cv.notify_all();
      v.chyba = asio::error::host_not_found;
      return v;
    });
  }
  void TearDown() override {
    zasek->uvolni();
    siet::prekladac_nastav(nullptr);
  }

  // Runs a task on the runtime; its result, or nothing when it has not
  // ended within a bound far above every limit the tests set.
  template <class T>
  std::optional<T> vysledok(jadro::Prostredie& p, std::function<asio::awaitable<T>()> f) {
    auto slub = std::make_shared<std::promise<T>>();
    auto buduci = slub->get_future();
    jadro::uloha_spusti(p, [f, slub]() -> asio::awaitable<void> { slub->set_value(co_await f()); });
    if (buduci.wait_for(20s) != std::future_status::ready) return std::nullopt;
    return buduci.get();
  }

  std::shared_ptr<ZaseknutyPreklad> zasek = std::make_shared<ZaseknutyPreklad>();
};

TEST_F(Preklad, ZaseknutyPrekladOpustiPretekADalsiNecakaZaNim) {
  jadro::Prostredie p(2, 2);
  // A race against 200 ms: the stalled lookup is left behind.
  const auto pretek = vysledok<std::size_t>(p, []() -> asio::awaitable<std::size_t> {
    auto preklad = siet::preloz("localhost", "80");
    auto limit = jadro::cakaj(200ms);
    const auto v = co_await (std::move(preklad) || std::move(limit));
    co_return v.index();
  });
  ASSERT_TRUE(pretek);
  EXPECT_EQ(*pretek, 1u);
  // Its own limit ends the wait the same way.
  const auto vlastny = vysledok<siet::Preklad>(p, [] { return siet::preloz("localhost", "80", 200ms); });
  ASSERT_TRUE(vlastny);
  EXPECT_EQ(vlastny->chyba, asio::error::timed_out);
  // The WebSocket client's time limit holds although its lookup stalls.
  const auto ws = vysledok<siet::WsSpojenie::Pripojenie>(
      p, [] { return siet::WsSpojenie::pripoj("ws://localhost:1/x", {}, nullptr, 300ms); });
  ASSERT_TRUE(ws);
  EXPECT_TRUE(ws->vyprsalo) << ws->chyba;
  EXPECT_TRUE(zasek->pockaj([&] { return zasek->zaseknute == 3; }));

  // Another lookup is answered while those three still stall.
  const auto dalsi = vysledok<siet::Preklad>(p, [] { return siet::preloz("127.0.0.1", "8080", 10s); });
  ASSERT_TRUE(dalsi);
  EXPECT_FALSE(dalsi->chyba);
  EXPECT_EQ(dalsi->adresy, (std::vector<tcp::endpoint>{{asio::ip::make_address("127.0.0.1"), 8080}}));

  // Released, the lookups left behind end on their own.
  zasek->uvolni();
  EXPECT_TRUE(zasek->pockaj([&] { return zasek->skoncene == 3; }));
}

TEST_F(Preklad, ZastavenieBehuNecakaNaZaseknutyPreklad) {
  auto p = std::make_unique<jadro::Prostredie>(2, 2);
  auto dokoncene = std::make_shared<std::atomic<bool>>(false);
  jadro::uloha_spusti(*p, [dokoncene]() -> asio::awaitable<void> {
    (void)co_await siet::preloz("localhost", "80");
    dokoncene->store(true);
  });
  ASSERT_TRUE(zasek->pockaj([&] { return zasek->zaseknute == 1; }));

  // The runtime stops and goes while the lookup stalls.
  auto koniec = std::async(std::launch::async, [&p] { p.reset(); });
  ASSERT_EQ(koniec.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(dokoncene->load());

  // The lookup ends afterwards and touches nothing of the runtime.
  zasek->uvolni();
  EXPECT_TRUE(zasek->pockaj([&] { return zasek->skoncene == 1; }));
}

}  // namespace
