// What of the build the session bar carries: how long its page may take to
// come back after its process ended.
#pragma once

#include <chrono>

namespace plocha {

std::chrono::seconds pruh_navrat_limit();

}  // namespace plocha
