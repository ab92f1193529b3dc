// dorventis-dev-server: the loopback administration server for development.
// Prints its address and a pairing code, then takes commands on standard
// input, one a line:
//   podnet                 send a nudge over every open nudge socket
//   prikaz <text>          a remote command waiting in the assignment
//   prikazy                the remote commands the client knows, with their arguments
//   vysledky               every command report received: command → result
//   telemetria             the last telemetry report, whole
//   snimka <súbor>         writes the last screenshot received to the file
//   priradenie <json>      the assignment object of "/api/pair/me"
//   odpoj | pripoj         answer (or stop answering) that the device was removed
//   signal podnet|ticho|zatvor [kód]|odmietni [stav]|zasekni
//   podpora                the support registrations with their codes and grants
//   podpora-relacia <id> <relacia> [technik] [@ firma]   a session request for the next
//                          poll; its settings offer a permanent grant (also for the company)
//                          or claim one the server holds for that technician or company
//   podpora-trvale <id> [n ...]                the grant numbers the server lists
//   podpora-zabudni <id>   forget a registration (its secret gets 401)
//   podpora-podnet         a nudge over every open support signal socket
//   podpora-signal podnet|ticho|zatvor [kód]|odmietni [stav]|zasekni
//   plocha-start [relacia]              a remote command starting a session (nudged)
//   plocha-podpora <id> [technik]       a support request for that ID (nudged)
//   plocha-posli <relacia> <json>       a technician message to the device
//   plocha-zatvor <relacia>             close the device's session socket
//   plocha <relacia>                    what the device sent on the session
//   dochadzka-kod <kód>    the code the attendance site's "/kiosk" form accepts
//   dochadzka-odhlas       the attendance site drops the terminal's sign-in once
//   aktualizacie <priečinok> [test]   publish a folder made by scripts/balik
//   aktualizacie-stahovanie cele|pomale <ms>|zasekni   how the archive is sent
//   ziadosti               list the requests received so far
//   koniec                 stop
// Every command report, telemetry report and screenshot is also printed as it
// arrives ("hlásenie: …", "telemetria: …", "snímka: … bajtov"), and every
// message a device sends on a session socket ("plocha <relácia>: …"), its
// keep-alive and pings aside.
#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aktualizacie.hpp"
#include "plocha.hpp"
#include "podpora.hpp"
#include "server.hpp"
#include "stranky.hpp"

