// Linked into every test program: its clients may reach this machine only.
#include "sprava/api.hpp"

namespace {
const bool zapnute = [] {
  sprava::len_tento_pocitac_nastav(true);
  return true;
}();
}  // namespace
