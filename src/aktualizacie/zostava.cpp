// The version, the update service's address and the update public key this
// build carries, in a library of their own: a test program that plays an
// older version of the client links its own in their place.
#include "aktualizacie/zostava.hpp"
#include "konfig.hpp"

namespace aktualizacie {

const char* verzia_zostav() { return konfig::verzia; }
const char* zaklad_url_zostav() { return konfig::aktualizacie_adresa; }
const char* verejny_kluc_zostav() { return konfig::aktualizacie_kluc; }

}  // namespace aktualizacie
