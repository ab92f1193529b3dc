// The application's configuration, fixed when the program is built: product,
// version, identifier, the updater's settings, which shell operations each
// window's page may call, and the embedded interface files. Assembled once at
// start-up on a thread of its own and never changed.
#pragma once

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platforma/gtk/aktiva.hpp"

namespace aplikacia {


struct KonfiguraciaAktualizacii {
  std::string verejny_kluc;         // minisign public key, Base64
  std::vector<std::string> adresy;  // manifest addresses, replaced at each check
  std::string rezim_instalacie;     // of Windows builds only
};

struct Konfiguracia {
  std::string produkt;
  std::string verzia;
  std::string identifikator;
  std::string nazov_balika;
  std::string popis;
  std::vector<std::string> ikony;  // the bundle icons, relative to the sources
  KonfiguraciaAktualizacii aktualizacie;
  // Shell operations granted to each window's page, by label. The program's
  // own commands are outside these grants: every app-origin page may call them.
  std::map<std::string, std::set<std::string>> opravnenia;
  // The interface's files, Brotli-compressed, keyed by path.
  std::span<const platforma::Aktivum> aktiva;
};

Konfiguracia konfiguracia_zostav();

}  // namespace aplikacia
