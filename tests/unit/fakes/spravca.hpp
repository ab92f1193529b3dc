// An administrator confirmation that records every prompt and answers as
// the test set it, without a dialog.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platforma/spravca.hpp"

namespace test {

class ZaznamovySpravca : public platforma::SpravcaPotvrdenie {
 public:
  platforma::PotvrdenieSpravcu potvrd(const std::string& vyzva, std::stop_token = {}) override {
    std::lock_guard g(zamok_);
    vyzvy_.push_back(vyzva);
    return odpoved_;
  }
  void odpoved_nastav(platforma::PotvrdenieSpravcu o) {
    std::lock_guard g(zamok_);
    odpoved_ = std::move(o);
  }
  std::vector<std::string> vyzvy() {
    std::lock_guard g(zamok_);
    return vyzvy_;
  }

 private:
  std::mutex zamok_;
  platforma::PotvrdenieSpravcu odpoved_{true, std::string(platforma::druh_overenia_spravcu)};
  std::vector<std::string> vyzvy_;
};

}  // namespace test
