#include "jadro/start.hpp"

int main(int argc, char** argv) {
  // The self-test exit touches nothing: no settings, no journal, no window.
  if (jadro::overenie_je(argc, argv)) return jadro::kod_overenia;
  return jadro::aplikacia_spusti(argc, argv);
}
