// Fakes of the device's facilities: a screen with a made-up picture, fixed
// machine facts and remote-help applications that are or are not installed.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platforma/obrazovka.hpp"
#include "platforma/programy.hpp"
#include "platforma/system.hpp"

namespace test {

// A screen of the given size full of noise, so that its JPEG stays large.
class FalosnaObrazovka : public platforma::Obrazovka {
 public:
  FalosnaObrazovka(int sirka = 2560, int vyska = 1600) : sirka_(sirka), vyska_(vyska) {}
  platforma::Zachytenie zachyt() override {
    if (!chyba.empty()) return {std::nullopt, chyba};
    platforma::Obraz o;
    o.sirka = sirka_;
    o.vyska = vyska_;
    o.bgrx.resize(static_cast<std::size_t>(sirka_) * static_cast<std::size_t>(vyska_) * 4);
    std::uint32_t x = 12345;
    for (auto& b : o.bgrx) {
      x = x * 1103515245u + 12345u;
      b = static_cast<std::uint8_t>(x >> 24);
    }
    return {std::move(o), {}};
  }
  std::string chyba;

 private:
  int sirka_, vyska_;
};

class FalosnySystem : public platforma::System {
 public:
  platforma::UdajeSystemu zisti() override { return udaje; }
  platforma::UdajeSystemu udaje;
};

// Applications in `nainstalovane` are found at "/opt/<name>/bin"; every start
// is recorded.
class FalosneProgramy : public platforma::Programy {
 public:
  std::optional<std::string> najdi(std::string_view aplikacia) override {
    if (!nainstalovane.count(std::string(aplikacia))) return std::nullopt;
    return "/opt/" + std::string(aplikacia) + "/bin";
  }
  bool spusti(const std::string& cesta) override {
    std::lock_guard g(zamok_);
    spustene_.push_back(cesta);
    return true;
  }
  std::vector<std::string> spustene() {
    std::lock_guard g(zamok_);
    return spustene_;
  }
  std::set<std::string> nainstalovane;

 private:
  std::mutex zamok_;
  std::vector<std::string> spustene_;
};

}  // namespace test
