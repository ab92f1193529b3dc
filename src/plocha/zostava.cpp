// The session bar's values of the build, in a library of their own: the
// program the end-to-end tests run links its own in their place.
#include "plocha/zostava.hpp"

namespace plocha {

std::chrono::seconds pruh_navrat_limit() { return std::chrono::seconds(10); }

}  // namespace plocha
