#include "aplikacia/konfiguracia.hpp"

#include "konfig.hpp"

namespace aplikacia {


Konfiguracia konfiguracia_zostav() {
  Konfiguracia k;
  k.produkt = konfig::produkt;
  k.verzia = konfig::verzia;
  k.identifikator = konfig::identifikator;
  k.nazov_balika = "tellavora";
  k.popis =
      "Tellavora — kiosk pre Mac (a neskôr iPad/iPhone/Windows): spárovaný s Tellavora API, ovládaný z Zunala alebo "
      "portálu";
  k.ikony = {"ikona-podpora/icon.png", "ikona-podpora/icon.ico", "ikona-podpora/icon.icns"};
  k.aktualizacie.verejny_kluc = konfig::aktualizacie_kluc;
  k.aktualizacie.adresy = {std::string(konfig::aktualizacie_adresa) + "/latest.json"};
  k.aktualizacie.rezim_instalacie = "passive";

  // Every window may listen to events; the session bar alone may move its
  // window; the main and settings windows may ask about global shortcuts; the
  // settings window may close itself (its quit screen's "Späť").
  const std::set<std::string> zaklad = {"event:listen", "event:unlisten", "event:emit"};
  k.opravnenia["main"] = zaklad;
  k.opravnenia["main"].insert("global-shortcut:is-registered");
  k.opravnenia["nastavenia"] = zaklad;
  k.opravnenia["nastavenia"].insert({"global-shortcut:is-registered", "window:close"});
  k.opravnenia["plocha"] = zaklad;
  k.opravnenia["plocha"].insert("window:start-dragging");

  k.aktiva = platforma::aktiva_rozhrania();
  return k;
}

}  // namespace aplikacia
