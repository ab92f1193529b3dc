/*
 * Keeps process-wide restart state: an atomic flag set before the exit is asked for, and one undo
 * function guarded by a mutex.
 */
#include "jadro/restart.hpp"

#include <atomic>
#include <mutex>

namespace jadro {

namespace {
std::atomic<bool> ziadany{false};
std::mutex zamok;
std::function<void()> navrat_funkcia;
}  // namespace

void restart_ziadaj(Aplikacia& app) {
  ziadany = true;
  aplikacia_ukonci(app, 0);
}

bool restart_ziadany() { return ziadany.load(); }

void restart_navrat_nastav(std::function<void()> navrat) {
  std::lock_guard g(zamok);
  navrat_funkcia = std::move(navrat);
}

bool restart_navrat() {
  std::function<void()> f;
  {
    std::lock_guard g(zamok);
    f = std::move(navrat_funkcia);
    // A moved-from function has no specified state, so it is cleared explicitly; a second call
    // then finds nothing and answers false.
    navrat_funkcia = nullptr;
  }
  if (!f) return false;
  f();
  return true;
}

}  // namespace jadro
