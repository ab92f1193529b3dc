#include "platforma/gtk/skratky_gtk.hpp"

#include <keybinder.h>

namespace platforma::gtk {

namespace {

void stlacena(const char*, void* d) {
  // keybinder tells presses only.
  (*static_cast<std::function<void(bool)>*>(d))(true);
}

}  // namespace

SkratkyGtk::~SkratkyGtk() {
  for (const auto& [klavesy, f] : obsluhy_) keybinder_unbind(klavesy.c_str(), &stlacena);
}

bool SkratkyGtk::inicializuj(std::string&) {
  if (!zapnute_) {
    keybinder_init();
    // Bindings are matched by their keys and modifiers as given: in the
    // default "cooked" mode a binding with Shift never fires.
    keybinder_set_use_cooked_accelerators(FALSE);
    zapnute_ = true;
  }
  return true;
}

bool SkratkyGtk::registruj(const std::string& klavesy, std::function<void(bool)> f) {
  if (!zapnute_ || obsluhy_.count(klavesy)) return false;
  auto obsluha = std::make_unique<std::function<void(bool)>>(std::move(f));
  if (!keybinder_bind(klavesy.c_str(), &stlacena, obsluha.get())) return false;
  obsluhy_[klavesy] = std::move(obsluha);
  return true;
}

}  // namespace platforma::gtk
