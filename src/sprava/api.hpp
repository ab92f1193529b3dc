// The administration API's base address.
#pragma once

#include <string>
#include <string_view>

namespace sprava {

// The setting `api_url` without surrounding white space and every trailing
// "/", or the built-in default address when that leaves nothing.
std::string api_adresa_zisti(std::string_view api_url);

}  // namespace sprava
