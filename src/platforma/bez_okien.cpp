/*
 * Runs a work queue on the thread that calls spusti. posli enqueues work from any thread, spusti
 * runs items one at a time with the lock released, and ukonci ends the loop with the first exit
 * code given.
 */
#include "platforma/bez_okien.hpp"

namespace platforma {

void HlavneVlaknoBezOkien::posli(std::function<void()> praca) {
  {
    std::lock_guard g(zamok_);
    fronta_.push_back(std::move(praca));
  }
  zmena_.notify_one();
}

bool HlavneVlaknoBezOkien::som_hlavne() const { return std::this_thread::get_id() == vlakno_.load(); }

int HlavneVlaknoBezOkien::spusti() {
  std::unique_lock z(zamok_);
  vlakno_.store(std::this_thread::get_id());
  for (;;) {
    // The end is checked before the queue, so work still queued at ukonci is never run.
    zmena_.wait(z, [&] { return koniec_.has_value() || !fronta_.empty(); });
    if (koniec_) {
      const int kod = *koniec_;
      // The thread that ran the loop no longer serves it.
      vlakno_.store(std::thread::id());
      z.unlock();
      koniec_slucky_oznam();
      return kod;
    }
    auto praca = std::move(fronta_.front());
    fronta_.pop_front();
    // Running with the lock released lets work call posli without deadlock.
    z.unlock();
    praca();
    z.lock();
  }
}

void HlavneVlaknoBezOkien::ukonci(int kod) {
  {
    std::lock_guard g(zamok_);
    // A second ukonci keeps the first code.
    if (!koniec_) koniec_ = kod;
  }
  zmena_.notify_all();
}

}  // namespace platforma
