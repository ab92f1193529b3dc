// The kiosk lock of the window `main` and the program's own exit.
#pragma once

#include "jadro/aplikacia.hpp"

namespace jadro {

// Whether the kiosk lock holds: the setting `kiosk` is on, the device is
// paired and the temporary unlock deadline is not in the future.
bool kiosk_zamknute(Aplikacia& app);

// Applies the kiosk lock to the window `main`; callable from any thread (the
// window work runs on the main thread).
void kiosk_zamok_uplatni(Aplikacia& app);

// Ends the application with the status (a program's own exit: not guarded
// by the kiosk lock).
void aplikacia_ukonci(Aplikacia& app, int kod);

}  // namespace jadro
