// The application handle: what every command, window handler and background
// task reaches the program through. It lives from start-up to the end of the
// process (in tests, for one test).
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "jadro/jadro.hpp"
#include "jadro/prostredie.hpp"
#include "platforma/hlavne_vlakno.hpp"
#include "platforma/shell.hpp"

namespace jadro {

class Aplikacia {
 public:
  Aplikacia(Nastavenia nastavenia, std::shared_ptr<platforma::Shell> shell,
            std::shared_ptr<platforma::HlavneVlakno> hlavne, unsigned vlakna = 0);
  ~Aplikacia();
  Aplikacia(const Aplikacia&) = delete;
  Aplikacia& operator=(const Aplikacia&) = delete;

  Jadro& jadro() { return jadro_; }
  // Start-up builds the shell only after the single-instance guard has
  // decided, so the handle may be made without one and given it then, before
  // anything else runs.
  void shell_nastav(std::shared_ptr<platforma::Shell> shell) { shell_ = std::move(shell); }
  platforma::Shell& shell() { return *shell_; }
  platforma::HlavneVlakno& hlavne() { return *hlavne_; }
  Prostredie& prostredie() { return *prostredie_; }

  // The process-wide state of one subsystem (its support state, session
  // slot, update state…): made on first use, one per application.
  template <class T>
  T& sluzba() {
    std::lock_guard g(sluzby_zamok_);
    auto& miesto = sluzby_[std::type_index(typeid(T))];
    if (!miesto) miesto = std::make_shared<T>();
    return *std::static_pointer_cast<T>(miesto);
  }

 private:
  Jadro jadro_;
  std::shared_ptr<platforma::Shell> shell_;
  std::shared_ptr<platforma::HlavneVlakno> hlavne_;
  std::mutex sluzby_zamok_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> sluzby_;
  // Last: stopped and joined first, so no task outlives what it reaches.
  std::unique_ptr<Prostredie> prostredie_;
};

// Ends the application with the status through the shell's exit request: a
// program's own exit is not guarded by the kiosk lock, but the exit guard
// still ends a running session first.
inline void aplikacia_ukonci(Aplikacia& app, int kod) { app.shell().ukoncenie_ziadaj(kod); }

}  // namespace jadro
