// The menu-bar item: its menu, its icon and the menu's handler; the
// application icon that stands for the dock icon on this system.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jadro/aplikacia.hpp"
#include "platforma/shell.hpp"

namespace aplikacia {

using jadro::Aplikacia;

// The nine entries of the menu, top to bottom.
std::vector<platforma::PolozkaMenu> menu_polozky();

// The entry `ukoncit`: enabled, with the text "Ukončiť {product}…".
platforma::PolozkaMenu polozka_ukoncit_zostav(const std::string& text);

// The menu-bar icon: the embedded 44 × 44 template when it is a PNG, else
// the application icon, not a template; none when neither is.
struct IkonaListy {
  std::string png;
  bool sablona = false;
};
std::optional<IkonaListy> ikona_listy_vyber(const std::string* lista_png, const std::string* aplikacia_png);

// Whether the bytes carry a PNG image header.
bool png_je(const std::string& bajty);

// The whole item with id `tellavora`; none when no icon is available.
std::optional<platforma::Lista> lista_zostav(Aplikacia& app);

// The menu's handler; main thread.
void tray_menu_obsluz(Aplikacia& app, const std::string& id);

// Enables or disables the entry `plocha_koniec` (the remote desktop, while a
// technician is connected); callable from any thread.
void plocha_koniec_povol(Aplikacia& app, bool povolena);

// Sets the application icon from PNG bytes; does nothing away from the main
// thread or when the bytes are no image.
void ikona_docku_nastav(Aplikacia& app, const std::string& png);

}  // namespace aplikacia
