/*
 * Builds and opens the settings window of the embedded interface at a hash route, reusing the one
 * window labelled 'nastavenia' when it exists.
 */
#include "kiosk/nastavenia_okno.hpp"

#include "konfig.hpp"

namespace kiosk {

platforma::OknoParametre nastavenia_okno_parametre(const std::string& trasa) {
  platforma::OknoParametre p;
  p.label = "nastavenia";
  p.adresa = platforma::adresa_aplikacie("index.html#" + trasa);
  p.titulok = std::string(konfig::produkt) + " — nastavenia";
  p.sirka = 560;
  p.vyska = 760;
  p.min_velkost = {{420, 520}};
  p.vzdy_navrchu = true;
  return p;
}

namespace {

void otvor(jadro::Aplikacia& app, const std::string& trasa) {
  if (auto* okno = app.shell().okno("nastavenia")) {
    okno->naviguj(platforma::adresa_aplikacie("index.html#" + trasa));
    okno->ukaz();
    okno->zameraj();
    return;
  }
  std::string chyba;
  app.shell().okno_vytvor(nastavenia_okno_parametre(trasa), chyba);
}

}  // namespace

void nastavenia_otvor(jadro::Aplikacia& app, const std::string& trasa) {
  if (app.hlavne().som_hlavne()) {
    otvor(app, trasa);
  } else {
    // The route is copied into the posted task, since the caller's string may be gone when it
    // runs.
    app.hlavne().posli([&app, trasa] { otvor(app, trasa); });
  }
}

}  // namespace kiosk
