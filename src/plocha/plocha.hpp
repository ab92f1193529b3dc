// The remote-desktop session slot as the rest of the program sees it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "jadro/aplikacia.hpp"
#include "jadro/relacia.hpp"

namespace plocha {

// Starts a session (or answers why not); the answer is one Slovak text.
std::string plocha_spusti(jadro::Aplikacia& app, const std::string& api, const std::string& poverenie,
                          const std::string& relacia, const std::optional<std::string>& podpora_id);

// Ends the running session; true when one ran.
bool plocha_relacia_ukonci(jadro::Aplikacia& app);

// Whether a session is held.
bool plocha_bezi(jadro::Aplikacia& app);

// When the last session ended, Unix seconds (0: none since start).
std::int64_t relacia_koniec_cas(jadro::Aplikacia& app);

// A copy of the live session's facts; nothing while no session is held.
std::optional<jadro::RelaciaInfo> relacia_info_skopiruj(jadro::Aplikacia& app);

// The slot as the ground floor's session service, for the other subsystems.
jadro::SluzbaRelacie relacia_sluzba();

}  // namespace plocha
