/*
 * Decides whether the kiosk lock holds, applies it to the main window, and guards close and exit
 * requests. kiosk_zamknute combines the saved settings with the unlock deadline from the run
 * state. The close and exit handlers use it to cancel a request and open the settings page at
 * /ukoncit instead. An allowed close with permanent support access hides the window and switches
 * support off instead of closing.
 */
#include "jadro/zamok.hpp"

#include <thread>

#include "jadro/dennik.hpp"
#include "kiosk/nastavenia_okno.hpp"
#include "plocha/plocha.hpp"
#include "podpora/podpora.hpp"

namespace jadro {

bool kiosk_zamknute(Aplikacia& app) {
  const auto n = app.jadro().nastavenia_ziskaj();
  // The deadline is read through beh_zmen's callback.
  const auto odomknute_do = app.jadro().beh_zmen([](Beh& b) { return b.odomknute_do; });
  // At exactly the deadline the kiosk is already locked again.
  return n.kiosk && n.sparovane() && cas_zisti() >= odomknute_do;
}

void kiosk_zamok_uplatni(Aplikacia& app) {
  // The lock is decided on the calling thread, before the window work is handed to the main
  // thread.
  const bool zamknute = kiosk_zamknute(app);
  app.hlavne().vykonaj([&] {
    auto* okno = app.shell().okno("main");
    if (!okno) return;
    okno->cela_obrazovka(zamknute);
    okno->vzdy_navrchu(zamknute);
    okno->zatvoritelne(!zamknute);
    if (zamknute) okno->zameraj();
  });
}

void zatvorenie_okna_obsluz(Aplikacia& app, platforma::UdalostOkna& udalost) {
  if (udalost.typ != platforma::UdalostOkna::Typ::ziadost_o_zatvorenie) return;
  if (kiosk_zamknute(app)) {
    udalost.zabranit = true;
    kiosk::nastavenia_otvor(app, "/ukoncit");
    return;
  }
  if (!app.jadro().nastavenia_ziskaj().podpora_trvale.empty()) {
    udalost.zabranit = true;
    if (auto* okno = app.shell().okno("main")) okno->skry();
    podpora::podpora_vypni(app);
    dennik_zapis("okno zatvorené — Dorventis beží na pozadí (trvalý prístup)");
  }
}

void udalost_behu_obsluz(Aplikacia& app, platforma::UdalostBehu& udalost) {
  udalost_behu_obsluz(app, udalost, [&app] { return plocha::plocha_relacia_ukonci(app); });
}

void udalost_behu_obsluz(Aplikacia& app, platforma::UdalostBehu& udalost,
                         const std::function<bool()>& relacia_ukonci) {
  if (udalost.typ != platforma::UdalostBehu::Typ::ziadost_o_ukoncenie) return;
  // A request that carries a code passes the lock; only one without a code is stopped.
  if (!udalost.kod && kiosk_zamknute(app)) {
    udalost.zabranit = true;
    kiosk::nastavenia_otvor(app, "/ukoncit");
    return;
  }
  // The operation is a parameter, so the one-argument overload supplies the remote desktop's own.
  if (relacia_ukonci()) {
    dennik_zapis("vzdialená plocha: appka sa ukončuje — relácia ukončená");
    // Gives the session's last messages time to leave; blocks the main thread.
    std::this_thread::sleep_for(pauza_po_relacii);
  }
}

void aplikacia_ukonci(Aplikacia& app, int kod) { app.shell().ukoncenie_ziadaj(kod); }

}  // namespace jadro
