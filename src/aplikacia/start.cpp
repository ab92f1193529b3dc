#include "aplikacia/start.hpp"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "jadro/dennik.hpp"
#include "jadro/json.hpp"
#include "jadro/panika.hpp"
#include "jadro/subory.hpp"
#include "aplikacia/prikazy.hpp"
#include "aplikacia/priprava.hpp"
#include "aplikacia/strazcovia.hpp"
#include "platforma/gtk/gtk.hpp"
#include "platforma/gtk/schranka_gtk.hpp"
#include "platforma/linux/jedina_instancia.hpp"
#include "plocha/schranka.hpp"
#include "podpora/podpora.hpp"

namespace aplikacia {

using namespace jadro;

bool overenie_je(int argc, const char* const* argv) {
  return argc > 1 && argv[1] != nullptr && std::string_view(argv[1]) == prepinac_overenia;
}

bool na_pozadi_je(const std::vector<std::string>& argumenty) {
  for (const auto& a : argumenty) {
    if (a == prepinac_na_pozadi) return true;
  }
  return false;
}

void podpora_otvor(Aplikacia& app) {
  app.hlavne().vykonaj([&] {
    if (auto* okno = app.shell().okno("main")) {
      okno->odminimalizuj();
      okno->ukaz();
      okno->zameraj();
    }
  });
  podpora::podpora_zapni(app);
}

void jedina_instancia_volanie(Aplikacia& app, const std::vector<std::string>& argumenty, const std::string&) {
  if (na_pozadi_je(argumenty)) return;
  podpora_otvor(app);
}

namespace {

struct KonfiguraciaVlakno {
  std::optional<Konfiguracia> vysledok;
  bool zlyhala = false;
};

void* konfiguracia_beh(void* arg) {
  auto* stav = static_cast<KonfiguraciaVlakno*>(arg);
  try {
    stav->vysledok = konfiguracia_zostav();
  } catch (...) {
    panika_zapis(panika_sprava(std::current_exception(), std::source_location::current()));
    stav->zlyhala = true;
  }
  return nullptr;
}

}  // namespace

Konfiguracia konfiguracia_na_vlakne() {
  constexpr std::size_t zasobnik = 8 * 1024 * 1024;
  KonfiguraciaVlakno stav;
  pthread_attr_t atributy;
  pthread_attr_init(&atributy);
  int chyba = pthread_attr_setstacksize(&atributy, zasobnik);
  pthread_t vlakno{};
  if (chyba == 0) chyba = pthread_create(&vlakno, &atributy, &konfiguracia_beh, &stav);
  pthread_attr_destroy(&atributy);
  if (chyba != 0) {
    panika(std::string("unable to create thread with 8MiB stack: ") + std::strerror(chyba));
  }
  pthread_join(vlakno, nullptr);
  if (stav.zlyhala || !stav.vysledok) {
    std::cerr << "the generated configuration panicked during creation\n";
    // Already journalled on the configuration thread.
    throw KonfiguraciaZlyhala();
  }
  return std::move(*stav.vysledok);
}

namespace {

// The data folder before anything of the shell writes into it: created 0700,
// or tightened to 0700 when it exists, is a real folder and is ours (the web
// engine would otherwise create it, and its own storage inside, world-readable).
void priecinok_dat_zabezpec(const std::filesystem::path& priecinok) {
  if (!priecinok_vytvor(priecinok)) return;
  struct stat st {};
  if (::lstat(priecinok.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
  if ((st.st_mode & 077) != 0) ::chmod(priecinok.c_str(), st.st_mode & 0700);
}

}  // namespace

std::unique_ptr<boost::asio::signal_set> signaly_pripoj(Aplikacia& app) {
  auto signaly = std::make_unique<boost::asio::signal_set>(app.prostredie().io(), SIGINT, SIGTERM);
  signaly->async_wait([&app](const boost::system::error_code& chyba, int) {
    if (!chyba) aplikacia_ukonci(app, 0);
  });
  return signaly;
}

void most_pripoj(Aplikacia& app) {
  app.shell().prikazy_obsluhuj([&app](platforma::VolanieMostu v) {
    VolaniePrikazu volanie;
    volanie.nazov = v.nazov;
    auto argumenty = jadro::json_citaj(v.argumenty_json);
    volanie.argumenty = argumenty ? std::move(*argumenty) : nlohmann::json::object();
    volanie.okno = v.okno;
    auto odpovedz = v.odpovedz;
    volanie.odpovedz = [odpovedz](Odpoved o) {
      if (o.ok) {
        odpovedz(true, o.hodnota.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      } else {
        odpovedz(false, o.chyba);
      }
    };
    if (!prikaz_obsluz(app, std::move(volanie))) odpovedz(false, "Neznámy príkaz: " + v.nazov);
  });
}

int aplikacia_spusti(int argc, char** argv) {
  panika_hak_nastav();
  Nastavenia nastavenia = nastavenia_nacitaj();
  const std::vector<std::string> argumenty(argv, argv + argc);
  const bool na_pozadi = na_pozadi_je(argumenty);

  std::unique_ptr<Aplikacia> app;
  try {
    const Konfiguracia konfiguracia = konfiguracia_na_vlakne();

    auto hlavne = std::make_shared<platforma::gtk::HlavneVlaknoGtk>();
    hlavne->chyby_obsluhuj([](std::exception_ptr e) { panika_zapis(panika_sprava(e, std::source_location::current())); });
    app = std::make_unique<Aplikacia>(std::move(nastavenia), nullptr, hlavne);

    // The guard decides before anything is created in the data folder: a
    // second start hands over and leaves nothing behind.
    std::error_code ec;
    platforma::DruhyStart start{argumenty, std::filesystem::current_path(ec).string()};
    std::unique_ptr<platforma::JedinaInstancia> strazca;
    Aplikacia* a = app.get();
    const auto vysledok = platforma::JedinaInstancia::zaloz(
        app->prostredie().io(), platforma::JedinaInstancia::priecinky_urci(priecinok_dat_urci()), start,
        [a](platforma::DruhyStart s) { jedina_instancia_volanie(*a, s.argumenty, s.priecinok); }, strazca);
    if (vysledok == platforma::JedinaInstancia::Vysledok::odovzdane) return 0;

    // The shell needs a display: without one the start fails like any shell
    // that cannot be built, instead of running unseen while it holds the
    // single-instance guard.
    if (!platforma::gtk::displej_otvor()) panika("Tellavora sa nespustil: \"displej sa nedá otvoriť\"");
    const auto priecinok = priecinok_dat_urci();
    priecinok_dat_zabezpec(priecinok);
    // The menu-bar icons live in the guard's folder, which this instance
    // alone uses while it runs: a run that ended without its own exit path
    // leaves them only until the next start.
    platforma::gtk::Zostava zostava{konfiguracia.produkt, konfiguracia.identifikator, konfiguracia.opravnenia,
                                    priecinok / "web", strazca->priecinok() / "ikony"};
    auto shell = platforma::gtk::shell_vytvor(std::move(zostava), hlavne);
    // A second start's callback reaches the shell only through work queued
    // for the main loop, which runs after this.
    app->shell_nastav(shell);
    plocha::schranka_platforma_nastav(platforma::gtk::schranka_vytvor(hlavne));

    most_pripoj(*app);
    shell->udalosti_behu([a](platforma::UdalostBehu& u) { udalost_behu_obsluz(*a, u); });

    auto signaly = signaly_pripoj(*app);

    if (const auto chyba = aplikacia_priprav(*app, na_pozadi)) panika(*chyba);
    const int kod = hlavne->spusti();
    // I/O objects of the runtime go before the runtime itself.
    signaly.reset();
    strazca.reset();
    app.reset();
    return kod;
  } catch (const Panika&) {
    panika_zapis(panika_sprava(std::current_exception(), std::source_location::current()));
    return kod_zlyhania;
  } catch (const KonfiguraciaZlyhala&) {
    // Journalled on the configuration thread already.
    return kod_zlyhania;
  } catch (...) {
    panika_zapis(panika_sprava(std::current_exception(), std::source_location::current()));
    return kod_zlyhania;
  }
}

}  // namespace aplikacia
