// The fixture of the support tests: the administration-link fixture with a
// loopback server that speaks the support API, and a recorder in place of
// the remote desktop's start.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "podpora.hpp"
#include "podpora/dopyt.hpp"
#include "podpora/podpora.hpp"
#include "pomocka_sprava.hpp"

namespace test {

class PodporaTest : public SpravaTest {
 protected:
  struct Spustenie {
    std::string api, tajomstvo, relacia, podpora_id;
  };

  // An application against the server `s`; the remote desktop's start is
  // recorded and answered with `plocha_sprava`, `plocha_bezi` tells
  // whether a session is held.
  void start(jadro::Nastavenia n = {}, double faktor = 1.0) {
    if (n.api_url.empty()) n.api_url = s.adresa();
    zostav(std::move(n), faktor);
    s.podpora().cas_nastav([] { return jadro::cas_zisti(); });
    auto& napojenia = podpora::podpora(*app).napojenia;
    napojenia.plocha_spusti = [this](jadro::Aplikacia&, const std::string& api, const std::string& tajomstvo,
                                     const std::string& relacia, const std::string& id) {
      std::lock_guard g(zamok_);
      spustenia_.push_back({api, tajomstvo, relacia, id});
      return plocha_sprava_;
    };
    napojenia.plocha_bezi = [this](jadro::Aplikacia&) {
      std::lock_guard g(zamok_);
      return plocha_bezi_;
    };
    napojenia.nahoda = [] { return 0.0; };
  }

  void plocha_nastav(bool bezi, std::string sprava = "plocha: pripájam") {
    std::lock_guard g(zamok_);
    plocha_bezi_ = bezi;
    plocha_sprava_ = std::move(sprava);
  }
  std::vector<Spustenie> spustenia() {
    std::lock_guard g(zamok_);
    return spustenia_;
  }

  // Support switched on without starting the tasks (cycles run by hand).
  void zapni_bez_uloh() {
    podpora::podpora_stav_zmen(*app, [](podpora::PodporaStav& st) {
      st.zapnute = true;
      st.faza = st.id.empty() ? "registrujem" : "caka";
    });
  }

  podpora::Pokracovanie cyklus() {
    return spusti<podpora::Pokracovanie>([this]() { return podpora::podpora_cyklus(*app); });
  }
  podpora::PodporaStav stav() { return podpora::podpora_stav_kopia(*app); }
  jadro::Nastavenia n() { return app->jadro().nastavenia_ziskaj(); }
  std::size_t pocet_podpora() {
    std::size_t k = 0;
    for (const auto& u : shell->udalosti()) k += u == "podpora";
    return k;
  }
  // Whether the support notifier holds a stored wake-up (taken by asking).
  bool podnet_cakal() {
    return spusti<bool>([this]() { return podpora::podpora(*app).podnet.cakaj_najviac(std::chrono::milliseconds(1)); });
  }

  devserver::Server s;

 private:
  std::mutex zamok_;
  std::vector<Spustenie> spustenia_;
  bool plocha_bezi_ = false;
  std::string plocha_sprava_ = "plocha: pripájam";
};

}  // namespace test
