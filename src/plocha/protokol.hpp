// What travels on the session socket: the reader of the technician's
// messages and the builders of the device's own messages. Pure code: no
// socket, no clock, no display is touched here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "plocha/suhlas.hpp"

namespace plocha {

// One input command of the technician; fractions are already clamped to 0..1.
namespace vstup {
struct Tap {
  double x = 0, y = 0;
  bool operator==(const Tap&) const = default;
};
struct Dlho {
  double x = 0, y = 0;
  bool operator==(const Dlho&) const = default;
};
struct Tah {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::uint32_t ms = 300;
  bool operator==(const Tah&) const = default;
};
struct Klaves {
  std::string k;
  std::vector<std::string> mod;  // of "ctrl", "alt", "shift", "cmd", in this order
  bool operator==(const Klaves&) const = default;
};
struct Text {
  std::string s;
  bool operator==(const Text&) const = default;
};
struct Enter {
  bool operator==(const Enter&) const = default;
};
struct Koliesko {
  double x = 0, y = 0;
  std::int32_t dx = 0, dy = 0;
  bool operator==(const Koliesko&) const = default;
};
struct Pohyb {
  double x = 0, y = 0;
  bool operator==(const Pohyb&) const = default;
};
}  // namespace vstup
using VstupPrikaz = std::variant<vstup::Tap, vstup::Dlho, vstup::Tah, vstup::Klaves, vstup::Text,
                                 vstup::Enter, vstup::Koliesko, vstup::Pohyb>;

// One accepted message of the technician.
namespace prikaz {
struct Stav {
  std::uint32_t divakov = 0;
  bool operator==(const Stav&) const = default;
};
struct Vstup {
  VstupPrikaz vstup;
  bool operator==(const Vstup&) const = default;
};
struct Kvalita {
  std::uint32_t q = 60;
  std::uint32_t max = 1280;
  bool operator==(const Kvalita&) const = default;
};
struct Rezim {
  bool video = false;
  bool operator==(const Rezim&) const = default;
};
struct Klucovy {
  bool operator==(const Klucovy&) const = default;
};
struct Koniec {
  std::string dovod = "ukončené";
  bool operator==(const Koniec&) const = default;
};
// A file-transfer message, handed on unread with its name.
struct Subor {
  std::string nazov;
  nlohmann::json sprava;
  bool operator==(const Subor&) const = default;
};
struct Nastavenie {
  NastavenieRelacie nastavenie;
  bool operator==(const Nastavenie&) const = default;
};
struct Monitor {
  std::uint32_t i = 0;
  bool operator==(const Monitor&) const = default;
};
struct Schranka {
  std::string s;
  bool operator==(const Schranka&) const = default;
};
struct SchrankaZiadost {
  bool operator==(const SchrankaZiadost&) const = default;
};
}  // namespace prikaz
using PrikazTechnika =
    std::variant<prikaz::Stav, prikaz::Vstup, prikaz::Kvalita, prikaz::Rezim, prikaz::Klucovy, prikaz::Koniec,
                 prikaz::Subor, prikaz::Nastavenie, prikaz::Monitor, prikaz::Schranka, prikaz::SchrankaZiadost>;

// Reads one text frame of the technician (other than "pong"); nothing for a
// message that is not accepted. Never fails.
std::optional<PrikazTechnika> sprava_technika_rozober(std::string_view text);

// The text cut to its first n Unicode characters.
std::string znaky_prvych(std::string_view text, std::size_t n);
// The number of Unicode characters of a text.
std::size_t znakov(std::string_view text);

// One JSON object as the compact text of a frame, keys in ascending byte
// order; text that is not UTF-8 is sent with replacement characters.
std::string sprava_zostav(const nlohmann::json& objekt);

// The display facts "info" carries.
struct InfoMonitor {
  std::uint64_t i = 0;
  std::uint32_t id = 0;
  double w = 0, h = 0;
  bool hlavny = false;
  std::string nazov;
};
struct InfoVstup {
  double w = 0, h = 0;                // the selected display
  std::vector<InfoMonitor> monitory;  // every display, main first
  std::uint64_t monitor = 0;          // index of the selected display
  std::string model;
  std::string os;
  std::string verzia;
};
nlohmann::json info_zostav(const InfoVstup& v);

nlohmann::json zije_zostav();
nlohmann::json udalost_sprava(std::string_view s);
std::string udalost_zostav(std::string_view s);
nlohmann::json chyba_zostav(std::string_view s);
nlohmann::json koniec_zostav();
nlohmann::json pritomnost_zostav();
// {"ok": ok, "t": "potvrdenie"}
nlohmann::json potvrdenie_zostav(bool ok);
nlohmann::json potvrdenie_trvaly_zostav(std::uint64_t grant);
nlohmann::json potvrdenie_bez_obsluhy_zostav(std::uint64_t necinny_s);

// One statistics window of snapshot mode.
struct StatOkno {
  double sekund = 0;          // window length
  std::uint64_t snimok = 0;   // snapshots sent
  std::uint64_t bajtov = 0;   // their bytes
  double cas_uloh_ms = 0;     // summed duration of the jobs that produced an image
  std::uint64_t uloh = 0;     // how many did
  double interval_ms = 0;
  std::optional<double> ping_ms;
  std::uint32_t q = 0, max = 0, stupen = 0;
};
nlohmann::json stat_zostav(const StatOkno& o);

}  // namespace plocha
