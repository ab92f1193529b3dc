// The desktop shell as the rest of the program sees it: windows looked up by
// label and events to the interface. The window-system implementation and a
// window-less one stand behind it.
#pragma once

#include <string>
#include <string_view>

namespace platforma {

class Okno {
 public:
  virtual ~Okno() = default;
  // Window operations; their failures change nothing the user can do and
  // are ignored. Called on the main thread.
  virtual void odminimalizuj() = 0;
  virtual void ukaz() = 0;
  virtual void skry() = 0;
  virtual void zameraj() = 0;
  virtual bool viditelne() const = 0;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // The window with the label, or null. Main thread only.
  virtual Okno* okno(std::string_view label) = 0;
  // Emits an event without payload to the interface of every window;
  // callable from any thread; a failure is ignored.
  virtual void udalost_posli(std::string_view meno) = 0;

  // Shows a brand: the menu-bar item's icon and tooltip and the application
  // icon; `dochadzka` selects the attendance brand's icon, else the product's.
  // Main thread only; failures leave the previous icon in place.
  virtual void znacka_zobraz(std::string_view /*nazov*/, bool /*dochadzka*/) {}
};

}  // namespace platforma
