// System notifications on libnotify.
#pragma once

#include <string>

namespace platforma::gtk {

class OznameniaGtk {
 public:
  // Registers the application by its product name; false with the reason.
  bool inicializuj(const std::string& produkt, std::string& chyba);
  bool ukaz(const std::string& titulok, const std::string& text);
};

}  // namespace platforma::gtk
