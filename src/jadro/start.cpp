/*
 * Starts the program: the generated configuration is built on a thread with a large stack, a GTK
 * shell is opened when a display is available and a windowless one otherwise, and the
 * single-instance guard hands a second start over to the running instance. The interface bridge is
 * then joined to the command dispatcher, run events and termination signals are routed to the main
 * loop, and setup runs before the loop blocks until exit. A later start reaching this instance
 * brings its main window forward unless it asked for a background start.
 */
#include "jadro/start.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "jadro/dennik.hpp"
#include "jadro/panika.hpp"
#include "jadro/prikaz.hpp"
#include "jadro/priprava.hpp"
#include "jadro/zamok.hpp"
#include "platforma/bez_okien.hpp"
#include "platforma/gtk/gtk.hpp"
#include "platforma/linux/jedina_instancia.hpp"
#include "podpora/podpora.hpp"

namespace jadro {

// Only the first argument counts, and only when it equals the verification switch exactly.
bool overenie_je(int argc, const char* const* argv) {
  return argc > 1 && argv[1] != nullptr && std::string_view(argv[1]) == prepinac_overenia;
}

// Unlike the verification check, the background switch counts at any position, the program path
// included.
bool na_pozadi_je(const std::vector<std::string>& argumenty) {
  for (const auto& a : argumenty) {
    if (a == prepinac_na_pozadi) return true;
  }
  return false;
}

void podpora_otvor(Aplikacia& app) {
  // The window calls are handed to the main-thread runner; a missing main window is skipped and
  // support is still switched on.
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
  // A second start with the background switch, such as an automatic start, leaves the running
  // instance untouched; its working folder is not used.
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
  // Every exception is caught here: none may leave a thread's start routine, and the joining
  // thread learns of the failure only through zlyhala.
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
  // The configuration is built on a thread of its own to get an 8 MiB stack; the caller waits for
  // it with a join, so stav can live on this stack.
  constexpr std::size_t zasobnik = 8 * 1024 * 1024;
  KonfiguraciaVlakno stav;
  pthread_attr_t atributy;
  pthread_attr_init(&atributy);
  int chyba = pthread_attr_setstacksize(&atributy, zasobnik);
  pthread_t vlakno{};
  // A failed stack-size setting skips the thread creation, and either error code ends in a panic.
  if (chyba == 0) chyba = pthread_create(&vlakno, &atributy, &konfiguracia_beh, &stav);
  pthread_attr_destroy(&atributy);
  if (chyba != 0) {
    panika(std::string("unable to create thread with 8MiB stack: ") + std::strerror(chyba));
  }
  pthread_join(vlakno, nullptr);
  // A missing result counts as failure too, so the optional is dereferenced only when it holds a
  // value.
  if (stav.zlyhala || !stav.vysledok) {
    std::cerr << "the generated configuration panicked during creation\n";
    // Already journalled on the configuration thread.
    throw KonfiguraciaZlyhala();
  }
  return std::move(*stav.vysledok);
}

namespace {

// A window that only remembers whether it is shown: what a start without a
// display builds, so that setup and every window operation run as usual.
class NeviditelneOkno : public platforma::Okno {
 public:
  explicit NeviditelneOkno(std::string label, bool viditelne) : label_(std::move(label)), viditelne_(viditelne) {}
  std::string label() const override { return label_; }
  void odminimalizuj() override {}
  void ukaz() override { viditelne_ = true; }
  void skry() override { viditelne_ = false; }
  void zameraj() override {}
  bool viditelne() const override { return viditelne_; }

 private:
  std::string label_;
  bool viditelne_;
};

// The shell of a start without a display: windows exist but are never seen,
// the run events go through the same exit guard.
class ShellBezDispleja : public platforma::ShellBezOkien {
 public:
  explicit ShellBezDispleja(std::shared_ptr<platforma::HlavneVlakno> hlavne) : hlavne_(std::move(hlavne)) {}
  platforma::Okno* okno(std::string_view label) override {
    auto it = okna_.find(std::string(label));
    return it == okna_.end() ? nullptr : it->second.get();
  }
  platforma::Okno* okno_vytvor(const platforma::OknoParametre& p, std::string& chyba) override {
    // A label already in use is refused with a message, and the existing window is kept.
    if (okna_.count(p.label)) {
      chyba = "okno s označením '" + p.label + "' už existuje";
      return nullptr;
    }
    auto& o = okna_[p.label];
    o = std::make_unique<NeviditelneOkno>(p.label, p.viditelne);
    return o.get();
  }
  bool lista_vytvor(const platforma::Lista&, std::string&) override { return true; }
  void udalosti_behu(std::function<void(platforma::UdalostBehu&)> f) override { beh_ = std::move(f); }
  void ukoncenie_ziadaj(std::optional<int> kod) override {
    // The request is handled on the main thread: the run-event handler may set zabranit to keep
    // the program running, and an empty code exits with 0.
    hlavne_->posli([this, kod] {
      platforma::UdalostBehu u{platforma::UdalostBehu::Typ::ziadost_o_ukoncenie, kod};
      if (beh_) beh_(u);
      if (!u.zabranit) hlavne_->ukonci(kod.value_or(0));
    });
  }

