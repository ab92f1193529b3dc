// Global shortcuts on keybinder: key grabs on the root window, in GTK's
// accelerator syntax ("<Super><Shift>k").
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace platforma::gtk {

class SkratkyGtk {
 public:
  SkratkyGtk() = default;
  ~SkratkyGtk();
  SkratkyGtk(const SkratkyGtk&) = delete;
  SkratkyGtk& operator=(const SkratkyGtk&) = delete;

  bool inicializuj(std::string& chyba);
  // False when not initialised, taken already or the keys cannot be grabbed.
  bool registruj(const std::string& klavesy, std::function<void(bool stlacene)> f);
  bool registrovana(const std::string& klavesy) const { return obsluhy_.count(klavesy) > 0; }

 private:
  bool zapnute_ = false;
  // The handlers keybinder calls, kept here until their binding is gone.
  std::map<std::string, std::unique_ptr<std::function<void(bool)>>> obsluhy_;
};

}  // namespace platforma::gtk
