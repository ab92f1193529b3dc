// Screen snapshots: the job that grabs the selected display and encodes it as
// JPEG, the snapshot state of one connection, the fingerprint that tells an
// unchanged picture, and what the pace control offers the snapshots.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platforma/snimanie.hpp"

namespace plocha {

using CasSnimok = std::chrono::steady_clock::time_point;

// Where the snapshots come from; process-wide. Until one is set, every
// snapshot fails.
void snimanie_platforma_nastav(std::shared_ptr<platforma::SnimanieMonitora> p);
// The X11 grabber of the screen-video component's capture, kept between grabs.
std::shared_ptr<platforma::SnimanieMonitora> snimanie_x11();

// One snapshot of the selected display: JPEG bytes with the longer edge at
// most `max` and the quality q limited to 30..95, or one error text.
// Blocking: runs on the blocking pool.
std::variant<std::string, std::string> snimka_urob(std::uint8_t q, std::uint32_t max);
inline bool snimka_ok(const std::variant<std::string, std::string>& v) { return v.index() == 0; }

// FNV-1a over every seventh byte, XORed with the length.
std::uint64_t odtlacok(std::string_view jpeg);

// What the snapshots need of the pace control. The form without pace
// control keeps the technician's own quality and never holds a snapshot back.
class TempoSnimok {
 public:
  virtual ~TempoSnimok() = default;
  // (q, max) of the current level for the technician's q0 and m0.
  virtual std::pair<std::uint8_t, std::uint32_t> kvalita(std::uint8_t q0, std::uint32_t m0) = 0;
  // The pong watch and the in-flight rule: false holds this tick's snapshot.
  virtual bool snimat_moze(CasSnimok teraz) = 0;
  virtual void ping_odoslany(CasSnimok zaciatok_odoslania) = 0;
  virtual void pong(CasSnimok teraz) = 0;
  virtual std::optional<double> ping_median() = 0;
  virtual std::uint32_t stupen() = 0;
};
class BezTempa : public TempoSnimok {
 public:
  std::pair<std::uint8_t, std::uint32_t> kvalita(std::uint8_t q0, std::uint32_t m0) override { return {q0, m0}; }
  bool snimat_moze(CasSnimok) override { return true; }
  void ping_odoslany(CasSnimok) override {}
  void pong(CasSnimok) override {}
  std::optional<double> ping_median() override { return std::nullopt; }
  std::uint32_t stupen() override { return 0; }
};

// The snapshot state of one connection.
struct SnimkyStav {
  explicit SnimkyStav(CasSnimok start);
  std::chrono::duration<double, std::milli> interval{66};
  CasSnimok posledna_snimka;
  std::uint64_t posledny_odtlacok = 0;
  CasSnimok posledne_odoslanie;
  bool ramec_ziadany = true;
  std::optional<CasSnimok> posledny_vstup;
  bool snimka_po_vstupe = true;
  std::uint32_t rovnake_za_sebou = 0;
  std::uint32_t divakov = 0;
  std::uint32_t q0 = 60, m0 = 1280;
  // statistics window
  CasSnimok okno_start;
  std::uint32_t okno_ramcov = 0;
  std::uint64_t okno_bajtov = 0;
  std::uint32_t okno_snimok = 0;
  double okno_trvanie_ms = 0;
  std::optional<CasSnimok> posledny_riadok_dennika;

  // An input command ended (or "domov"): a fresh picture soon.
  void po_vstupe(CasSnimok teraz);
  // Whether a snapshot is due now.
  bool na_rade(CasSnimok teraz) const;
  // The interval after a send that took `trvanie`.
  void interval_prisposob(std::chrono::duration<double, std::milli> trvanie);
};

// Milliseconds between two moments, 0 when the second is earlier.
double ms_medzi(CasSnimok od, CasSnimok po);

}  // namespace plocha
