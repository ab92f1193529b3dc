#include "jadro/restart.hpp"

#include <atomic>

namespace jadro {

namespace {
std::atomic<bool> ziadany{false};
}  // namespace

void restart_ziadaj(Aplikacia& app) {
  ziadany = true;
  aplikacia_ukonci(app, 0);
}

bool restart_ziadany() { return ziadany.load(); }

}  // namespace jadro
