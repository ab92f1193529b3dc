// The script the window `main` injects into the top frame of every page it
// shows: five quick taps into the top-right corner open the settings (by
// navigating to the settings sentinel address), and pinch zoom is given back
// to pages that forbid it.
#pragma once

#include <string>
#include <string_view>

namespace kiosk {

// The settings sentinel address: the navigation handler of `main` refuses it
// and opens the settings window instead.
inline constexpr std::string_view adresa_nastaveni = "https://portal.tellavora.sk/?kiosk-nastavenia=1";

std::string kiosk_init_skript();

}  // namespace kiosk
