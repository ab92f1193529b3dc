#include "plocha/pripajanie.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "jadro/dennik.hpp"
#include "jadro/hodiny.hpp"
#include "jadro/panika.hpp"
#include "jadro/prostredie.hpp"
#include "jadro/vykonaj_na.hpp"
#include "kiosk/zamok.hpp"
#include "plocha/linka.hpp"
#include "plocha/pruh.hpp"
#include "plocha/slucka.hpp"
#include "plocha/stav.hpp"
#include "plocha/vstup.hpp"
#include "podpora/podpora.hpp"
#include "podpora/signal.hpp"
#include "siet/adresy.hpp"

// GCC 12 reports a mismatched operator delete for the frame of the connect
// task below; the frame's allocation and release are Asio's own pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace plocha {

namespace {

using namespace boost::asio::experimental::awaitable_operators;

constexpr std::chrono::seconds cakania[] = {std::chrono::seconds(2), std::chrono::seconds(5),
                                            std::chrono::seconds(10)};

// The keep-awake child runs in its own process group, so ending the session
// ends the inhibitor and what it runs; the inner program also ends with
// this process.
int dieta_spusti(const std::vector<std::string>& argv) {
  std::vector<char*> a;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  const pid_t rodic = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != rodic) ::_exit(127);
    ::execv(a[0], a.data());
    ::_exit(127);
  }
  return pid > 0 ? pid : 0;
}

std::string dovod_zly_pokus(const Pokus& p) {
  switch (p.vysledok) {
    case Pokus::Vysledok::zla_adresa:
      return "zlá adresa: " + p.chyba;
    case Pokus::Vysledok::zly_token:
      return "zlý token";
    case Pokus::Vysledok::odmietnute:
      return "server odmietol spojenie (" + std::to_string(p.status) + ")";
    default:
      return {};
  }
}

// Runs the end sequence when it goes out of scope after `dobehla` or while an
// exception leaves the scope; a failure of the sequence itself is a panic.
class ZaverRelacie {
 public:
  explicit ZaverRelacie(std::function<void()> f) : f_(std::move(f)), vynimky_(std::uncaught_exceptions()) {}
  ~ZaverRelacie() {
    if (!dobehla_ && std::uncaught_exceptions() <= vynimky_) return;
    try {
      f_();
    } catch (...) {
      jadro::panika_zapis(jadro::panika_sprava(std::current_exception(), std::source_location::current()));
    }
  }
  ZaverRelacie(const ZaverRelacie&) = delete;
  ZaverRelacie& operator=(const ZaverRelacie&) = delete;
  void dobehla() { dobehla_ = true; }

 private:
  std::function<void()> f_;
  int vynimky_;
  bool dobehla_ = false;
};

}  // namespace

std::string relacia_adresa_zostav(const std::string& api, const std::string& relacia,
                                  const std::optional<std::string>& podpora_id) {
  if (podpora_id) return podpora::signal_adresa_zostav(api, *podpora_id, relacia);
  return siet::socket_adresa_zostav(api, "/api/pair/plocha?r=" + relacia);
}

void bdenie_nastav(jadro::Aplikacia& app, bool zapnut) {
  auto& p = plocha(app);
  std::lock_guard g(p.bdenie_zamok);
  if (zapnut) {
    if (p.bdenie_pid > 0) return;
    std::vector<std::string> argv;
    if (!p.napojenia.bdenie_program.empty()) {
      argv.push_back(p.napojenia.bdenie_program);
      argv.insert(argv.end(), p.napojenia.bdenie_argumenty.begin(), p.napojenia.bdenie_argumenty.end());
    } else {
      argv = {"/usr/bin/systemd-inhibit", "--what=idle:sleep", "--who=Dorventis", "--why=vzdialená podpora",
              "--mode=block", "/usr/bin/tail", "--pid=" + std::to_string(::getpid()), "-f", "/dev/null"};
    }
    if (::access(argv[0].c_str(), X_OK) != 0) return;
    p.bdenie_pid = dieta_spusti(argv);
    return;
  }
  if (p.bdenie_pid <= 0) return;
  const pid_t pid = p.bdenie_pid;
  p.bdenie_pid = 0;
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int stav = 0;
  while (::waitpid(pid, &stav, 0) < 0 && errno == EINTR) {
  }
}

int bdenie_pid(jadro::Aplikacia& app) {
  auto& p = plocha(app);
  std::lock_guard g(p.bdenie_zamok);
  return p.bdenie_pid;
}

void odomknutie_relacie_nastav(jadro::Aplikacia& app, bool pripojeny) {
  const std::int64_t do_ = pripojeny ? jadro::hodiny().unix_s() + 3660 : 0;
  app.jadro().beh_zmen([&](jadro::Beh& b) { b.odomknute_do = do_; });
  kiosk::kiosk_zamok_uplatni(app);
  app.hlavne().posli([&app, pripojeny] { pripojeny_indikator_ukaz(app, pripojeny); });
  jadro::dennik_zapis(pripojeny ? "vzdialená plocha: technik pripojený, kiosk odomknutý"
                                : "vzdialená plocha: ukončená, kiosk zamknutý späť");
}

