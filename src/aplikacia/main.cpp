#include "aplikacia/start.hpp"

int main(int argc, char** argv) {
  // The self-test exit touches nothing: no settings, no journal, no window.
  if (aplikacia::overenie_je(argc, argv)) return aplikacia::kod_overenia;
  return aplikacia::aplikacia_spusti(argc, argv);
}
