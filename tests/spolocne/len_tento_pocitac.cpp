// Linked into every test program: its clients may reach this machine only.
#include "siet/adresy.hpp"

namespace {
const bool zapnute = [] {
  siet::len_tento_pocitac_nastav(true);
  return true;
}();
}  // namespace
