// The real remote-desktop session slot in a support test, in place of the
// recorders the support fixtures install: fake screens, the connection made
// by the test's connector, a sleep as the keep-awake child.
#pragma once

#include <chrono>
#include <memory>
#include <utility>

#include "fakes/obrazovky.hpp"
#include "jadro/relacia.hpp"
#include "podpora/podpora.hpp"
#include "plocha/displeje.hpp"
#include "plocha/plocha.hpp"
#include "plocha/pripajanie.hpp"
#include "server.hpp"

namespace test {

inline void skutocna_plocha_nastav(jadro::Aplikacia& app, plocha::Pripajac pripoj) {
  plocha::obrazovky_platforma_nastav(std::make_shared<FalosneObrazovky>());
  auto& nap = plocha::plocha(app).napojenia;
  nap.pripoj = std::move(pripoj);
  nap.snimanie_mozne = [] { return true; };
  nap.ovladanie_mozne = [] { return true; };
  nap.bdenie_program = "/bin/sleep";
  nap.bdenie_argumenty = {"600"};
  auto& napojenia = podpora::podpora(app).napojenia;
  napojenia.plocha_spusti = nullptr;
  napojenia.plocha_bezi = nullptr;
  jadro::relacia_sluzba_nastav(app, plocha::relacia_sluzba());
}

// Ends a session still running and waits (10 s at most) until the slot and
// its keep-awake child are gone; the fake screens go too.
inline void skutocna_plocha_ukonci(jadro::Aplikacia* app) {
  if (app) {
    plocha::plocha_relacia_ukonci(*app);
    devserver::Server::pockaj([&] { return !plocha::plocha_bezi(*app) && plocha::bdenie_pid(*app) == 0; },
                              std::chrono::seconds(10));
  }
  plocha::obrazovky_platforma_nastav(nullptr);
}

}  // namespace test
