// The technician's input injected into the desktop: pointer, wheel, keys by
// their names and typed text, each command inside an injection window so
// that the idle measurement does not take it for the person's own input.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platforma/shell.hpp"
#include "platforma/vstup.hpp"
#include "plocha/protokol.hpp"

namespace plocha {

// Where input goes; process-wide. Until one is set, no input is possible.
void vstup_platforma_nastav(std::shared_ptr<platforma::VstupSystemu> p);
std::shared_ptr<platforma::VstupSystemu> vstup_platforma();

// What became of one command.
struct VysledokVstupu {
  // The text for the technician when the command failed.
  std::optional<std::string> chyba;
  // The person at the computer is using the pointer: the command's pointer
  // events were dropped (from the first one on that found the pointer
  // taken), and a button it had pressed was released.
  bool zahodeny = false;

  bool operator==(const VysledokVstupu&) const = default;
};

// Injects one command. Blocking (pauses of the command included): runs on
// the blocking pool. Once `zastavene` answers true (the session was
// stopped), nothing more of the command goes out: a button it holds goes
// up, a modifier it holds is let go.
VysledokVstupu vstup_vloz(const VstupPrikaz& prikaz, const std::function<bool()>& zastavene = {});

// The person's use of the pointer comes before the technician's. Before each
// of its events the injector looks whether the pointer is as it left it,
// and after each pointer event whether the pointer is where that event put
// it. When it was moved elsewhere or a button is down that the injector did
// not press, the person has it: the technician's input (pointer, keys and
// text) waits until the person has left the pointer alone (all buttons up,
// off the session bar) for `mys_pokoj_ms`; what comes meanwhile is dropped.
// A pointer over the bar stays the person's for as long as it is there.
inline constexpr std::int64_t mys_pokoj_ms = 1000;

struct StrazMysi {
  // How the injector left the pointer (nothing before its first look).
  std::optional<platforma::StavMysi> nas;
  // The person has the pointer: how it was last seen, and when it last
  // changed (or was last seen over the bar).
  bool osoba = false;
  platforma::StavMysi videny;
  std::int64_t zmena_ms = 0;
  // When the pointer was last looked at or moved by the injector.
  std::optional<std::int64_t> pozorovane_ms;
};

// Where the session bar lies on the desktop, in pixels (its outer frame),
// and since when it lies there (`hodiny_ms`).
struct OblastPruhu {
  platforma::Obdlznik miesto;
  std::int64_t od_ms = 0;
};

// Whether the technician's input may go now, given the pointer as it is, the
// session bar's area, the system's idle reading (seconds since the last
// input of any kind; not a number when unknown; read only when the pointer
// has changed, or rests on the bar at the first look) and the time
// (`hodiny_ms`). The first look (nothing known) takes the pointer as it is,
// unless a button is down or it rests on the bar after input that came
// since the bar took its place.
bool mys_volna(StrazMysi& z, const platforma::StavMysi& stav, const std::optional<OblastPruhu>& pruh,
               const std::function<double()>& necinnost, std::int64_t teraz_ms);
// The pointer as it is just after an event of the injector, which should
// have left it as `ocakavany` (the place it moved to, as the system keeps it
// on the screen, and the buttons the injector holds). Anything else is the
// person's doing: answers false, and the pointer is the person's from now.
bool mys_nasa(StrazMysi& z, const platforma::StavMysi& stav, const platforma::StavMysi& ocakavany,
              std::int64_t teraz_ms);
// Forgets what the injector knows of the pointer: a new session takes the
// pointer as it finds it.
void mys_zabudni();

// Where the session bar lies while a technician may steer (the connected
// bar or pill); nothing otherwise. The bar is the person's: the technician's
// pointer never acts on it, and a person's pointer over it holds the
// technician's input back for as long as it stays there. Any thread.
void pruh_oblast_nastav(std::optional<platforma::Obdlznik> oblast);
std::optional<OblastPruhu> pruh_oblast();

// Whether the platform can inject at all (the first of its refusals is the
// only one the technician is told on a connection).
bool vstup_mozny();

// The text "ovládanie nejde …" given when injection is not possible.
extern const char* const vstup_nemozny_text;

// The text as UTF-16 pieces of at most 20 code units that never split a
// surrogate pair.
std::vector<std::u16string> text_kusy(std::string_view text);

// A drag's steps and the pause between them, in milliseconds.
struct KrokyTahu {
  std::uint32_t krokov = 1;
  std::uint32_t pauza_ms = 4;
};
KrokyTahu tah_kroky(std::uint32_t ms);

}  // namespace plocha
