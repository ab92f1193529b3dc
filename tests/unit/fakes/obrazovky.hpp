// A platform of screens whose monitors and idle reading the test sets.
#pragma once

#include <limits>
#include <mutex>

#include "platforma/obrazovky.hpp"

namespace test {

// The test sets monitors and idle time from its own thread while the program reads them, so each
// access holds `zamok_`.
class FalosneObrazovky : public platforma::Obrazovky {
 public:
  std::optional<std::vector<platforma::MonitorSystemu>> monitory() override {
    std::lock_guard g(zamok_);
    return monitory_;
  }
  std::pair<double, double> hlavna_velkost() override { return {1024, 768}; }
  double necinnost_s() override {
    std::lock_guard g(zamok_);
    return necinnost_;
  }

  bool snimanie_mozne() override { return true; }
  bool ovladanie_mozne() override { return true; }

  // Setting nothing makes `monitory` answer that there is no monitor reading.
  void monitory_nastav(std::optional<std::vector<platforma::MonitorSystemu>> m) {
    std::lock_guard g(zamok_);
    monitory_ = std::move(m);
  }
  void necinnost_nastav(double s) {
    std::lock_guard g(zamok_);
    necinnost_ = s;
  }

 private:
  std::mutex zamok_;
  // Starts with a single monitor until a test sets others.
  std::optional<std::vector<platforma::MonitorSystemu>> monitory_ =
      std::vector<platforma::MonitorSystemu>{{0, 0, 0, 1512, 982, true}};
  // NaN until a test sets idle time, and NaN compares unequal to every value.
  double necinnost_ = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace test
