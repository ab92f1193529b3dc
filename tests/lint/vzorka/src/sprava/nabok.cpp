// An include that points sideways to a later subsystem.
#include "plocha/plocha.hpp"
#include "kiosk/obsah.hpp"
