// The screen of the X11 display named by DISPLAY: a grab of the root window
// and the primary monitor from XRandR.
#pragma once

#include <memory>

#include "platforma/obrazovka.hpp"

namespace platforma {

std::shared_ptr<Obrazovka> obrazovka_x11();

}  // namespace platforma
