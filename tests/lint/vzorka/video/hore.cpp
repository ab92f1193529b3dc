// The video layer may not reach the kiosk.
#include "kiosk/obsah.hpp"
