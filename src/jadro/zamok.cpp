#include "jadro/zamok.hpp"

#include "jadro/dennik.hpp"

namespace jadro {

bool kiosk_zamknute(Aplikacia& app) {
  const auto n = app.jadro().nastavenia_ziskaj();
  const auto odomknute_do = app.jadro().beh_klonuj().odomknute_do;
  return n.kiosk && n.sparovane() && !(cas_zisti() < odomknute_do);
}

void kiosk_zamok_uplatni(Aplikacia&) {
  // Without a window system there is no window to lock.
}

void aplikacia_ukonci(Aplikacia& app, int kod) { app.hlavne().ukonci(kod); }

}  // namespace jadro
