// The shell and main-thread loop of a start without a window system: the
// loop runs queued work on the process's main thread, there are no windows,
// and events go nowhere.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platforma/hlavne_vlakno.hpp"
#include "platforma/shell.hpp"

namespace platforma {

class HlavneVlaknoBezOkien : public HlavneVlakno {
 public:
  HlavneVlaknoBezOkien() : vlakno_(std::this_thread::get_id()) {}
  void posli(std::function<void()> praca) override;
  bool som_hlavne() const override;
  int spusti() override;
  void ukonci(int kod) override;

 private:
  std::atomic<std::thread::id> vlakno_;
  std::mutex zamok_;
  std::condition_variable zmena_;
  std::deque<std::function<void()>> fronta_;
  std::optional<int> koniec_;
};

class ShellBezOkien : public Shell {
 public:
  Okno* okno(std::string_view) override { return nullptr; }
  void udalost_posli(std::string_view) override {}
};

}  // namespace platforma
