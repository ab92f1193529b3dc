#include "aplikacia/start.hpp"
#include "jadro/dennik.hpp"
#include "jadro/restart.hpp"
#include "platforma/linux/programy_linux.hpp"

int main(int argc, char** argv) {
  // The self-test exit touches nothing: no settings, no journal, no window.
  if (aplikacia::overenie_je(argc, argv)) return aplikacia::kod_overenia;
  // The installed program, taken before anything could replace it.
  const auto program = platforma::program_cesta_zisti();
  const int kod = aplikacia::aplikacia_spusti(argc, argv);
  // A restart starts the installed program again once everything of this run
  // has ended (its single-instance guard included).
  if (jadro::restart_ziadany() && program) {
    jadro::dennik_zapis("reštart zlyhal: " + platforma::program_nahrad(*program, argv));
    // A new program that cannot be started gives way to the one it replaced.
    if (jadro::restart_navrat()) {
      jadro::dennik_zapis("aktualizácie: predošlá verzia vrátená");
      jadro::dennik_zapis("reštart zlyhal: " + platforma::program_nahrad(*program, argv));
    }
  }
  return kod;
}
