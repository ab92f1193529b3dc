/*
 * Guards the closing of `main` and the exit of the application. Each handler ignores other event
 * types and vetoes by setting `zabranit`; on a locked kiosk it opens the quit confirmation
 * instead. The three-argument run handler takes the session-ending operation as a parameter, and
 * the two-argument one passes the real one.
 */
#include "aplikacia/strazcovia.hpp"

#include <thread>

#include "jadro/dennik.hpp"
#include "kiosk/zamok.hpp"
#include "kiosk/nastavenia_okno.hpp"
#include "plocha/plocha.hpp"
#include "podpora/podpora.hpp"

namespace aplikacia {

using jadro::dennik_zapis;
using kiosk::kiosk_zamknute;

void zatvorenie_okna_obsluz(Aplikacia& app, platforma::UdalostOkna& udalost) {
  if (udalost.typ != platforma::UdalostOkna::Typ::ziadost_o_zatvorenie) return;
  if (kiosk_zamknute(app)) {
    udalost.zabranit = true;
    kiosk::nastavenia_otvor(app, "/ukoncit");
    return;
  }
  // With permanent grants, a close becomes a hide: support switches off and the app keeps running.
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
  // A request that carries a code skips the kiosk check.
  if (!udalost.kod && kiosk_zamknute(app)) {
    udalost.zabranit = true;
    kiosk::nastavenia_otvor(app, "/ukoncit");
    return;
  }
  // The lock check comes first, so a vetoed exit leaves a remote session running.
  if (relacia_ukonci()) {
    dennik_zapis("vzdialená plocha: appka sa ukončuje — relácia ukončená");
    // Gives the session's last messages time to leave; blocks the main thread.
    std::this_thread::sleep_for(pauza_po_relacii);
  }
}

}  // namespace aplikacia
