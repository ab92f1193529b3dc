// The guards of closing `main` and of exiting the application.
#pragma once

#include <chrono>
#include <functional>

#include "jadro/aplikacia.hpp"
#include "platforma/shell.hpp"

namespace aplikacia {

using jadro::Aplikacia;

// The window-event listener of `main`: a close request on a locked kiosk
// opens the quit confirmation; with permanent grants the window only hides.
void zatvorenie_okna_obsluz(Aplikacia& app, platforma::UdalostOkna& udalost);

// The run-event handler: an exit request without a code on a locked kiosk
// opens the quit confirmation; every exit that goes ahead ends a running
// remote session first (then journals it and waits 600 ms).
void udalost_behu_obsluz(Aplikacia& app, platforma::UdalostBehu& udalost);
// The same with the operation that ends a running session (true when one ran).
void udalost_behu_obsluz(Aplikacia& app, platforma::UdalostBehu& udalost,
                         const std::function<bool()>& relacia_ukonci);

inline constexpr std::chrono::milliseconds pauza_po_relacii{600};

}  // namespace aplikacia
