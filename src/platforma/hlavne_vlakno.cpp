#include "platforma/hlavne_vlakno.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>

namespace platforma {

// One call waiting for the main thread. The queued work looks here before it
// touches the caller's work: a call that gave up is skipped, so the caller's
// references are never used after it returned.
struct HlavneVlakno::Volanie {
  enum class Stav { caka, bezi, hotovo, zahodene };
  std::mutex zamok;
  std::condition_variable zmena;
  Stav stav = Stav::caka;
  bool koniec_slucky = false;
  std::exception_ptr chyba;
};

bool HlavneVlakno::vykonaj(const std::function<void()>& praca, std::chrono::milliseconds limit) {
  if (som_hlavne()) {
    praca();
    return true;
  }
  using Stav = Volanie::Stav;
  auto v = std::make_shared<Volanie>();
  {
    std::lock_guard g(volania_zamok_);
    if (skoncila_.load()) return false;
    std::erase_if(volania_, [](const std::weak_ptr<Volanie>& w) { return w.expired(); });
    volania_.push_back(v);
  }
  posli([v, &praca] {
    {
      std::lock_guard g(v->zamok);
      if (v->stav != Stav::caka) return;
      v->stav = Stav::bezi;
    }
    std::exception_ptr chyba;
    try {
      praca();
    } catch (...) {
      chyba = std::current_exception();
    }
    {
      std::lock_guard g(v->zamok);
      v->chyba = chyba;
      v->stav = Stav::hotovo;
    }
    v->zmena.notify_all();
  });
  std::unique_lock z(v->zamok);
  v->zmena.wait_for(z, limit, [&] { return v->stav == Stav::hotovo || (v->stav == Stav::caka && v->koniec_slucky); });
  if (v->stav == Stav::caka) {
    v->stav = Stav::zahodene;
    return false;
  }
  // Begun: it runs on the main thread now and ends there.
  v->zmena.wait(z, [&] { return v->stav == Stav::hotovo; });
  if (v->chyba) std::rethrow_exception(v->chyba);
  return true;
}

void HlavneVlakno::koniec_slucky_oznam() {
  std::vector<std::shared_ptr<Volanie>> cakajuce;
  {
    std::lock_guard g(volania_zamok_);
    skoncila_.store(true);
    for (auto& w : volania_)
      if (auto v = w.lock()) cakajuce.push_back(std::move(v));
    volania_.clear();
  }
  for (auto& v : cakajuce) {
    {
      std::lock_guard g(v->zamok);
      v->koniec_slucky = true;
    }
    v->zmena.notify_all();
  }
}

}  // namespace platforma
