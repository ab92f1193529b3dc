/*
 * Paces frames by ping round trips and adapts quality to measured delay. ping_zaznamenaj queues
 * ping send times. pong_spracuj pairs each pong with the oldest queued ping, then moves the
 * degradation stage (0–4) from how far the median RTT rises above a slowly drifting base.
 * tempo_dovoli lets frames go while fewer than two pings are unanswered, and switches control off
 * if no pong ever arrives. stupen_kvalita maps the stage to a quality and a size limit.
 */
#include "plocha/tempo.hpp"

#include <algorithm>
#include <vector>

#include "jadro/dennik.hpp"

namespace plocha {

namespace {

using Cas = TempoStav::Cas;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::size_t vzoriek_najviac = 8;

// How long from a to b; zero when the clock seems to have gone back.
std::chrono::nanoseconds od(Cas a, Cas b) { return b > a ? b - a : std::chrono::nanoseconds(0); }

double ms(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

TempoStav tempo_zacni() { return TempoStav{}; }

// Once control is off, pings are no longer queued, so the queue cannot grow.
void ping_zaznamenaj(TempoStav& t, Cas odoslanie) {
  if (t.riadenie == Riadenie::vypnute) return;
  if (!t.prvy_ping) t.prvy_ping = odoslanie;
  t.odoslane_pingy.push_back(odoslanie);
}

// With an even count this takes the upper middle sample: {10,20,30,40} gives 30.
std::optional<double> ping_median(const TempoStav& t) {
  if (t.vzorky.empty()) return t.posledne_rtt;
  std::vector<double> v(t.vzorky.begin(), t.vzorky.end());
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void pong_spracuj(TempoStav& t, Cas teraz) {
  // A pong with no ping waiting is ignored.
  if (t.odoslane_pingy.empty()) return;
  const Cas s = t.odoslane_pingy.front();
  t.odoslane_pingy.pop_front();
  t.riadenie = Riadenie::zapnute;

  const double rtt = ms(od(s, teraz));
  t.posledne_rtt = rtt;
  t.vzorky.push_back(rtt);
  while (t.vzorky.size() > vzoriek_najviac) t.vzorky.pop_front();

  // The base follows the smallest sample and creeps up by 0.5 ms for every
  // second between pongs, so a link that got slower for good is accepted.
  const double posun = t.posledny_pong ? 0.5 * std::chrono::duration<double>(od(*t.posledny_pong, teraz)).count() : 0.0;
  // Example: base 40 ms, 4 s since the last pong, rtt 45 gives a base of min(42, 45) = 42.
  t.zakladne_rtt = std::min(t.zakladne_rtt + posun, rtt);
  t.posledny_pong = teraz;

  if (t.vzorky.size() < 3) return;
  const double nadbytok = *ping_median(t) - t.zakladne_rtt;

  // Example: median 220 with base 40 is an excess of 180, which worsens the stage if it is below 4
  // and 800 ms have passed since the last change.
  if (nadbytok > 150.0) {
    t.dobre_od.reset();
    const bool smie = t.stupen < 4 && (!t.posledna_zmena || od(*t.posledna_zmena, teraz) >= milliseconds(800));
    if (smie) {
      // Worse again soon after an improvement: hold longer next time.
      if (t.posledne_zlepsenie &&
          std::chrono::duration_cast<seconds>(od(*t.posledne_zlepsenie, teraz)).count() <= 5)
        t.drzanie = std::min(t.drzanie * 2, milliseconds(32000));
      // The hold doubles 4→8→16→32 s at most.
      ++t.stupen;
      t.posledna_zmena = teraz;
      t.posledne_zlepsenie.reset();
      // The next decision waits for three fresh samples.
      t.vzorky.clear();
    }
  } else if (nadbytok < 50.0 && t.stupen > 0) {
    // Improving requires the excess to stay under 50 ms for the whole hold; an excess of 50 to 150
    // restarts the wait.
    if (!t.dobre_od) t.dobre_od = teraz;
    if (od(*t.dobre_od, teraz) >= t.drzanie) {
      --t.stupen;
      t.posledna_zmena = teraz;
      t.posledne_zlepsenie = teraz;
      t.dobre_od.reset();
    }
  } else {
    t.dobre_od.reset();
  }

  // After 30 s without a stage change, the hold falls back to 4 s.
  if (t.posledna_zmena && od(*t.posledna_zmena, teraz) > seconds(30)) t.drzanie = milliseconds(4000);
}

// Example with q0 80, m0 1280: stage 2 gives (55, 960) and stage 4 gives (25, 640). A floor never
// exceeds m0, so m0 500 at stage 3 gives 500, not 720.
std::pair<std::uint32_t, std::uint32_t> stupen_kvalita(std::uint8_t stupen, std::uint32_t q0, std::uint32_t m0) {
  auto minus = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0u; };
  const std::uint64_t m = m0;
  auto hrana = [&](std::uint64_t zmensena, std::uint64_t spodok) {
    return static_cast<std::uint32_t>(std::min(m, std::max(zmensena, spodok)));
  };
  switch (stupen) {
    case 0:
      return {q0, m0};
    case 1:
      return {std::max(minus(q0, 15), 35u), m0};
    case 2:
      return {std::max(minus(q0, 25), 30u), hrana(3 * m / 4, 800)};
    case 3:
      return {30u, hrana(5 * m / 8, 720)};
    default:
      return {25u, hrana(m / 2, 640)};
  }
}

bool tempo_dovoli(TempoStav& t, Cas teraz) {
  // If no pong has come within 3 s of the first ping, control is off for the rest of the state's
  // life.
  if (t.riadenie == Riadenie::caka_na_pong && t.prvy_ping && od(*t.prvy_ping, teraz) > seconds(3)) {
    jadro::dennik_zapis("vzdialená plocha: server neodpovedá na ping — bez riadenia toku (ako 0.8.3)");
    t.riadenie = Riadenie::vypnute;
    t.odoslane_pingy.clear();
  }
  if (t.riadenie == Riadenie::vypnute) return true;
  // When the oldest unanswered ping is over 15 s old, its pongs count as lost and sending resumes.
  if (!t.odoslane_pingy.empty() && od(t.odoslane_pingy.front(), teraz) > seconds(15)) {
    t.odoslane_pingy.clear();
    return true;
  }
  return t.odoslane_pingy.size() < 2;
}

std::pair<std::uint8_t, std::uint32_t> TempoRiadene::kvalita(std::uint8_t q0, std::uint32_t m0) {
  const auto [q, max] = stupen_kvalita(stav_.stupen, q0, m0);
  return {static_cast<std::uint8_t>(std::min<std::uint32_t>(q, 255)), max};
}

}  // namespace plocha
