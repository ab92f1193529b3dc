// The GTK main loop under a private Xvfb: an exit does not overtake work
// queued before it, whether it is asked while the loop runs or before it
// starts, and a caller waiting for the main thread is let go once the loop
// has ended.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <future>
#include <thread>

#include "platforma/gtk/gtk.hpp"
#include "pomocka.hpp"
#include "xvfb.hpp"

namespace {

using namespace std::chrono_literals;

class HlavneVlaknoXvfb : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    xvfb_ = std::make_unique<e2e::Xvfb>();
    ASSERT_TRUE(platforma::gtk::displej_otvor());
  }
  void TearDown() override {
    xvfb_.reset();
    DocasnyDomov::TearDown();
  }
  std::unique_ptr<e2e::Xvfb> xvfb_;
};

TEST_F(HlavneVlaknoXvfb, UkoncenieNepredbehnePracuPoslanuSkor) {
  enum class Kedy { pocas_slucky, pred_sluckou };
  for (const Kedy kedy : {Kedy::pocas_slucky, Kedy::pred_sluckou}) {
    auto hlavne = std::make_shared<platforma::gtk::HlavneVlaknoGtk>();
    std::atomic<bool> prebehla{false};
    std::thread ina;
    std::promise<void> zaneprazdnene;
    if (kedy == Kedy::pocas_slucky) {
      // The main thread is busy while another thread queues work and then
      // the exit, so both wait for the same round of the loop.
      hlavne->posli([&zaneprazdnene] {
        zaneprazdnene.set_value();
        std::this_thread::sleep_for(300ms);
      });
      ina = std::thread([&, z = zaneprazdnene.get_future()]() mutable {
        z.wait();
        hlavne->posli([&prebehla] { prebehla = true; });
        hlavne->ukonci(7);
      });
    } else {
      hlavne->posli([&prebehla] { prebehla = true; });
      hlavne->ukonci(7);
    }
    EXPECT_EQ(hlavne->spusti(), 7);
    if (ina.joinable()) ina.join();
    EXPECT_TRUE(prebehla.load()) << (kedy == Kedy::pocas_slucky ? "during the loop" : "before the loop");
    EXPECT_TRUE(hlavne->skoncila());
  }
}

TEST_F(HlavneVlaknoXvfb, PoKoniciSluckyVolajuciNecaka) {
  auto hlavne = std::make_shared<platforma::gtk::HlavneVlaknoGtk>();
  hlavne->posli([&hlavne] { hlavne->ukonci(0); });
  EXPECT_EQ(hlavne->spusti(), 0);
  auto volanie = std::async(std::launch::async, [hlavne] { return hlavne->vykonaj([] {}, 3600s); });
  ASSERT_EQ(volanie.wait_for(30s), std::future_status::ready) << "waits for a loop that has ended";
  EXPECT_FALSE(volanie.get());
}

}  // namespace
