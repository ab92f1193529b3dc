// The session bar's status and the bar's commands.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"
#include "platforma/shell.hpp"
#include "plocha/zostava.hpp"

namespace plocha {

// What the session bar shows: the session status and the bar's pill flag.
struct PruhStav {
  std::string faza = "nic";  // "nic", "pripojeny" or "ziadost"
  std::string druh;          // "suhlas" or "pritomnost" while a request waits
  bool bez_obsluhy = false;
  bool trvaly = false;
  std::string technik;
  std::int64_t ziadost_do = 0;
  std::string udalost;
  std::int64_t udalost_at = 0;
  bool maly = false;

  bool operator==(const PruhStav&) const = default;
};

nlohmann::ordered_json pruh_stav_json(const PruhStav& s);

// A snapshot of the session status with the bar's pill flag.
PruhStav plocha_stav_zostav(jadro::Aplikacia& app);

// The saved layout of the bar ("pruh.json").
struct Poloha {
  bool maly = false;
  std::optional<std::string> monitor;
  std::optional<double> fx, fy;

  bool operator==(const Poloha&) const = default;
};

// The file form: {"maly":…,"monitor":…,"fx":…,"fy":…}, compact.
std::string pruh_uloz(const Poloha& p);
// The object form or the four values as an array; anything else (a repeated
// key, a wrong type, no JSON) gives the default record.
Poloha pruh_rozober(std::string_view text);
std::filesystem::path pruh_cestu_zostav();
// The cached layout, read from the file on first use.
Poloha pruh_nacitaj(jadro::Aplikacia& app);
// Replaces the cached layout (after its file was written, or failed to be).
void pruh_poloha_nahrad(jadro::Aplikacia& app, const Poloha& p);

// Asks the main thread to show the bar for the session's phase as it is when
// the work runs there ("nic" removes it).
void pruh_obnov(jadro::Aplikacia& app);
// Main thread: builds, reshapes, shows or removes the bar window "plocha".
// The bar's page reads its status again on the interface event "pruh", which
// comes once the window has the size of the phase's layout (at once when the
// size stays; after at most a few seconds when the window system does not
// give it), so that the page draws a phase only in a window of its size.
void pruh_ukaz(jadro::Aplikacia& app, const std::string& faza);
// The bar's logical size in a phase with the pill flag of the layout.
std::pair<double, double> pruh_velkost(const std::string& faza, bool maly);

// Where a bar of the logical size goes on a monitor, in physical pixels: at
// the top centre of the work area, a margin of 16 points below its top, or
// at the fractions of the room the work area leaves (0 left or top, 1 right
// or bottom; not finite counts as 0.5, the rest is clamped). The size is
// scaled by the monitor's factor and kept within the work area.
platforma::Obdlznik miesto_hore_zisti(const platforma::MonitorOkien& m, double sirka, double vyska);
platforma::Obdlznik miesto_podielom_zisti(const platforma::MonitorOkien& m, double sirka, double vyska, double fx,
                                          double fy);

// The bar window's events: a close is refused while a session shows; a move
// the program did not cause is snapped and saved once it settles; a change of
// scale lays the request out afresh and counts as a move otherwise; a change
// of the frame that gives the window the size of its new layout sends "pruh".
void pruh_udalost_okna(jadro::Aplikacia& app, platforma::UdalostOkna& u);
// How long the bar's page may take to come back after its process ended
// (pruh_navrat_limit, a value of the build in plocha/zostava.hpp), and how
// long it must then last.
inline constexpr std::chrono::seconds pruh_pokoj_po_navrate{60};
// Main thread: the bar's page process ended without the program asking. The
// page is loaded again and draws the session as it is then; it is back once
// the window shows it (the shell's `ukazane`). A page that is not back
// within `pruh_navrat_limit`, or ends again before it is back or within
// `pruh_pokoj_po_navrate` of coming back, leaves the person without
// End: a session then ends as End in the bar ends it (one the person has
// allowed, as soon as it is admitted), and a request waiting for the
// person's answer is declined.
void pruh_stranka_skoncila(jadro::Aplikacia& app, platforma::Okno& okno, platforma::KoniecStranky dovod);

// Main thread: snaps the bar inside the work area of its monitor and saves
// that monitor and the fractions of its place.
void pruh_presun(jadro::Aplikacia& app);

// Main thread: the menu-bar item's tooltip and text and the menu entry that
// ends the session, while a technician is connected or not.
void pripojeny_indikator_ukaz(jadro::Aplikacia& app, bool pripojeny);

// The bar commands.
jadro::Odpoved plocha_stav(jadro::Aplikacia& app);
jadro::Odpoved plocha_odpoved(jadro::Aplikacia& app, bool ok);
jadro::Odpoved plocha_ukonci(jadro::Aplikacia& app);
jadro::Odpoved plocha_maly(jadro::Aplikacia& app, bool maly);

}  // namespace plocha
