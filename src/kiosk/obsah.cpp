#include "kiosk/obsah.hpp"

namespace kiosk {

void obsah_zobraz(jadro::Aplikacia&) {
  // The content choice and the kiosk navigation come with the kiosk page.
}

}  // namespace kiosk
