// What of the build the updater carries: the program's version text, the
// update service's folder address and the update public key (Base64 of the
// minisign key file).
#pragma once

namespace aktualizacie {

const char* verzia_zostav();
const char* zaklad_url_zostav();
const char* verejny_kluc_zostav();

}  // namespace aktualizacie