 private:
  std::shared_ptr<platforma::HlavneVlakno> hlavne_;
  std::map<std::string, std::unique_ptr<NeviditelneOkno>> okna_;
  std::function<void(platforma::UdalostBehu&)> beh_;
};

}  // namespace

void most_pripoj(Aplikacia& app) {
  app.shell().prikazy_obsluhuj([&app](platforma::VolanieMostu v) {
    VolaniePrikazu volanie;
    volanie.nazov = v.nazov;
    // Parsing does not throw; text that is not JSON becomes an empty object, so the command's own
    // argument getters report what is missing.
    volanie.argumenty = nlohmann::json::parse(v.argumenty_json, nullptr, false);
    if (volanie.argumenty.is_discarded()) volanie.argumenty = nlohmann::json::object();
    volanie.okno = v.okno;
    auto odpovedz = v.odpovedz;
    volanie.odpovedz = [odpovedz](Odpoved o) {
      if (o.ok) {
        // Invalid UTF-8 in the answer is replaced rather than making the dump throw.
        odpovedz(true, o.hodnota.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      } else {
        odpovedz(false, o.chyba);
      }
    };
    // The dispatcher has not called the resolver for an unknown name, so the refusal is sent here.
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

    std::shared_ptr<platforma::HlavneVlakno> hlavne;
    std::shared_ptr<platforma::Shell> shell;
    // A display that opens selects the GTK shell and main loop; otherwise a windowless main loop
    // with invisible windows is used.
    if (platforma::gtk::displej_otvor()) {
      auto gtk = std::make_shared<platforma::gtk::HlavneVlaknoGtk>();
      gtk->chyby_obsluhuj([](std::exception_ptr e) { panika_zapis(panika_sprava(e, std::source_location::current())); });
      platforma::gtk::Zostava zostava{konfiguracia.produkt, konfiguracia.identifikator, konfiguracia.opravnenia,
                                      priecinok_dat_urci() / "web"};
      shell = platforma::gtk::shell_vytvor(std::move(zostava), gtk);
      hlavne = gtk;
    } else {
      // No display to open: the program runs without windows (its tasks,
      // journal and single-instance guard work as usual).
      std::cerr << "no display: running without windows\n";
      auto bez = std::make_shared<platforma::HlavneVlaknoBezOkien>();
      shell = std::make_shared<ShellBezDispleja>(bez);
      hlavne = bez;
    }
    app = std::make_unique<Aplikacia>(std::move(nastavenia), shell, hlavne);

    std::error_code ec;
    platforma::DruhyStart start{argumenty, std::filesystem::current_path(ec).string()};
    std::unique_ptr<platforma::JedinaInstancia> strazca;
    Aplikacia* a = app.get();
    const auto vysledok = platforma::JedinaInstancia::zaloz(
        app->prostredie().io(), platforma::JedinaInstancia::priecinky_urci(priecinok_dat_urci()), start,
        [a](platforma::DruhyStart s) { jedina_instancia_volanie(*a, s.argumenty, s.priecinok); }, strazca);
    // Another instance took this start over, so this process ends with 0 before the bridge,
    // signals or setup are touched.
    if (vysledok == platforma::JedinaInstancia::Vysledok::odovzdane) return 0;

    most_pripoj(*app);
    shell->udalosti_behu([a](platforma::UdalostBehu& u) { udalost_behu_obsluz(*a, u); });

    // Ends the loop on an interrupt or a termination request.
    auto signaly = std::make_unique<boost::asio::signal_set>(app->prostredie().io(), SIGINT, SIGTERM);
    signaly->async_wait([hlavne](const boost::system::error_code& chyba, int) {
      // The wait ends with an error when the signal set is destroyed, and then the loop is not
      // ended.
      if (!chyba) hlavne->ukonci(0);
    });

    if (const auto chyba = aplikacia_priprav(*app, na_pozadi)) panika(*chyba);
    const int kod = hlavne->spusti();
    // I/O objects of the runtime go before the runtime itself.
    signaly.reset();
    // The guard works on the runtime's io_context and calls back through the raw application
    // pointer, so it goes before the application.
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

}  // namespace jadro
