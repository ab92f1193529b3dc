#include "jadro/prostredie.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "pomocka.hpp"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

class ProstredieTest : public test::DocasnyDomov {};

TEST_F(ProstredieTest, PanikaUlohyJeVDennikuABehIdeDalej) {
  jadro::Prostredie p(2);
  jadro::uloha_spusti(p, []() -> asio::awaitable<void> {
    jadro::panika("niečo sa pokazilo");
    co_return;
  });
  jadro::uloha_spusti(p, []() -> asio::awaitable<void> {
    throw std::runtime_error("cudzia výnimka");
    co_return;
  });
  std::promise<int> dalsia;
  jadro::uloha_spusti(p, [&]() -> asio::awaitable<void> {
    dalsia.set_value(co_await jadro::blokujuco(p, [] { return 42; }));
  });
  ASSERT_EQ(dalsia.get_future().wait_for(10s), std::future_status::ready);
  // The two panics are journalled by their own tasks, in any order.
  std::string dennik;
  for (int i = 0; i < 500; ++i) {
    dennik = test::citaj(data / "dennik.log");
    if (dennik.find("niečo sa pokazilo") != std::string::npos && dennik.find("cudzia výnimka") != std::string::npos) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(dennik.find(" ⛔ PANIC: panicked at "), std::string::npos);
  EXPECT_NE(dennik.find("prostredie_test.cpp:"), std::string::npos);
  EXPECT_NE(dennik.find(":\nniečo sa pokazilo\n"), std::string::npos);
  EXPECT_NE(dennik.find(":\ncudzia výnimka\n"), std::string::npos);
}

// Stopping the runtime releases a connection's task suspended on the
// connection context and the task that awaits it, with what both hold.
TEST(Prostredie, ZastavenieUvolniUlohuSpojeniaAjJejCakatela) {
  auto drzane = std::make_shared<int>(0);
  const std::weak_ptr<int> sledovane = drzane;
  std::promise<void> caka;
  jadro::Prostredie p(2);
  jadro::uloha_spusti(p, [&p, &caka, drzane]() -> asio::awaitable<void> {
    // The held value lives in the frame as its first parameter.
    auto spojenie = [](std::shared_ptr<int>, std::promise<void>& c) -> asio::awaitable<void> {
      asio::steady_timer t(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
      c.set_value();
      co_await t.async_wait(asio::use_awaitable);
    };
    co_await asio::co_spawn(p.spojenia(), spojenie(drzane, caka), asio::use_awaitable);
  });
  drzane.reset();
  ASSERT_EQ(caka.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(sledovane.expired());
  p.zastav();
  EXPECT_TRUE(sledovane.expired());
}

TEST(PanikaSprava, BezSpravyKonciMiestom) {
  const auto m = std::source_location::current();
  const auto text = jadro::panika_sprava(std::make_exception_ptr(42), m);
  EXPECT_EQ(text, "panicked at " + std::string(m.file_name()) + ":" + std::to_string(m.line()) + ":" +
                      std::to_string(m.column()));
}

TEST(Blokujuco, VynimkaPrejdeDoUlohy) {
  jadro::Prostredie p(1);
  std::promise<std::string> vysledok;
  jadro::uloha_spusti(p, [&]() -> asio::awaitable<void> {
    try {
      co_await jadro::blokujuco(p, []() -> int { throw std::runtime_error("zlyhalo"); });
      vysledok.set_value("bez chyby");
    } catch (const std::exception& e) {
      vysledok.set_value(e.what());
    }
  });
  auto f = vysledok.get_future();
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(f.get(), "zlyhalo");
}

// The notifier wakes exactly the one task that waited longest, and keeps one
// permit for the next wait when nobody waits.
TEST(Blokujuco, ZachytenyTextPrezijeAzDoKonca) {
  jadro::Prostredie p(2);
  std::promise<std::string> vysledok;
  std::atomic<int> hotovo{0};
  jadro::uloha_spusti(p, [&]() -> asio::awaitable<void> {
    std::string spolu;
    for (int i = 0; i < 50; ++i) {
      std::string text(100, static_cast<char>('a' + i % 26));
      auto prve = [text]() { return text.substr(0, 1); };
      spolu += co_await jadro::blokujuco(p, std::move(prve));
      auto druhe = [text, &hotovo]() { hotovo += static_cast<int>(text.size()); };
      co_await jadro::blokujuco(p, std::move(druhe));
    }
    vysledok.set_value(spolu);
  });
  auto f = vysledok.get_future();
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(f.get().size(), 50u);
  EXPECT_EQ(hotovo.load(), 5000);
}

TEST(Podnet, ZobudiPraveJednehoAUchovaJednoPovolenie) {
  jadro::Prostredie p(4);
  jadro::Podnet podnet;
  std::atomic<int> zobudenych{0};
  std::atomic<int> prvy{-1};
  for (int i = 0; i < 3; ++i) {
    jadro::uloha_spusti(p, [&, i]() -> asio::awaitable<void> {
      const bool upozorneny = co_await podnet.cakaj_najviac(3s);
      if (upozorneny) {
        int nikto = -1;
        prvy.compare_exchange_strong(nikto, i);
        ++zobudenych;
      }
    });
    // Let each task queue up before the next, so their order is known.
    const auto limit = std::chrono::steady_clock::now() + 2s;
    while (podnet.cakajucich() <= static_cast<std::size_t>(i) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(1ms);
    EXPECT_EQ(podnet.cakajucich(), static_cast<std::size_t>(i) + 1);
  }
  podnet.upozorni();
  for (int i = 0; i < 3000 && zobudenych.load() == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(zobudenych.load(), 1);
  EXPECT_EQ(prvy.load(), 0);

  // The others time out; then two notifications with nobody waiting store
  // one permit only.
  std::this_thread::sleep_for(3500ms);
  EXPECT_EQ(zobudenych.load(), 1);
  podnet.upozorni();
  podnet.upozorni();
  std::promise<std::pair<bool, bool>> vysledok;
  jadro::uloha_spusti(p, [&]() -> asio::awaitable<void> {
    const bool prve = co_await podnet.cakaj_najviac(10s);
    const bool druhe = co_await podnet.cakaj_najviac(200ms);
    vysledok.set_value({prve, druhe});
  });
  auto f = vysledok.get_future();
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(f.get(), std::make_pair(true, false));
}

TEST(Podnet, ZrychleneHodinySkratiaCakanie) {
  jadro::hodiny_nastav(std::make_shared<jadro::ZrychleneHodiny>(1000.0, 0));
  jadro::Prostredie p(1);
  jadro::Podnet podnet;
  std::promise<bool> vysledok;
  const auto zaciatok = std::chrono::steady_clock::now();
  jadro::uloha_spusti(p, [&]() -> asio::awaitable<void> {
    co_await jadro::cakaj(30s);
    vysledok.set_value(co_await podnet.cakaj_najviac(30s));
  });
  auto f = vysledok.get_future();
  ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(f.get());
  EXPECT_LT(std::chrono::steady_clock::now() - zaciatok, 5s);
  jadro::hodiny_nastav(nullptr);
}

}  // namespace

namespace {

using namespace boost::asio::experimental::awaitable_operators;

// The two sides of a race inside one task never run at the same time, also
// on a runtime of several threads.
TEST(Prostredie, StranyPretekuVUloheNebeziaNaraz) {
  jadro::Prostredie p(4);
  std::atomic<int> vnutri{0};
  std::atomic<bool> naraz{false};
  std::promise<void> hotovo;
  jadro::uloha_spusti(p, [&]() -> asio::awaitable<void> {
    auto strana = [&](int kol) -> asio::awaitable<void> {
      for (int i = 0; i < kol; ++i) {
        if (vnutri.fetch_add(1) != 0) naraz = true;
        std::this_thread::sleep_for(100us);
        vnutri.fetch_sub(1);
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      }
    };
    co_await (strana(300) || strana(600));
    hotovo.set_value();
  });
  ASSERT_EQ(hotovo.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(naraz.load());
}

}  // namespace

namespace {

// The stop asks blocking work to give up before it waits for the pool: work
// that reads the runtime's stop ends, and the stop does not wait for it.
TEST(Prostredie, ZastavenieNajprvOznamiBlokujucejPraci) {
  auto p = std::make_unique<jadro::Prostredie>(2, 2);
  std::promise<void> bezi;
  jadro::uloha_spusti(*p, [&]() -> asio::awaitable<void> {
    auto praca = [&bezi, z = p->zastavenie()] {
      bezi.set_value();
      // Two minutes at most, so that a stop that never comes ends the test.
      const auto limit = std::chrono::steady_clock::now() + 120s;
      while (!z.stop_requested() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
    };
    co_await jadro::blokujuco(*p, std::move(praca));
  });
  ASSERT_EQ(bezi.get_future().wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(p->zastavenie().stop_requested());
  auto zastavenie = std::async(std::launch::async, [&p] { p->zastav(); });
  EXPECT_EQ(zastavenie.wait_for(30s), std::future_status::ready) << "the stop waits for the blocking work";
  zastavenie.wait();
  EXPECT_TRUE(p->zastavenie().stop_requested());
}

}  // namespace