void podpora_zobud(jadro::Aplikacia& app) { podpora::podpora(app).podnet.upozorni(); }

boost::asio::awaitable<void> plocha_pripajaj(jadro::Aplikacia& app, ParametreRelacie par,
                                             std::shared_ptr<Zastavenie> zastavenie,
                                             std::shared_ptr<std::atomic<bool>> skoncena,
                                             std::shared_ptr<std::atomic<bool>> predchodca) {
  // The session this one replaced gives the computer back first.
  if (predchodca)
    while (!predchodca->load()) co_await jadro::cakaj(std::chrono::milliseconds(25));

  auto& p = plocha(app);
  std::string dovod;
  // The end sequence runs however the run leaves this point: on its normal
  // path and when an exception escapes it, so neither the slot, the lifted
  // lock, the keep-awake child nor the end flag is left behind. A task
  // destroyed with the runtime (the program ends) is left alone.
  ZaverRelacie zaver([&] {
    jadro::dennik_zapis("vzdialená plocha: koniec (" + dovod + ")");
    p.koniec.store(jadro::hodiny().unix_s());
    {
      std::lock_guard g(p.zamok);
      if (p.slot && p.slot->relacia == par.relacia && p.slot->zastavenie == zastavenie) p.slot.reset();
    }
    odomknutie_relacie_nastav(app, false);
    ziadost_odpovedz(app, false);
    stav_vynuluj(app);
    bdenie_nastav(app, false);
    {
      std::lock_guard g(p.info_zamok);
      p.info.reset();
    }
    podpora_zobud(app);
    skoncena->store(true);
  });
  {
    std::lock_guard g(p.info_zamok);
    p.info = jadro::RelaciaInfo{};
    p.info->relacia = par.relacia;
  }
  bdenie_nastav(app, true);
  mys_zabudni();
  const auto start = jadro::hodiny().teraz();
  std::size_t cakani = 0;
  bool mys_osoby_oznamena = false;
  const Pripajac pripoj = p.napojenia.pripoj ? p.napojenia.pripoj : ws_pripajac();
  const std::string adresa = relacia_adresa_zostav(par.api, par.relacia, par.podpora_id);

  for (;;) {
    std::string chyba;
    if (zastavenie->zastavene()) {
      dovod = "ukončené na zariadení";
      break;
    }
    // The connection lives on the runtime's connection context: its socket,
    // its reading half and its loop hand over to each other on one thread.
    auto pripojenie = jadro::vykonaj_na(app.prostredie().spojenia(), pripoj(app, adresa, par.bearer));
    auto stop = zastavenie->cakaj();
    auto pokus = co_await (std::move(pripojenie) || std::move(stop));
    if (pokus.index() == 1) {
      dovod = "ukončené na zariadení";
      break;
    }
    auto& v = std::get<0>(pokus);
    if (v.vysledok == Pokus::Vysledok::ok && v.soket) {
      jadro::dennik_zapis("vzdialená plocha: pripojená (" + par.relacia.substr(0, 6) + "…)");
      SpojenieRelacie spojenie;
      spojenie.mys_osoby_oznamena = mys_osoby_oznamena;
      auto obsluha = relacia_obsluz(app, *v.soket, start, spojenie, *zastavenie);
      const auto vysledok = co_await jadro::vykonaj_na(app.prostredie().spojenia(), std::move(obsluha));
      mys_osoby_oznamena = spojenie.mys_osoby_oznamena;
      v.soket->zrus();
      if (!vysledok.vypadok) {
        dovod = vysledok.text;
        break;
      }
      chyba = vysledok.text;
    } else if (v.vysledok != Pokus::Vysledok::vypadok) {
      dovod = dovod_zly_pokus(v);
      break;
    } else {
      chyba = v.chyba;
    }
    // An outage: wait and try again, at most three times in a session and
    // not past its first hour.
    if (cakani >= 3 || jadro::hodiny().teraz() - start > std::chrono::seconds(3600)) {
      dovod = "spojenie sa nepodarilo obnoviť: " + chyba;
      break;
    }
    const auto cakanie = cakania[cakani];
    jadro::dennik_zapis("vzdialená plocha: výpadok (" + chyba + "), nový pokus o " + std::to_string(cakanie.count()) +
                        " s");
    auto pauza = jadro::cakaj(cakanie);
    auto stop_pauzy = zastavenie->cakaj();
    auto c = co_await (std::move(pauza) || std::move(stop_pauzy));
    if (c.index() == 1) {
      dovod = "ukončené na zariadení";
      break;
    }
    ++cakani;
  }

  zaver.dobehla();
}

}  // namespace plocha
