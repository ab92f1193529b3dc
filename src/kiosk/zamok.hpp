// The kiosk lock of the window `main`.
#pragma once

#include "jadro/aplikacia.hpp"

namespace kiosk {

// Whether the kiosk lock holds: the setting `kiosk` is on, the device is
// paired and now is not earlier than the temporary unlock deadline.
bool kiosk_zamknute(jadro::Aplikacia& app);

// Applies the kiosk lock to the window `main` (full screen, on top, not
// closable, focused while locked); callable from any thread, the window work
// runs on the main thread.
void kiosk_zamok_uplatni(jadro::Aplikacia& app);

}  // namespace kiosk
