#include "kiosk/zamok.hpp"

#include "jadro/dennik.hpp"
#include "platforma/shell.hpp"

namespace kiosk {

bool kiosk_zamknute(jadro::Aplikacia& app) {
  const auto n = app.jadro().nastavenia_ziskaj();
  const auto odomknute_do = app.jadro().beh_zmen([](jadro::Beh& b) { return b.odomknute_do; });
  return n.kiosk && n.sparovane() && jadro::cas_zisti() >= odomknute_do;
}

void kiosk_zamok_uplatni(jadro::Aplikacia& app) {
  const bool zamknute = kiosk_zamknute(app);
  auto uplatni = [&app, zamknute] {
    auto* okno = app.shell().okno("main");
    if (!okno) return;
    okno->cela_obrazovka(zamknute);
    okno->vzdy_navrchu(zamknute);
    okno->zatvoritelne(!zamknute);
    if (zamknute) okno->zameraj();
  };
  // From another thread the window work is queued, not awaited: the caller
  // may be a task that the main thread itself waits for (a session ending
  // while the program exits).
  if (app.hlavne().som_hlavne()) {
    uplatni();
  } else {
    app.hlavne().posli(std::move(uplatni));
  }
}

}  // namespace kiosk
