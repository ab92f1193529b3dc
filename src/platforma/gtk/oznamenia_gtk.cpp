/*
 * Shows desktop notifications through libnotify, which inicializuj must set up before ukaz can
 * show anything.
 */
#include "platforma/gtk/oznamenia_gtk.hpp"

#include <libnotify/notify.h>

#include "platforma/gtk/vlastne.hpp"

namespace platforma::gtk {

bool OznameniaGtk::inicializuj(const std::string& produkt, std::string& chyba) {
  if (notify_is_initted() || notify_init(produkt.c_str())) return true;
  chyba = "oznámenia sa nepodarilo zapnúť";
  return false;
}

bool OznameniaGtk::ukaz(const std::string& titulok, const std::string& text) {
  if (!notify_is_initted()) return false;
  auto n = prevezmi(notify_notification_new(titulok.c_str(), text.c_str(), nullptr));
  GError* chyba = nullptr;
  const bool ok = notify_notification_show(n.get(), &chyba);
  // Any error set by the show call is only freed; the caller learns just true or false.
  prevezmi(chyba);
  return ok;
}

}  // namespace platforma::gtk
