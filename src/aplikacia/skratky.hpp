// Global shortcuts: the settings (Super+Shift+K) and the zoom of the kiosk
// page (Super with =, - and 0). Super stands for the Command key.
#pragma once

#include "jadro/aplikacia.hpp"

namespace aplikacia {

using jadro::Aplikacia;

inline constexpr const char* skratka_nastaveni = "<Super><Shift>k";
inline constexpr const char* skratka_priblizit = "<Super>equal";
inline constexpr const char* skratka_oddialit = "<Super>minus";
inline constexpr const char* skratka_povodne = "<Super>0";

// On a press opens the settings window at "/nastavenia".
void skratka_nastaveni_obsluz(Aplikacia& app, bool stlacene);

// The zoom after a step from the stored value: a step of 0 resets to 1.0;
// otherwise the stored value (1.0 when 0 or less) plus the step, unrounded,
// kept within 0.5 to 3.0.
double priblizenie_vypocitaj(double ulozene, double krok);

// On a press computes, stores and saves the new zoom and applies it to the
// web view of `main` (when it exists). Main thread.
void priblizenie_zmen(Aplikacia& app, double krok, bool stlacene);

// Registers the four shortcuts in their order; a shortcut that cannot be
// registered is simply missing.
void skratky_registruj(Aplikacia& app);

}  // namespace aplikacia
