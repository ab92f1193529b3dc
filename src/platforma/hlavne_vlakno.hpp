// The main thread: it runs the window-system loop and every window, web-view,
// menu and shortcut operation. Other threads hand work to it here.
#pragma once

#include <functional>

namespace platforma {

class HlavneVlakno {
 public:
  virtual ~HlavneVlakno() = default;

  // Queues the work for the main thread and returns at once.
  virtual void posli(std::function<void()> praca) = 0;

  // Whether the calling thread is the main thread.
  virtual bool som_hlavne() const = 0;

  // Runs the work on the main thread and waits for it: inline when called
  // there. Never call it while holding a lock of the shared state.
  void vykonaj(const std::function<void()>& praca);

  // Runs the loop on the calling thread (the process's main thread) until
  // `ukonci` is called; answers the exit status asked for.
  virtual int spusti() = 0;

  // Asks the loop to end with the given status.
  virtual void ukonci(int kod) = 0;
};

}  // namespace platforma
