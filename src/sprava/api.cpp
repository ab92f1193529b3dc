#include "sprava/api.hpp"

#include "jadro/text.hpp"
#include "konfig.hpp"

namespace sprava {

std::string api_adresa_zisti(std::string_view api_url) {
  std::string_view a = jadro::orez(api_url);
  while (!a.empty() && a.back() == '/') a.remove_suffix(1);
  if (a.empty()) return konfig::api_predvolena;
  return std::string(a);
}

}  // namespace sprava
