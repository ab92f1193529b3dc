/*
 * Derives the administration API's base address from the setting, falling back to the built-in
 * default, and builds its HTTP client with the strict TLS configuration, a 12 s limit, the API
 * user agent and redirects followed.
 */
#include "sprava/api.hpp"

#include "konfig.hpp"

namespace sprava {

std::string api_adresa_zisti(std::string_view api_url) {
  const std::string_view a = siet::api_orez(api_url);
  if (a.empty()) return konfig::api_predvolena;
  return std::string(a);
}

std::string user_agent_api() { return std::string("Tellavora-mac/") + konfig::verzia; }

siet::HttpKlient klient_api_zostav() {
  return siet::HttpKlient({.tls = siet::tls_konfig_zostav(),
                     .limit = std::chrono::seconds(12),
                     .user_agent = user_agent_api(),
                     .presmerovania = true});
}

}  // namespace sprava
