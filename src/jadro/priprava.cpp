/*
 * Runs the start-up steps in order: a background start hides the main window and journals why, the
 * start line is journalled with the system's name, and support tasks start only when
 * permanent-access data is stored.
 */
#include "jadro/priprava.hpp"

#include "jadro/dennik.hpp"
#include "podpora/podpora.hpp"

namespace jadro {

namespace {
// The operating system the start line names.
constexpr const char* os_nazov = "linux";
}  // namespace

void aplikacia_priprav(Aplikacia& app, bool na_pozadi) {
  if (na_pozadi) {
    if (auto* okno = app.shell().okno("main")) okno->skry();
    dennik_zapis("štart na pozadí (automatický štart, trvalý prístup)");
  }
  dennik_zapis(std::string("štart Tellavora 0.8.4 (") + os_nazov + ")");
  if (!app.jadro().nastavenia_ziskaj().podpora_trvale.empty()) {
    podpora::podpora_ulohy_spusti(app);
  }
}

}  // namespace jadro
