/*
 * Copies the built-in constants into a Konfiguracia and makes the single manifest address by
 * appending "/latest.json" to the update address.
 */
#include "jadro/konfiguracia.hpp"

#include "konfig.hpp"

namespace jadro {

Konfiguracia konfiguracia_zostav() {
  Konfiguracia k;
  k.produkt = konfig::produkt;
  k.verzia = konfig::verzia;
  k.identifikator = konfig::identifikator;
  k.aktualizacie.verejny_kluc = konfig::aktualizacie_kluc;
  k.aktualizacie.adresy = {std::string(konfig::aktualizacie_adresa) + "/latest.json"};
  return k;
}

}  // namespace jadro
