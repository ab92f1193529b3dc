// Application setup: run once on the main thread before the first event.
#pragma once

#include "jadro/aplikacia.hpp"

namespace jadro {

void aplikacia_priprav(Aplikacia& app, bool na_pozadi);

}  // namespace jadro
