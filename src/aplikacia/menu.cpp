/*
 * Builds the menu-bar item and answers its menu. lista_zostav picks the icon through
 * ikona_listy_vyber from the embedded icons, takes its entries from menu_polozky and routes each
 * chosen entry id to tray_menu_obsluz. plocha_koniec_povol and ikona_docku_nastav change the shell
 * afterwards. The first posts its change to the main thread; the second acts only when already on
 * it.
 */
#include "aplikacia/menu.hpp"

#include "jadro/dennik.hpp"
#include "aktualizacie/kontrola.hpp"
#include "aplikacia/start.hpp"
#include "kiosk/nastavenia_okno.hpp"
#include "kiosk/obsah.hpp"
#include "konfig.hpp"
#include "plocha/plocha.hpp"
#include "platforma/gtk/aktiva.hpp"

namespace aplikacia {

using namespace jadro;

platforma::PolozkaMenu polozka_ukoncit_zostav(const std::string& text) { return {"ukoncit", text, true, false}; }

std::vector<platforma::PolozkaMenu> menu_polozky() {
  const std::string produkt = konfig::produkt;
  return {
      {"stav", produkt, false, false},
      {"", "", true, true},
      {"obnov", "Obnoviť stránku", true, false},
      {"podpora", "Vzdialená podpora kódom…", true, false},
      {"nastavenia", "Nastavenia…", true, false},
      {"aktualizacie", "Skontrolovať aktualizácie…", true, false},
      {"plocha_koniec", "Ukončiť vzdialenú podporu", false, false},
      {"", "", true, true},
      polozka_ukoncit_zostav("Ukončiť " + produkt + "…"),
  };
}

bool png_je(const std::string& b) {
  // Checks the eight-byte PNG signature and the "IHDR" chunk type at offset 12, which sits after
  // the first chunk's four-byte length. The size > 24 test keeps both compares in range.
  static const std::string podpis("\x89PNG\r\n\x1a\n", 8);
  return b.size() > 24 && b.compare(0, 8, podpis) == 0 && b.compare(12, 4, "IHDR") == 0;
}

std::optional<IkonaListy> ikona_listy_vyber(const std::string* lista_png, const std::string* aplikacia_png) {
  // A usable lista.png wins and is marked as a template; otherwise icon.png is used as a plain
  // image.
  if (lista_png && png_je(*lista_png)) return IkonaListy{*lista_png, true};
  if (aplikacia_png && png_je(*aplikacia_png)) return IkonaListy{*aplikacia_png, false};
  return std::nullopt;
}

std::optional<platforma::Lista> lista_zostav(Aplikacia& app) {
  const auto ikona = ikona_listy_vyber(platforma::aktivum_obsah(platforma::aktiva_ikon(), "/lista.png"),
                                       platforma::aktivum_obsah(platforma::aktiva_ikon(), "/icon.png"));
  if (!ikona) return std::nullopt;
  platforma::Lista l;
  l.id = "tellavora";
  l.ikona_png = ikona->png;
  l.sablona = ikona->sablona;
  l.popis = konfig::produkt;
  l.menu = menu_polozky();
  // The handler keeps a reference to app, so app must outlive the menu-bar item.
  l.obsluha = [&app](const std::string& id) { tray_menu_obsluz(app, id); };
  return l;
}

void tray_menu_obsluz(Aplikacia& app, const std::string& id) {
  // Ids not listed here fall through with no effect.
  if (id == "obnov") {
    kiosk::obsah_zobraz(app);
  } else if (id == "podpora") {
    podpora_otvor(app);
  } else if (id == "nastavenia") {
    kiosk::nastavenia_otvor(app, "/nastavenia");
  } else if (id == "aktualizacie") {
    // The update entry opens the support window first, then starts the check from the menu.
    podpora_otvor(app);
    aktualizacie::aktualizacia_kontrola_z_menu(app);
  } else if (id == "plocha_koniec") {
    if (plocha::plocha_relacia_ukonci(app)) dennik_zapis("vzdialená plocha: ukončená z lišty");
  } else if (id == "ukoncit") {
    // Quit does not end the program here; it opens the settings window on its quit screen.
    kiosk::nastavenia_otvor(app, "/ukoncit");
  }
}

void plocha_koniec_povol(Aplikacia& app, bool povolena) {
  // povolena is captured by value and app by reference; the change runs later on the main thread.
  app.hlavne().posli([&app, povolena] { app.shell().polozka_povol("plocha_koniec", povolena); });
}

void ikona_docku_nastav(Aplikacia& app, const std::string& png) {
  // Calls from other threads return silently, with no change.
  if (!app.hlavne().som_hlavne()) return;
  app.shell().ikona_aplikacie_nastav(png);
}

}  // namespace aplikacia
