/*
 * Binds four global shortcuts to handlers that act only on key press. One opens the settings
 * window; the other three compute a new zoom from the stored one inside the core's settings
 * update, then apply the result to the window `main`.
 */
#include "aplikacia/skratky.hpp"

#include "kiosk/nastavenia_okno.hpp"

namespace aplikacia {

using namespace jadro;

void skratka_nastaveni_obsluz(Aplikacia& app, bool stlacene) {
  if (stlacene) kiosk::nastavenia_otvor(app, "/nastavenia");
}

double priblizenie_vypocitaj(double ulozene, double krok) {
  // A step of exactly 0 is the reset shortcut: it ignores the stored value.
  if (krok == 0) return 1.0;
  // Example: a stored 2.95 plus 0.1 gives 3.05, clamped to 3.0; a stored 0 minus 0.1 starts from
  // 1.0 and gives 0.9.
  double nove = (ulozene > 0 ? ulozene : 1.0) + krok;
  if (nove < 0.5) nove = 0.5;
  if (nove > 3.0) nove = 3.0;
  return nove;
}

void priblizenie_zmen(Aplikacia& app, double krok, bool stlacene) {
  if (!stlacene) return;
  const auto n = app.jadro().nastavenia_zmen(
      [&](Nastavenia& s) { s.priblizenie = priblizenie_vypocitaj(s.priblizenie, krok); });
  if (auto* okno = app.shell().okno("main")) okno->priblizenie_nastav(n.priblizenie);
}

void skratky_registruj(Aplikacia& app) {
  auto& shell = app.shell();
  shell.skratka_registruj(skratka_nastaveni, [&app](bool s) { skratka_nastaveni_obsluz(app, s); });
  shell.skratka_registruj(skratka_priblizit, [&app](bool s) { priblizenie_zmen(app, 0.1, s); });
  shell.skratka_registruj(skratka_oddialit, [&app](bool s) { priblizenie_zmen(app, -0.1, s); });
  shell.skratka_registruj(skratka_povodne, [&app](bool s) { priblizenie_zmen(app, 0, s); });
}

}  // namespace aplikacia
