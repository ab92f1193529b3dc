/*
 * Keeps one process-wide grabber and the last JPEG it produced behind a single mutex, so snapshot
 * jobs run one at a time and snimka_urob either hands back the cached bytes or encodes afresh.
 * SnimkyStav is per connection and holds no lock of its own: na_rade decides from the last input
 * and the run of unchanged pictures whether a snapshot is due, and interval_prisposob stretches or
 * shrinks the interval from how long each send took.
 */
#include "plocha/snimky.hpp"

#include <algorithm>
#include <mutex>

#include "platforma/obrazovka.hpp"
#include "plocha/displeje.hpp"

namespace plocha {

namespace {

// The grabber and the last picture's JPEG: a grab that reports no change
// with the same quality and edge gives the same bytes without encoding.
struct Snimanie {
  std::mutex zamok;
  std::shared_ptr<platforma::SnimanieMonitora> platforma;
  std::string posledny_jpeg;
  std::uint32_t posledny_monitor = 0;
  int posledne_q = -1;
  std::uint32_t posledny_max = 0;
};

Snimanie& snimanie() {
  static Snimanie s;
  return s;
}

}  // namespace

void snimanie_platforma_nastav(std::shared_ptr<platforma::SnimanieMonitora> p) {
  auto& s = snimanie();
  std::lock_guard g(s.zamok);
  s.platforma = std::move(p);
  // A new grabber must not be answered with the old one's picture, so the cache goes with it.
  s.posledny_jpeg.clear();
}

std::variant<std::string, std::string> snimka_urob(std::uint8_t q, std::uint32_t max) {
  using V = std::variant<std::string, std::string>;
  const std::uint32_t monitor = obrazovka_zvolena().id;
  auto& s = snimanie();
  std::lock_guard g(s.zamok);
  if (!s.platforma) return V(std::in_place_index<1>, "obrazovka nie je dostupná (žiadny displej X11)");
  auto z = s.platforma->zachyt(monitor);
  if (auto* chyba = std::get_if<std::string>(&z)) {
    s.posledny_jpeg.clear();
    return V(std::in_place_index<1>, *chyba);
  }
  const auto& obraz = std::get<platforma::PohladObrazu>(z);
  // Clamped before it is compared with the cache: asking for 10 or for 20 both give 30 and share
  // one cached picture.
  const int kvalita = std::clamp<int>(q, 30, 95);
  if (!obraz.zmeneny && !s.posledny_jpeg.empty() && s.posledny_monitor == monitor && s.posledne_q == kvalita &&
      s.posledny_max == max) {
    return V(std::in_place_index<0>, s.posledny_jpeg);
  }
  std::string chyba;
  // The edge is capped at 2^30 so it fits an int: a max of 4294967295 is passed as 1073741824,
  // while the cache still keys on the uncapped max.
  std::string jpeg = platforma::jpeg_snimky(obraz, static_cast<int>(std::min<std::uint32_t>(max, 1u << 30)), kvalita, chyba);
  if (jpeg.empty()) {
    s.posledny_jpeg.clear();
    return V(std::in_place_index<1>, "JPEG: " + chyba);
  }
  s.posledny_jpeg = jpeg;
  s.posledny_monitor = monitor;
  s.posledne_q = kvalita;
  s.posledny_max = max;
  return V(std::in_place_index<0>, std::move(jpeg));
}

std::uint64_t odtlacok(std::string_view jpeg) {
  std::uint64_t h = 14695981039346656037ull;
  // Samples bytes 0, 7, 14 and so on: a 20-byte JPEG mixes in bytes 0, 7 and 14, then the length
  // 20 is XORed into the result.
  for (std::size_t i = 0; i < jpeg.size(); i += 7) {
    h ^= static_cast<std::uint8_t>(jpeg[i]);
    h *= 1099511628211ull;
  }
  return h ^ static_cast<std::uint64_t>(jpeg.size());
}

double ms_medzi(CasSnimok od, CasSnimok po) {
  if (po <= od) return 0;
  return std::chrono::duration<double, std::milli>(po - od).count();
}

// The last snapshot is set a minute back, so the very first na_rade is already due whatever the
// interval.
SnimkyStav::SnimkyStav(CasSnimok start)
    : posledna_snimka(start - std::chrono::seconds(60)), posledne_odoslanie(start), okno_start(start) {}

void SnimkyStav::po_vstupe(CasSnimok teraz) {
  ramec_ziadany = true;
  posledny_vstup = teraz;
  snimka_po_vstupe = false;
  rovnake_za_sebou = 0;
}

bool SnimkyStav::na_rade(CasSnimok teraz) const {
  // The first snapshot after an input waits only 40 ms from it: an input at t gives false at t+30
  // ms and true at t+40 ms.
  if (posledny_vstup && !snimka_po_vstupe) return ms_medzi(*posledny_vstup, teraz) >= 40;
  double cakanie = interval.count();
  // Within 1.5 s of an input the wait is at most 66 ms; otherwise, after 20 or more unchanged
  // pictures in a row, it is at least 250 ms, so an idle screen at a 66 ms interval is grabbed
  // four times a second.
  if (posledny_vstup && ms_medzi(*posledny_vstup, teraz) < 1500) {
    cakanie = std::min(cakanie, 66.0);
  } else if (rovnake_za_sebou > 19) {
    cakanie = std::max(cakanie, 250.0);
  }
  return ms_medzi(posledna_snimka, teraz) >= cakanie;
}

void SnimkyStav::interval_prisposob(std::chrono::duration<double, std::milli> trvanie) {
  const double s = std::max(trvanie.count(), 0.0);
  const double i = interval.count();
  // With an interval of 66: a 200 ms send (over 132) makes it 99, and a 10 ms send (under 22)
  // makes it 59.4. Growth is capped at 1000, shrinking stops at 50, and sends in between leave it
  // alone.
  if (s > 2 * i) {
    interval = std::chrono::duration<double, std::milli>(std::min(1.5 * i, 1000.0));
  } else if (s < i / 3) {
    interval = std::chrono::duration<double, std::milli>(std::max(0.9 * i, 50.0));
  }
}

}  // namespace plocha
