// Pace control of snapshots: round-trip samples from "ping"/"pong", their
// median against a slowly drifting base, and the quality level 0..4 that
// chooses the next snapshot's JPEG quality and edge. Pure: every moment is
// given by the caller, nothing here reads a clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <utility>

#include "plocha/snimky.hpp"

namespace plocha {

enum class Riadenie { caka_na_pong, zapnute, vypnute };

// The pace state of one connection, owned by the session loop.
struct TempoStav {
  using Cas = std::chrono::steady_clock::time_point;

  std::optional<double> posledne_rtt;     // ms
  std::deque<Cas> odoslane_pingy;         // send starts of frames whose pong is outstanding, oldest first
  std::deque<double> vzorky;              // the last samples (ms), at most 8
  std::chrono::milliseconds drzanie{4000};  // how long the link must stay quiet before the level goes down
  std::optional<Cas> prvy_ping;
  std::optional<Cas> posledne_zlepsenie;
  std::optional<Cas> posledny_pong;
  std::optional<Cas> posledna_zmena;
  std::optional<Cas> dobre_od;
  double zakladne_rtt = std::numeric_limits<double>::max();  // ms
  Riadenie riadenie = Riadenie::caka_na_pong;
  std::uint8_t stupen = 0;
};

TempoStav tempo_zacni();

// Records the frame whose "ping" has just gone out, by its send start.
void ping_zaznamenaj(TempoStav& t, TempoStav::Cas odoslanie);

// One "pong" arrived at `teraz`.
void pong_spracuj(TempoStav& t, TempoStav::Cas teraz);

// The median of the samples (the upper middle one for an even count); the
// last sample when none is kept; nothing before the first.
std::optional<double> ping_median(const TempoStav& t);

// JPEG quality and longest edge of a level for the technician's quality q0
// and edge m0.
std::pair<std::uint32_t, std::uint32_t> stupen_kvalita(std::uint8_t stupen, std::uint32_t q0, std::uint32_t m0);

// The checks of each snapshot tick before a snapshot is taken: a link that
// has not answered the first ping within 3 s switches pace control off for
// the connection (journalled); pongs outstanding for over 15 s are
// forgotten; otherwise two unanswered frames hold the next snapshot back.
// Answers whether a snapshot may be taken now.
bool tempo_dovoli(TempoStav& t, TempoStav::Cas teraz);

// Pace control as the snapshots of one connection use it.
class TempoRiadene final : public TempoSnimok {
 public:
  std::pair<std::uint8_t, std::uint32_t> kvalita(std::uint8_t q0, std::uint32_t m0) override;
  bool snimat_moze(CasSnimok teraz) override { return tempo_dovoli(stav_, teraz); }
  void ping_odoslany(CasSnimok zaciatok) override { ping_zaznamenaj(stav_, zaciatok); }
  void pong(CasSnimok teraz) override { pong_spracuj(stav_, teraz); }
  std::optional<double> ping_median() override { return plocha::ping_median(stav_); }
  std::uint32_t stupen() override { return stav_.stupen; }

 private:
  TempoStav stav_ = tempo_zacni();
};

}  // namespace plocha
