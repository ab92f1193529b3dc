// An include that points up from the ground floor.
#include "kiosk/obsah.hpp"
#include "platforma/shell.hpp"
