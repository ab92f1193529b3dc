// What the window `main` shows.
#pragma once

#include "jadro/aplikacia.hpp"

namespace kiosk {

// Decides from the settings what `main` shows and loads it.
void obsah_zobraz(jadro::Aplikacia& app);

}  // namespace kiosk
