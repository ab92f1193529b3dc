#include "jadro/aplikacia.hpp"

namespace jadro {

Aplikacia::Aplikacia(Nastavenia nastavenia, std::shared_ptr<platforma::Shell> shell,
                     std::shared_ptr<platforma::HlavneVlakno> hlavne, unsigned vlakna)
    : jadro_(std::move(nastavenia)),
      shell_(std::move(shell)),
      hlavne_(std::move(hlavne)),
      prostredie_(std::make_unique<Prostredie>(vlakna)) {}

Aplikacia::~Aplikacia() {
  // Tasks first (they reach the subsystems' state), then that state (it may
  // hold timers and strands of the runtime), then the runtime itself.
  prostredie_->zastav();
  std::lock_guard g(sluzby_zamok_);
  sluzby_.clear();
}

}  // namespace jadro
