// An input platform that records what would be posted, one line an event.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platforma/vstup.hpp"

namespace test {

class ZaznamovyVstup : public platforma::VstupSystemu {
 public:
  bool mozne() override { return mozne_.load(); }
  bool pohyb(int x, int y) override { return zaznam("pohyb " + std::to_string(x) + "," + std::to_string(y)); }
  bool tlacidlo(int t, bool dole) override {
    return zaznam("tlacidlo " + std::to_string(t) + (dole ? " dole" : " hore"));
  }
  bool koliesko(int dx, int dy) override {
    return zaznam("koliesko " + std::to_string(dx) + "," + std::to_string(dy));
  }
  bool klaves(std::uint32_t ks, bool dole) override {
    char buf[32];
    std::snprintf(buf, sizeof buf, "klaves %#x %s", ks, dole ? "dole" : "hore");
    return zaznam(buf);
  }
  bool znak(char32_t c) override {
    char buf[32];
    std::snprintf(buf, sizeof buf, "znak U+%04X", static_cast<unsigned>(c));
    return zaznam(buf);
  }

  std::vector<std::string> udalosti() {
    std::lock_guard g(zamok_);
    return udalosti_;
  }
  // The n-th event from now on (0: the next one) fails.
  void zlyhaj_na(int n) {
    std::lock_guard g(zamok_);
    zlyhaj_ = n;
  }
  // Set by the test while the session reads it on a runtime thread.
  std::atomic<bool> mozne_{true};

 private:
  bool zaznam(std::string u) {
    std::lock_guard g(zamok_);
    if (zlyhaj_ == 0) {
      zlyhaj_ = -1;
      return false;
    }
    if (zlyhaj_ > 0) --zlyhaj_;
    udalosti_.push_back(std::move(u));
    return true;
  }
  std::mutex zamok_;
  std::vector<std::string> udalosti_;
  int zlyhaj_ = -1;
};

}  // namespace test
