// The administration API: its base address and its HTTP client.
#pragma once

#include <string>
#include <string_view>

#include "siet/adresy.hpp"
#include "siet/http.hpp"

namespace sprava {

// The setting `api_url` without surrounding white space and every trailing
// "/", or the built-in default address when that leaves nothing.
std::string api_adresa_zisti(std::string_view api_url);

// The user agent of the administration API client ("Tellavora-mac/<version>").
std::string user_agent_api();

// A new client of the administration API: the strict TLS configuration, 12 s
// per request, the API user agent.
siet::HttpKlient klient_api_zostav();

}  // namespace sprava
