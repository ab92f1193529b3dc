// The shared state of the application: the settings record and the run-time
// record, each behind its own lock. Locks are held only to copy or change a
// few fields (and, for the settings, to write the file), never together and
// never across a wait.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

#include "jadro/nastavenia.hpp"

namespace jadro {

// The run-time record; never saved.
struct Beh {
  bool online = false;
  std::int64_t posledny_poll = 0;
  std::string posledna_chyba;
  std::string posledny_prikaz;
  std::string posledny_vysledok;
  std::int64_t posledna_telemetria = 0;
  std::int64_t odchylka_s = 0;
  std::int64_t odomknute_do = 0;
  std::uint32_t pin_chyby = 0;
  std::int64_t pin_zamok_do = 0;
  std::string aktualna_stranka;
  bool obnova_skusena = false;

  bool operator==(const Beh&) const = default;
};

class Jadro {
 public:
  explicit Jadro(Nastavenia nastavenia = {}) : nastavenia_(std::move(nastavenia)) {}
  Jadro(const Jadro&) = delete;
  Jadro& operator=(const Jadro&) = delete;

  Nastavenia nastavenia_ziskaj() const;
  Beh beh_klonuj() const;

  // Changes the settings under their lock with `zmena(Nastavenia&)`, writes
  // "tellavora.json" while still holding the lock, and answers a copy. Every
  // settings change of every subsystem goes through here.
  template <class F>
  Nastavenia nastavenia_zmen(F&& zmena) {
    std::lock_guard g(nastavenia_zamok_);
    zmena(nastavenia_);
    nastavenia_uloz(nastavenia_);
    return nastavenia_;
  }

  // Reads or changes the run-time record under its lock; answers what
  // `f(Beh&)` answers.
  template <class F>
  auto beh_zmen(F&& f) -> std::invoke_result_t<F, Beh&> {
    std::lock_guard g(beh_zamok_);
    return f(beh_);
  }

  // Settings mutators: each changes, saves and answers a copy.
  Nastavenia parovanie_zrus();
  Nastavenia posledna_diagnostika_uloz(std::string_view text);
  Nastavenia pin_zmen(std::string_view pin);
  Nastavenia pin_zmen_na_prikaz(std::string_view pin);
  Nastavenia trvaly_pristup_pridaj(const TrvalyPristup& pristup);
  Nastavenia url_po_sparovani_uloz(std::string url);

  // Run-time mutators.
  void odpojenie_zaznamenaj();
  void odomknutie_nastav(std::uint64_t minuty);

 private:
  mutable std::mutex nastavenia_zamok_;
  Nastavenia nastavenia_;
  mutable std::mutex beh_zamok_;
  Beh beh_;
};

}  // namespace jadro
