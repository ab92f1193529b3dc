// The settings window `nastavenia`: the settings screen and the quit
// confirmation of the interface, never shown in the kiosk window.
#pragma once

#include <string>

#include "jadro/aplikacia.hpp"
#include "platforma/shell.hpp"

namespace kiosk {

// The parameters a new settings window is built with at the route.
platforma::OknoParametre nastavenia_okno_parametre(const std::string& trasa);

// Opens the settings window at the route ("/nastavenia", "/ukoncit"), or
// turns the one existing window to it and brings it to the front. Failures
// are ignored. Callable from any thread (the window work runs on the main
// thread; from another thread it is queued there).
void nastavenia_otvor(jadro::Aplikacia& app, const std::string& trasa);

}  // namespace kiosk
