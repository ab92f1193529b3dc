// The application's configuration: product, version, identifier and the
// updater's settings, built once at start-up on a thread of its own.
#pragma once

#include <string>
#include <vector>

namespace jadro {

struct KonfiguraciaAktualizacii {
  std::string verejny_kluc;           // minisign public key, Base64
  std::vector<std::string> adresy;    // manifest addresses, replaced at each check
};

struct Konfiguracia {
  std::string produkt;
  std::string verzia;
  std::string identifikator;
  KonfiguraciaAktualizacii aktualizacie;
};

Konfiguracia konfiguracia_zostav();

}  // namespace jadro
