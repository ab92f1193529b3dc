#include "jadro/start.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "jadro/dennik.hpp"
#include "jadro/panika.hpp"
#include "jadro/priprava.hpp"
#include "platforma/bez_okien.hpp"
#include "platforma/linux/jedina_instancia.hpp"
#include "podpora/podpora.hpp"

namespace jadro {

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
    throw std::runtime_error("konfigurácia zlyhala");
  }
  return std::move(*stav.vysledok);
}

int aplikacia_spusti(int argc, char** argv) {
  panika_hak_nastav();
  Nastavenia nastavenia = nastavenia_nacitaj();
  const std::vector<std::string> argumenty(argv, argv + argc);
  const bool na_pozadi = na_pozadi_je(argumenty);

  std::unique_ptr<Aplikacia> app;
  try {
    const Konfiguracia konfiguracia = konfiguracia_na_vlakne();
    (void)konfiguracia;

    auto hlavne = std::make_shared<platforma::HlavneVlaknoBezOkien>();
    auto shell = std::make_shared<platforma::ShellBezOkien>();
    app = std::make_unique<Aplikacia>(std::move(nastavenia), shell, hlavne);

    std::error_code ec;
    platforma::DruhyStart start{argumenty, std::filesystem::current_path(ec).string()};
    std::unique_ptr<platforma::JedinaInstancia> strazca;
    Aplikacia* a = app.get();
    const auto vysledok = platforma::JedinaInstancia::zaloz(
        app->prostredie().io(), platforma::JedinaInstancia::priecinok_urci(), start,
        [a](platforma::DruhyStart s) { jedina_instancia_volanie(*a, s.argumenty, s.priecinok); }, strazca);
    if (vysledok == platforma::JedinaInstancia::Vysledok::odovzdane) return 0;

    // Ends the loop on an interrupt or a termination request.
    boost::asio::signal_set signaly(app->prostredie().io(), SIGINT, SIGTERM);
    signaly.async_wait([hlavne](const boost::system::error_code& chyba, int) {
      if (!chyba) hlavne->ukonci(0);
    });

    aplikacia_priprav(*app, na_pozadi);
    const int kod = hlavne->spusti();
    signaly.cancel();
    strazca.reset();
    app.reset();
    return kod;
  } catch (const Panika&) {
    panika_zapis(panika_sprava(std::current_exception(), std::source_location::current()));
    return kod_zlyhania;
  } catch (...) {
    if (app) panika_zapis(panika_sprava(std::current_exception(), std::source_location::current()));
    return kod_zlyhania;
  }
}

}  // namespace jadro
