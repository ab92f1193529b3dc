#include "platforma/hlavne_vlakno.hpp"

#include <exception>
#include <future>

namespace platforma {

void HlavneVlakno::vykonaj(const std::function<void()>& praca) {
  if (som_hlavne()) {
    praca();
    return;
  }
  std::promise<void> hotovo;
  auto vysledok = hotovo.get_future();
  posli([&] {
    try {
      praca();
      hotovo.set_value();
    } catch (...) {
      hotovo.set_exception(std::current_exception());
    }
  });
  vysledok.get();
}

}  // namespace platforma
