// The technician's input injected into the desktop: pointer, wheel, keys by
// their names and typed text, each command inside an injection window so
// that the idle measurement does not take it for the person's own input.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platforma/vstup.hpp"
#include "plocha/protokol.hpp"

namespace plocha {

// Where input goes; process-wide. Until one is set, no input is possible.
void vstup_platforma_nastav(std::shared_ptr<platforma::VstupSystemu> p);
std::shared_ptr<platforma::VstupSystemu> vstup_platforma();

// Injects one command; nothing, or the text for the technician. Blocking
// (pauses of the command included): runs on the blocking pool.
std::optional<std::string> vstup_vloz(const VstupPrikaz& prikaz);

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
