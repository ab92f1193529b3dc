/*
 * Sets the application up and keeps its login item in step with the settings. aplikacia_priprav
 * installs the X11 backends for screens, input and capture and initialises the shell. It builds
 * the menu-bar item and the main window from hlavne_okno_parametre, then shows content, applies
 * the lock and brand, starts the watchers, readies the updater and calls autostart_udrzuj. It
 * stops at the first failing step and returns that step's error.
 */
#include "aplikacia/priprava.hpp"

#include "platforma/linux/autostart.hpp"
#include "jadro/dennik.hpp"
#include "aktualizacie/instalacia.hpp"
#include "aplikacia/menu.hpp"
#include "aplikacia/skratky.hpp"
#include "aplikacia/strazcovia.hpp"
#include "aplikacia/stranky.hpp"
#include "kiosk/cookies.hpp"
#include "kiosk/stranka.hpp"
#include "kiosk/zamok.hpp"
#include "kiosk/init_skript.hpp"
#include "kiosk/nastavenia_okno.hpp"
#include "kiosk/obsah.hpp"
#include "platforma/obrazovky.hpp"
#include "platforma/vstup.hpp"
#include "plocha/displeje.hpp"
#include "plocha/plocha.hpp"
#include "plocha/snimky.hpp"
#include "plocha/vstup.hpp"
#include "konfig.hpp"
#include "podpora/podpora.hpp"
#include "sprava/hliadka.hpp"
#include "sprava/priradenie.hpp"
#include "sprava/signal.hpp"
#include "siet/tls.hpp"
#include "platforma/system.hpp"

namespace aplikacia {

using namespace jadro;

platforma::OknoParametre hlavne_okno_parametre(Aplikacia& app) {
  platforma::OknoParametre p;
  p.label = "main";
  p.adresa = platforma::adresa_aplikacie("index.html");
  p.titulok = konfig::produkt;
  p.sirka = 1280;
  p.vyska = 800;
  p.min_velkost = {{640, 480}};
  p.pozadie = platforma::Farba{15, 23, 42, 255};
  p.init_skript = kiosk::kiosk_init_skript();
  // Navigation and load events of the main window go to the kiosk code; both lambdas hold app by
  // reference.
  p.navigacia = [&app](const std::string& adresa) { return kiosk::navigacia_obsluz(app, adresa); };
  p.nacitanie = [&app](const std::string& adresa, platforma::Nacitanie druh) {
    kiosk::stranka_nacitana_obsluz(app, adresa, druh);
  };
  return p;
}

void autostart_udrzuj(Aplikacia& app) {
  // Permanent support grants decide both whether the support tasks start and whether the login
  // item exists.
  const bool granty = !app.jadro().nastavenia_ziskaj().podpora_trvale.empty();
  std::optional<std::string> chyba;
  if (granty) {
    podpora::podpora_ulohy_spusti(app);
    chyba = platforma::autostart_nastav(true);
  } else if (platforma::autostart_existuje()) {
    chyba = platforma::autostart_nastav(false);
  }
  // A login-item failure is only logged; setup still counts as successful.
  if (chyba) dennik_zapis("automatický štart: " + *chyba);
}

std::optional<std::string> aplikacia_priprav(Aplikacia& app, bool na_pozadi) {
  // The subsystems that meet through the ground floor find each other from here on.
  relacia_sluzba_nastav(app, plocha::relacia_sluzba());
  plocha::obrazovky_platforma_nastav(platforma::obrazovky_x11());
  plocha::vstup_platforma_nastav(platforma::vstup_x11());
  plocha::snimanie_platforma_nastav(plocha::snimanie_x11());
  auto& shell = app.shell();
  std::string chyba;
  if (!shell.skratky_inicializuj(chyba)) return chyba;
  if (!shell.oznamenia_inicializuj(chyba)) return chyba;

  // Every window's page comes back when its process ends.
  shell.konce_stranok_obsluhuj(
      [&app](platforma::Okno& okno, platforma::KoniecStranky dovod) { stranka_skoncila(app, okno, dovod); });

  auto lista = lista_zostav(app);
  // No usable icon aborts setup with the error text "ikona".
  if (!lista) return std::string("ikona");
  if (!shell.lista_vytvor(*lista, chyba)) return chyba;

  auto* okno = shell.okno_vytvor(hlavne_okno_parametre(app), chyba);
  if (!okno) return chyba;
  okno->udalosti_okna([&app](platforma::UdalostOkna& u) { zatvorenie_okna_obsluz(app, u); });

  // A background start hides the window right after it is created; every later step still runs.
  if (na_pozadi) {
    okno->skry();
    dennik_zapis("štart na pozadí (automatický štart, trvalý prístup)");
  }
  skratky_registruj(app);
  dennik_zapis(std::string("štart Tellavora 0.8.4 (") + platforma::os_nazov + ")");
  siet::tls_skupinu_oznam();

  // The cookie listing runs as a task on the runtime and is not awaited before the content is
  // shown.
  uloha_spusti(app.prostredie(), [&app]() -> boost::asio::awaitable<void> { co_await kiosk::sklad_cookies_vypis(app); });
  kiosk::obsah_zobraz(app);
  kiosk::kiosk_zamok_uplatni(app);
  sprava::znacka_uplatni(app);
  sprava::hliadka_spusti(app);
  sprava::signal_pocuvaj(app);
  // The updater: its facility (key, running program, clients) is made ready,
  // then it gets its callbacks, reports the last installation and starts
  // its periodic check.
  aktualizacie::aktualizator_skopiruj(app);
  aktualizacie::aktualizacia_hotova_over(app, aktualizacie::spatne_volania_zostav());

  autostart_udrzuj(app);
  return std::nullopt;
}

}  // namespace aplikacia
