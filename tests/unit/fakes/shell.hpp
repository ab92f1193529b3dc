// A recording shell and a main thread for unit tests.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platforma/bez_okien.hpp"
#include "platforma/shell.hpp"

namespace test {

class ZaznamoveOkno : public platforma::Okno {
 public:
  void odminimalizuj() override { zapis("odminimalizuj"); }
  void ukaz() override {
    zapis("ukaz");
    viditelne_ = true;
  }
  void skry() override {
    zapis("skry");
    viditelne_ = false;
  }
  void zameraj() override { zapis("zameraj"); }
  bool viditelne() const override { return viditelne_; }

  std::vector<std::string> volania() {
    std::lock_guard g(zamok_);
    return volania_;
  }

 private:
  void zapis(std::string s) {
    std::lock_guard g(zamok_);
    volania_.push_back(std::move(s));
  }
  std::mutex zamok_;
  std::vector<std::string> volania_;
  bool viditelne_ = true;
};

class ZaznamovyShell : public platforma::Shell {
 public:
  platforma::Okno* okno(std::string_view label) override {
    auto it = okna.find(std::string(label));
    return it == okna.end() ? nullptr : it->second.get();
  }
  void udalost_posli(std::string_view meno) override {
    std::lock_guard g(zamok_);
    udalosti_.emplace_back(meno);
  }
  std::vector<std::string> udalosti() {
    std::lock_guard g(zamok_);
    return udalosti_;
  }

  std::map<std::string, std::unique_ptr<ZaznamoveOkno>> okna;

 private:
  std::mutex zamok_;
  std::vector<std::string> udalosti_;
};

// A main-thread loop running on a thread of its own for the test's duration.
class HlavneVlaknoTestu {
 public:
  HlavneVlaknoTestu() : hlavne(std::make_shared<platforma::HlavneVlaknoBezOkien>()) {
    vlakno_ = std::thread([this] { hlavne->spusti(); });
  }
  ~HlavneVlaknoTestu() {
    hlavne->ukonci(0);
    vlakno_.join();
  }
  std::shared_ptr<platforma::HlavneVlaknoBezOkien> hlavne;

 private:
  std::thread vlakno_;
};

}  // namespace test
