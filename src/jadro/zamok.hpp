// The kiosk lock of the window `main`, and the guards of closing `main` and of
// exiting the application.
#pragma once

#include <chrono>
#include <functional>

#include "jadro/aplikacia.hpp"
#include "platforma/shell.hpp"

namespace jadro {

// Whether the kiosk lock holds: the setting `kiosk` is on, the device is
// paired and now is not earlier than the temporary unlock deadline.
bool kiosk_zamknute(Aplikacia& app);

// Applies the kiosk lock to the window `main` (full screen, on top, not
// closable, focused while locked); callable from any thread, the window work
// runs on the main thread.
void kiosk_zamok_uplatni(Aplikacia& app);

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

// Ends the application with the status (a program's own exit: not guarded
// by the kiosk lock, but a running session is ended first).
void aplikacia_ukonci(Aplikacia& app, int kod);

inline constexpr std::chrono::milliseconds pauza_po_relacii{600};

}  // namespace jadro
