/*
 * Gives the named mutators of the shared state. Settings mutators pass a lambda to
 * `nastavenia_zmen`, which saves the file and answers a copy. Run-time mutators use `beh_zmen`.
 * Getters copy under the matching lock so that callers read without holding it.
 */
#include "jadro/jadro.hpp"

#include <algorithm>
#include <limits>

#include "jadro/dennik.hpp"
#include "jadro/pin.hpp"

namespace jadro {

Nastavenia Jadro::nastavenia_ziskaj() const {
  std::lock_guard g(nastavenia_zamok_);
  return nastavenia_;
}

Beh Jadro::beh_klonuj() const {
  std::lock_guard g(beh_zamok_);
  return beh_;
}

// Drops the pairing fields and resets `kiosk` and `ukazka`; `api_url`, the PIN and the support
// grants stay.
Nastavenia Jadro::parovanie_zrus() {
  return nastavenia_zmen([](Nastavenia& n) {
    n.token.clear();
    n.url.clear();
    n.nazov.clear();
    n.url_po_sparovani.clear();
    n.domeny.clear();
    n.id = 0;
    n.kiosk = false;
    n.ukazka = false;
  });
}

Nastavenia Jadro::posledna_diagnostika_uloz(std::string_view text) {
  return nastavenia_zmen([&](Nastavenia& n) { n.posledna_diagnostika = std::string(text); });
}

Nastavenia Jadro::pin_zmen(std::string_view pin) {
  return nastavenia_zmen([&](Nastavenia& n) { pin_uloz(n, pin); });
}

Nastavenia Jadro::pin_zmen_na_prikaz(std::string_view pin) { return pin_zmen(pin); }

Nastavenia Jadro::trvaly_pristup_pridaj(const TrvalyPristup& pristup) {
  return nastavenia_zmen([&](Nastavenia& n) {
    // Replacing any grant with the same id keeps ids unique. A re-granted id moves to the end of
    // the list.
    std::erase_if(n.podpora_trvale, [&](const TrvalyPristup& t) { return t.id == pristup.id; });
    n.podpora_trvale.push_back(pristup);
  });
}

Nastavenia Jadro::url_po_sparovani_uloz(std::string url) {
  return nastavenia_zmen([&](Nastavenia& n) { n.url_po_sparovani = std::move(url); });
}

void Jadro::odpojenie_zaznamenaj() {
  // The time is taken outside the run-time lock, so the lambda only writes fields.
  const std::int64_t teraz = cas_zisti();
  beh_zmen([&](Beh& b) {
    b.online = true;
    b.posledna_chyba = "zariadenie odpojené v administrácii";
    b.posledny_poll = teraz;
  });
}

void Jadro::odomknutie_nastav(std::uint64_t minuty) {
  const std::int64_t teraz = cas_zisti();
  // The caller bounds the minutes; saturate rather than overflow all the same.
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Ten minutes give 600 s. Any count above max/60 saturates instead of wrapping.
  const std::uint64_t sekundy = minuty > max / 60 ? max : minuty * 60;
  // With teraz 1000 and 600 s, the lock opens at 1600. When the seconds exceed the room left below
  // the int64 maximum, the deadline becomes that maximum.
  const std::int64_t do_ = sekundy > static_cast<std::uint64_t>(max - teraz)
                               ? std::numeric_limits<std::int64_t>::max()
                               : teraz + static_cast<std::int64_t>(sekundy);
  beh_zmen([&](Beh& b) { b.odomknute_do = do_; });
}

}  // namespace jadro
