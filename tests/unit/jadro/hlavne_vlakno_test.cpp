// Work handed to the main thread and awaited never waits for good: not once
// the main loop has ended, not for a main thread that never takes it, and a
// caller that gave up is never reached by its work afterwards.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platforma/bez_okien.hpp"

namespace {

using namespace std::chrono_literals;

// A main loop on a thread of its own.
struct Slucka {
  std::shared_ptr<platforma::HlavneVlaknoBezOkien> hlavne = std::make_shared<platforma::HlavneVlaknoBezOkien>();
  std::thread vlakno;
  Slucka() {
    vlakno = std::thread([h = hlavne] { h->spusti(); });
    std::promise<void> bezi;
    hlavne->posli([&] { bezi.set_value(); });
    bezi.get_future().wait();
  }
  ~Slucka() {
    hlavne->ukonci(0);
    if (vlakno.joinable()) vlakno.join();
  }
};

// Calls `vykonaj` on a thread of its own; the answer comes through the future
// (a call that never returns leaves it unanswered, which the test reports
// instead of hanging).
std::future<bool> vykonaj_inde(std::shared_ptr<platforma::HlavneVlakno> h,
                               std::shared_ptr<std::atomic<bool>> prebehla, std::chrono::milliseconds limit) {
  auto slub = std::make_shared<std::promise<bool>>();
  auto f = slub->get_future();
  std::thread([h, prebehla, limit, slub] {
    slub->set_value(h->vykonaj([prebehla] { prebehla->store(true); }, limit));
  }).detach();
  return f;
}

TEST(HlavneVlakno, PraceBehajuNaHlavnomAVynimkaPrejdeKVolajucemu) {
  Slucka s;
  std::thread::id kde;
  EXPECT_TRUE(s.hlavne->vykonaj([&] { kde = std::this_thread::get_id(); }));
  EXPECT_EQ(kde, s.vlakno.get_id());
  EXPECT_THROW(s.hlavne->vykonaj([] { throw std::runtime_error("chyba"); }), std::runtime_error);
}

TEST(HlavneVlakno, PoKoniciSluckyNikdyNecaka) {
  Slucka s;
  s.hlavne->ukonci(0);
  s.vlakno.join();
  auto prebehla = std::make_shared<std::atomic<bool>>(false);
  auto f = vykonaj_inde(s.hlavne, prebehla, 3600s);
  ASSERT_EQ(f.wait_for(30s), std::future_status::ready) << "waited for a loop that has ended";
  EXPECT_FALSE(f.get());
  EXPECT_FALSE(prebehla->load());
}

TEST(HlavneVlakno, CakajuciSaVratiKedSluckaSkonci) {
  Slucka s;
  // The main thread is busy, then the loop ends with the call still queued.
  std::promise<void> uvolni;
  auto uvolnenie = uvolni.get_future().share();
  s.hlavne->posli([uvolnenie] { uvolnenie.wait(); });
  s.hlavne->ukonci(0);
  auto prebehla = std::make_shared<std::atomic<bool>>(false);
  auto f = vykonaj_inde(s.hlavne, prebehla, 3600s);
  uvolni.set_value();
  ASSERT_EQ(f.wait_for(30s), std::future_status::ready) << "the caller waits although the loop ended";
  EXPECT_FALSE(f.get());
  EXPECT_FALSE(prebehla->load());
}

TEST(HlavneVlakno, ZaneprazdneneHlavneVlaknoLenPoLimit) {
  Slucka s;
  std::promise<void> uvolni;
  auto uvolnenie = uvolni.get_future().share();
  s.hlavne->posli([uvolnenie] { uvolnenie.wait(); });
  auto prebehla = std::make_shared<std::atomic<bool>>(false);
  auto f = vykonaj_inde(s.hlavne, prebehla, 100ms);
  ASSERT_EQ(f.wait_for(30s), std::future_status::ready) << "the wait is not bounded";
  EXPECT_FALSE(f.get());
  // The main thread frees up: the dropped work is not run after its caller
  // went on.
  uvolni.set_value();
  EXPECT_TRUE(s.hlavne->vykonaj([] {}));
  EXPECT_FALSE(prebehla->load());
}

}  // namespace
