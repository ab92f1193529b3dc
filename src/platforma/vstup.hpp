// Input posted to the desktop as if a person had made it: the pointer, its
// buttons and wheel, keys by their X keysym and single characters. The X11
// form (x11/) goes through the XTest extension; tests record the calls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace platforma {

// Where the pointer is on the desktop, in pixels, and which of its buttons
// are down (bit 0 button 1, bit 1 button 2, bit 2 button 3), whoever moved
// or pressed them.
struct StavMysi {
  int x = 0, y = 0;
  unsigned tlacidla = 0;

  bool operator==(const StavMysi&) const = default;
};

class VstupSystemu {
 public:
  virtual ~VstupSystemu() = default;
  // Whether input can be injected at all on this display.
  virtual bool mozne() = 0;
  // Each call answers false when the event could not be posted.
  // The pointer to a point of the desktop, in pixels.
  virtual bool pohyb(int x, int y) = 0;
  // A button (1 left, 3 right) pressed or released where the pointer is.
  virtual bool tlacidlo(int tlacidlo, bool dole) = 0;
  // Wheel steps: dy > 0 scrolls down, dx > 0 to the right.
  virtual bool koliesko(int dx, int dy) = 0;
  // The key that carries the keysym, pressed or released.
  virtual bool klaves(std::uint32_t keysym, bool dole) = 0;
  // Types one Unicode character (press and release), also one that no key
  // of the current keyboard layout carries.
  virtual bool znak(char32_t c) = 0;
  // The pointer as it is now; nothing when the system cannot tell.
  virtual std::optional<StavMysi> mys() { return std::nullopt; }
  // Where a move to (x, y) leaves the pointer: the system keeps it on the
  // screen.
  virtual std::pair<int, int> ciel_pohybu(int x, int y) { return {x, y}; }
  // While on, other programs' requests wait (on X11 the injector's
  // connection grabs the server), so that input another program posts
  // cannot come between a look at the pointer, the event after it and the
  // look after that. A device's own input is no request and is not held
  // back: the X server still takes it between the injector's requests, so
  // the look after the event may find the pointer moved. Nothing else may
  // be asked of the display meanwhile: other connections to it wait too.
  virtual void vyhradne(bool /*zapnut*/) {}
};

// The X server named by DISPLAY; one that answers false everywhere when none
// can be opened or it has no XTest.
std::shared_ptr<VstupSystemu> vstup_x11();

}  // namespace platforma
