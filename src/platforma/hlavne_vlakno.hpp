// The main thread: it runs the window-system loop and every window, web-view,
// menu and shortcut operation. Other threads hand work to it here.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platforma {

class HlavneVlakno {
 public:
  // How long `vykonaj` waits at most for the main thread to take the work:
  // real time, since it guards against a main thread that never comes, not a
  // rule of the program's timing.
  static constexpr std::chrono::milliseconds limit_vykonania{10'000};

  virtual ~HlavneVlakno() = default;

  // Queues the work for the main thread and returns at once.
  virtual void posli(std::function<void()> praca) = 0;

  // Whether the calling thread is the main thread.
  virtual bool som_hlavne() const = 0;

  // Runs the work on the main thread and waits for it: inline when called
  // there. The wait is bounded: work the main thread has not begun within
  // `limit` is dropped, and once the main loop has
  // ended nothing waits at all. Answers whether the work ran; an exception
  // it threw is thrown here. Never call it while holding a lock of the
  // shared state.
  bool vykonaj(const std::function<void()>& praca, std::chrono::milliseconds limit = limit_vykonania);

  // Whether the main loop has ended (queued work is no longer served).
  bool skoncila() const { return skoncila_.load(); }

  // Runs the loop on the calling thread (the process's main thread) until
  // `ukonci` is called; answers the exit status asked for.
  virtual int spusti() = 0;

  // Asks the loop to end with the given status.
  virtual void ukonci(int kod) = 0;

 protected:
  // Told by the implementation once its loop has ended: every call still
  // waiting in `vykonaj` returns at once, and later ones do not wait.
  void koniec_slucky_oznam();

 private:
  struct Volanie;
  std::atomic<bool> skoncila_{false};
  std::mutex volania_zamok_;
  std::vector<std::weak_ptr<Volanie>> volania_;
};

}  // namespace platforma