int main(int argc, char** argv) {
  unsigned short port = 0;
  std::string kod;
  int podnet_s = 0;
  std::string aktualizacie;
  int pomaly_ms = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      port = static_cast<unsigned short>(std::atoi(argv[++i]));
    } else if (a == "--kod" && i + 1 < argc) {
      kod = argv[++i];
    } else if (a == "--podnet-kazdych" && i + 1 < argc) {
      podnet_s = std::atoi(argv[++i]);
    } else if (a == "--aktualizacie" && i + 1 < argc) {
      aktualizacie = argv[++i];
    } else if (a == "--aktualizacie-pomaly" && i + 1 < argc) {
      pomaly_ms = std::atoi(argv[++i]);
    } else {
      std::cerr << "použitie: dorventis-dev-server [--port N] [--kod 123456] [--podnet-kazdych SEKUNDY]\n"
                   "       [--aktualizacie PRIEČINOK] [--aktualizacie-pomaly MS]\n";
      return 2;
    }
  }
  devserver::Server server(std::nullopt, port);
  if (!kod.empty()) server.kod_nastav(kod);
  if (!aktualizacie.empty()) {
    if (auto chyba = server.aktualizacie().priecinok_zverejni("stabilny", aktualizacie)) {
      std::cerr << "aktualizácie: " << *chyba << "\n";
      return 2;
    }
  }
  if (pomaly_ms >= 0) {
    server.aktualizacie().stahovanie_nastav(devserver::AktualizacieApi::Stahovanie::pomale,
                                            std::chrono::milliseconds(pomaly_ms));
  }
  server.priradenie_nastav({{"path", ""}, {"domeny", nlohmann::json::array()}, {"kiosk", false}});
  std::cout << "adresa: " << server.adresa() << "\n"
            << "kód: " << server.kod() << "\n"
            << "kiosková stránka: " << server.adresa_stranok() << "/stranka\n"
            << "dochádzka: " << server.adresa_stranok() << "/kiosk/" << server.stranky().kod() << "\n"
            << "stránka technika: " << server.adresa() << "/technik" << std::endl;

  // Reports are printed as they arrive; the output is shared with the
  // command loop, so one line is written at a time.
  std::mutex vypis;
  server.hlasenia_sleduj([&vypis](const devserver::Ziadost& z) {
    std::lock_guard g(vypis);
    const std::string cesta = z.cesta.substr(0, z.cesta.find('?'));
    if (cesta == "/api/pair/prikaz-hotovo") {
      const auto j = nlohmann::json::parse(z.telo, nullptr, false);
      if (j.is_object() && j.value("prikaz", nlohmann::json()).is_string() &&
          j.value("vysledok", nlohmann::json()).is_string()) {
        std::cout << "hlásenie: " << j["prikaz"].get<std::string>() << " → " << j["vysledok"].get<std::string>()
                  << std::endl;
      } else {
        std::cout << "hlásenie: nečitateľné telo (" << z.telo.size() << " bajtov)" << std::endl;
      }
    } else if (cesta == "/api/pair/telemetria") {
      std::cout << "telemetria: " << z.telo.size() << " bajtov" << std::endl;
    } else {
      std::cout << "snímka: " << z.telo.size() << " bajtov" << std::endl;
    }
  });

  server.plocha().sleduj([&vypis](const std::string& r, const devserver::RamecPlochy& f) {
    if (!f.text || f.data == "ping" || f.data == R"({"t":"zije"})") return;
    std::lock_guard g(vypis);
    std::cout << "plocha " << r << ": " << f.data << std::endl;
  });
  auto nova_relacia = [] {
    static std::mt19937_64 g(std::random_device{}());
    const char* hex = "0123456789abcdef";
    std::string r;
    for (int i = 0; i < 32; ++i) r += hex[g() % 16];
    return r;
  };
  auto technik_adresa = [&server](const std::string& r) {
    return "ws://127.0.0.1:" + std::to_string(server.port()) + "/technik/plocha?r=" + r;
  };

  std::thread podnety;
  if (podnet_s > 0) {
    podnety = std::thread([&server, podnet_s] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(podnet_s));
        server.podnet_posli();
      }
    });
    podnety.detach();
  }

  std::string riadok;
  while (std::getline(std::cin, riadok)) {
    std::istringstream r(riadok);
    std::string prikaz;
    r >> prikaz;
    std::string zvysok;
    std::getline(r >> std::ws, zvysok);
    if (prikaz == "podnet") {
      server.podnet_posli();
    } else if (prikaz == "aktualizacie") {
      std::istringstream z(zvysok);
      std::string priecinok, kanal;
      z >> priecinok >> kanal;
      const auto chyba = server.aktualizacie().priecinok_zverejni(kanal == "test" ? "test" : "stabilny", priecinok);
      std::lock_guard g(vypis);
      std::cout << "aktualizácie: " << chyba.value_or("zverejnené") << std::endl;
    } else if (prikaz == "aktualizacie-stahovanie") {
      std::istringstream z(zvysok);
      std::string druh;
      int ms = 0;
      z >> druh >> ms;
      using S = devserver::AktualizacieApi::Stahovanie;
      server.aktualizacie().stahovanie_nastav(druh == "zasekni" ? S::zasekni : druh == "pomale" ? S::pomale : S::cele,
                                              std::chrono::milliseconds(ms));
    } else if (prikaz == "prikaz") {
      server.prikaz_nastav(zvysok);
    } else if (prikaz == "prikazy") {
      std::lock_guard g(vypis);
      std::cout << "tcp:<hostiteľ>[:port]  snimka  sken_tlac[:port]  nastav_pin:<PIN>  diagnostika\n"
                   "zaloha_zmaz:<názov>  cookies_zmaz  obnov_stranku  cookies_obnov:<názov>\n"
                   "cookies_zaloha[:názov]  spusti_anydesk  spusti_teamviewer  spusti_teamviewer_servis\n"
                   "odomkni_docasne[:minúty]  vzdialena_plocha:<relácia>  vzdialena_plocha_koniec\n"
                   "restart_aplikacie  zaloha_kopia_zmaz"
                << std::endl;
    } else if (prikaz == "vysledky") {
      std::lock_guard g(vypis);
      for (const auto& z : server.ziadosti("/api/pair/prikaz-hotovo")) {
        const auto j = nlohmann::json::parse(z.telo, nullptr, false);
        std::cout << (j.is_object() ? j.dump() : z.telo) << "\n";
      }
      std::cout << std::flush;
    } else if (prikaz == "telemetria") {
      std::lock_guard g(vypis);
      const auto t = server.ziadosti("/api/pair/telemetria");
      if (t.empty()) {
        std::cout << "telemetria: zatiaľ žiadna" << std::endl;
      } else {
        const auto j = nlohmann::ordered_json::parse(t.back().telo, nullptr, false);
        std::cout << (j.is_discarded() ? t.back().telo : j.dump(2)) << std::endl;
      }
    } else if (prikaz == "snimka") {
      std::lock_guard g(vypis);
      const auto s = server.ziadosti("/api/pair/snimka");
      if (s.empty() || zvysok.empty()) {
        std::cout << (s.empty() ? "snímka: zatiaľ žiadna" : "snimka: zadaj súbor") << std::endl;
      } else {
        std::ofstream f(zvysok, std::ios::binary | std::ios::trunc);
        f << s.back().telo;
        std::cout << (f ? "snímka uložená: " + zvysok : "snímka sa nedá uložiť: " + zvysok) << std::endl;
      }
    } else if (prikaz == "priradenie") {
      auto j = nlohmann::json::parse(zvysok, nullptr, false);
      if (j.is_object()) {
        server.priradenie_nastav(j);
      } else {
        std::cout << "priradenie: nie je objekt JSON" << std::endl;
      }
    } else if (prikaz == "odpoj" || prikaz == "pripoj") {
      server.odpoj(prikaz == "odpoj");
    } else if (prikaz == "podpora") {
      for (const auto& reg : server.podpora().registracie()) {
        std::cout << reg.id << " kód " << (reg.kod.empty() ? "-" : reg.kod) << " platí do "
                  << (reg.plati ? devserver::rfc3339(reg.plati) : "-") << " trvalé [";
        for (std::size_t i = 0; i < reg.trvale.size(); ++i) std::cout << (i ? ", " : "") << reg.trvale[i];
        std::cout << "]\n";
      }
      std::cout << std::flush;
    } else if (prikaz == "podpora-relacia") {
      std::istringstream z(zvysok);
      std::string id, relacia, technik;
      z >> id >> relacia;
      std::getline(z >> std::ws, technik);
      std::string firma;
      if (const auto k = technik.find(" @ "); k != std::string::npos) {
        firma = technik.substr(k + 3);
        technik.erase(k);
      }
      server.podpora().relacia_nastav(id, relacia, technik, firma);
    } else if (prikaz == "podpora-trvale") {
      std::istringstream z(zvysok);
      std::string id;
      z >> id;
      std::vector<std::uint64_t> ids;
      for (std::uint64_t n; z >> n;) ids.push_back(n);
      server.podpora().trvale_nastav(id, ids);
    } else if (prikaz == "podpora-zabudni") {
      server.podpora().zabudni(zvysok);
    } else if (prikaz == "podpora-podnet") {
      server.podpora_podnet_posli();
    } else if (prikaz == "signal" || prikaz == "podpora-signal") {
      std::istringstream z(zvysok);
      std::string rezim;
      int cislo = 0;
      z >> rezim >> cislo;
      using R = devserver::SignalRezim;
      auto nastav = [&](R r, int stav = 401, int kod = 1000) {
        if (prikaz == "signal") server.signal_rezim(r, stav, kod);
        else server.podpora_signal_rezim(r, stav, kod);
      };
      if (rezim == "podnet") nastav(R::podnet);
      else if (rezim == "ticho") nastav(R::ticho);
      else if (rezim == "zatvor") nastav(R::zatvor, 401, cislo ? cislo : 1000);
      else if (rezim == "odmietni") nastav(R::odmietni, cislo ? cislo : 401);
      else if (rezim == "zasekni") nastav(R::zasekni);
      else std::cout << prikaz << ": neznámy režim" << std::endl;
    } else if (prikaz == "plocha-start" || prikaz == "plocha-podpora") {
      std::istringstream z(zvysok);
      std::string prvy, technik;
      z >> prvy;
      std::getline(z >> std::ws, technik);
      std::string r;
      if (prikaz == "plocha-start") {
        r = prvy.empty() ? nova_relacia() : prvy;
        server.prikaz_nastav("vzdialena_plocha:" + r);
        server.podnet_posli();
      } else if (prvy.empty()) {
        std::cout << "plocha-podpora: zadaj ID podpory" << std::endl;
        continue;
      } else {
        r = nova_relacia();
        server.podpora().relacia_nastav(prvy, r, technik);
        server.podpora_podnet_posli();
      }
      std::lock_guard g(vypis);
      std::cout << "relácia: " << r << "\ntechnik: " << technik_adresa(r) << "\nstránka technika: " << server.adresa()
                << "/technik?r=" << r << std::endl;
    } else if (prikaz == "plocha-posli") {
      std::istringstream z(zvysok);
      std::string r, sprava;
      z >> r;
      std::getline(z >> std::ws, sprava);
      if (!server.plocha().posli(r, {true, sprava})) std::cout << "plocha: relácia nemá otvorený soket" << std::endl;
    } else if (prikaz == "plocha-zatvor") {
      if (!server.plocha().zatvor(zvysok)) std::cout << "plocha: relácia nemá otvorený soket" << std::endl;
    } else if (prikaz == "plocha") {
      const auto zaznam = server.plocha().zaznam(zvysok);
      std::lock_guard g(vypis);
      if (!zaznam) {
        std::cout << "plocha: neznáma relácia" << std::endl;
        continue;
      }
      std::size_t binarnych = 0;
      for (const auto& f : zaznam->prijate) {
        if (f.text) std::cout << f.data << "\n";
        else ++binarnych;
      }
      std::cout << "pripojení " << zaznam->pripojenia << ", " << (zaznam->otvorene ? "otvorený" : "zatvorený")
                << ", technikov " << zaznam->technikov << ", binárnych rámcov " << binarnych << std::endl;
    } else if (prikaz == "dochadzka-kod") {
      server.stranky().kod_nastav(zvysok);
    } else if (prikaz == "dochadzka-odhlas") {
      server.stranky().prihlasenie_zrus();
    } else if (prikaz == "ziadosti") {
      for (const auto& z : server.ziadosti()) std::cout << z.metoda << " " << z.cesta << "\n";
      std::cout << std::flush;
    } else if (prikaz == "koniec") {
      break;
    } else if (!prikaz.empty()) {
      std::cout << "neznámy príkaz: " << prikaz << std::endl;
    }
  }
  // Without standard input (run in the background) keep serving.
  if (!std::cin) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  return 0;
}
