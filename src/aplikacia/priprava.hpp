// Application setup: run once on the main thread before the first event. It
// wires the shortcuts and notifications, the menu-bar item, the window `main`,
// the start line, the first content with its lock and brand, the background
// tasks, the updater and the login item, in that order.
#pragma once

#include <optional>
#include <string>

#include "jadro/aplikacia.hpp"
#include "platforma/shell.hpp"

namespace aplikacia {

using jadro::Aplikacia;

// The parameters of the window `main`.
platforma::OknoParametre hlavne_okno_parametre(Aplikacia& app);

// Answers nothing, or the error of the step that aborted setup (later steps
// did not run).
std::optional<std::string> aplikacia_priprav(Aplikacia& app, bool na_pozadi);

// The login-item upkeep: the item exists exactly while permanent grants do.
void autostart_udrzuj(Aplikacia& app);

}  // namespace aplikacia
