// The real program under a private Xvfb against the development server
// (in-process, loopback): a paired device shows its assigned page with the
// device token only on an allowed host, asks nothing of support, and shows
// the support screen again once the server unpairs it; a code address pairs
// the attendance terminal, a later start goes straight to the terminal, and a
// terminal that loses its sign-in is restored once from the newest backup of
// its host, the second loss showing "/vypadlo".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "pomocka.hpp"
#include "program.hpp"
#include "server.hpp"
#include "stranky.hpp"
#include "xvfb.hpp"

namespace {

using namespace std::chrono_literals;

std::size_t pocet_vyskytov(const std::string& text, const std::string& co) {
  std::size_t n = 0;
  for (auto i = text.find(co); i != std::string::npos; i = text.find(co, i + co.size())) ++n;
  return n;
}

using e2e::Program;

class KioskProgram : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    xvfb_ = std::make_unique<e2e::Xvfb>();
    test::zapis(data / "tellavora.json",
                "{\"api_url\":\"" + server_.adresa() + "\",\"token\":\"" + server_.token() + "\"}");
  }

  std::string dennik() { return test::citaj(data / "dennik.log"); }

  // Waits until the journal holds the line (its text after the time), from
  // the `od`-th byte on; answers where the line ends, npos when it never came.
  std::size_t pockaj_riadok(const std::string& riadok, std::size_t od = 0, std::chrono::seconds limit = 60s) {
    const auto koniec = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::string d = dennik();
      const auto i = d.find(" " + riadok + "\n", od);
      if (i != std::string::npos) return i + riadok.size() + 2;
      if (std::chrono::steady_clock::now() > koniec) {
        ADD_FAILURE() << "no journal line \"" << riadok << "\" in:\n" << d.substr(std::min(od, d.size()));
        return std::string::npos;
      }
      std::this_thread::sleep_for(50ms);
    }
  }

  // A nudge once the program's nudge socket is open: the watchdog runs a cycle.
  void podnet() {
    ASSERT_TRUE(devserver::Server::pockaj([&] { return server_.signal_otvorene() > 0; }, 30s));
    server_.podnet_posli();
  }

  devserver::Server server_;
  std::unique_ptr<e2e::Xvfb> xvfb_;
};

TEST_F(KioskProgram, PriradenaStrankaSTokenomLenNaPovolenomHostitelovi) {
  const std::string stranka = server_.adresa_stranok() + "/stranka";
  const std::string ina = server_.adresa() + "/stranka";  // 127.0.0.1: not an allowed domain
  server_.priradenie_nastav({{"path", stranka}, {"domeny", {"localhost"}}, {"kiosk", false}});
  Program program;
  auto i = pockaj_riadok("obsah → " + stranka + " (+tvtok)");
  i = pockaj_riadok("stránka načítané: " + stranka + "#tvtok=…", i == std::string::npos ? 0 : i);
  EXPECT_EQ(dennik().find(server_.token()), std::string::npos) << "the token is never journalled";
  EXPECT_GE(server_.pocet("/stranka"), 1u);

  // Another host gets the page unchanged.
  server_.priradenie_nastav({{"path", ina}, {"domeny", {"localhost"}}, {"kiosk", false}});
  podnet();
  i = pockaj_riadok("obsah → " + ina);
  pockaj_riadok("stránka načítané: " + ina, i == std::string::npos ? 0 : i);

  // A paired kiosk without grants never registers for support.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(server_.pocet("/api/pair/podpora/registracia"), 0u);

  // Unpaired by the server: the support screen again.
  server_.odpoj();
  podnet();
  pockaj_riadok("stránka načítané: tellavora://localhost/#/podpora");
}

// Pages as administrators type them: diacritics in the path and query, a
// blank inside, blanks around. Each is requested percent-encoded, as a
// browser requests it.
TEST_F(KioskProgram, AdresySDiakritikouAMedzerouSaNacitaju) {
  const std::string web = server_.adresa_stranok();
  const struct {
    std::string priradena, poziadavka;
  } pripady[] = {
      {web + "/jedálny-lístok?den=štvrtok", "/jed%C3%A1lny-l%C3%ADstok?den=%C5%A1tvrtok"},
      {"  " + web + "/ranné menu \t", "/rann%C3%A9%20menu"},
  };
  std::optional<Program> program;
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.priradena);
    server_.priradenie_nastav({{"path", p.priradena}, {"domeny", {"localhost"}}, {"kiosk", false}});
    if (program) {
      podnet();
    } else {
      program.emplace();
    }
    const bool vyziadana = devserver::Server::pockaj(
        [&] {
          for (const auto& z : server_.ziadosti()) {
            if (z.cesta == p.poziadavka) return true;
          }
          return false;
        },
        60s);
    EXPECT_TRUE(vyziadana) << dennik();
  }
}

// The main window's page process ends while the first load of the kiosk's
// page is still on its way (the page is slow to come): the program loads
// that page again, and it is shown.
TEST_F(KioskProgram, StrankaSaNacitaZnovaKedProcesSkonciPocasPrvehoNacitania) {
  e2e::StrankaServer stranka("<!doctype html><html><body><p>kiosk</p></body></html>");
  stranka.zadrz(true);
  server_.priradenie_nastav({{"path", stranka.adresa()}, {"kiosk", false}});
  // Paired with the page already assigned: the first load is the page's.
  test::zapis(data / "tellavora.json", "{\"api_url\":\"" + server_.adresa() + "\",\"token\":\"" + server_.token() +
                                           "\",\"url\":\"" + stranka.adresa() + "\"}");
  Program program;
  ASSERT_TRUE(devserver::Server::pockaj([&] { return !stranka.cesty().empty(); }, 60s)) << dennik();
  // Each page process has run for a while (an end right at its launch
  // aborts the web engine itself).
  std::this_thread::sleep_for(500ms);
  const auto procesy = e2e::deti(program.pid(), "WebKitWebProces");
  ASSERT_FALSE(procesy.empty());
  const auto od = dennik().size();
  ASSERT_EQ(dennik().find("stránka načítané"), std::string::npos) << "the first load has ended already";
  for (const pid_t p : procesy) EXPECT_EQ(::kill(p, SIGKILL), 0);
  const auto i = pockaj_riadok("okno main: proces stránky spadol alebo ho niekto ukončil, načítavam stránku znova", od);
  stranka.zadrz(false);
  pockaj_riadok("stránka načítané: " + stranka.adresa(), i == std::string::npos ? od : i);
}

TEST_F(KioskProgram, DochadzkaSparovanieZalohaAVypadok) {
  const std::string kodova = server_.adresa_stranok() + "/kiosk/" + server_.stranky().kod();
  const std::string terminal = server_.adresa_stranok() + "/terminal";
  server_.priradenie_nastav({{"path", kodova}, {"domeny", {"localhost"}}, {"kiosk", false}});
  {
    Program program;
    auto i = pockaj_riadok("dochádzka spárovaná z appky → " + terminal);
    pockaj_riadok("stránka načítané: " + terminal, i == std::string::npos ? 0 : i);
    // The daily backup of the terminal's sign-in.
    podnet();
    pockaj_riadok("automatická záloha uložená");
  }
  EXPECT_EQ(server_.pocet("/kiosk"), 1u);

  // A later start loads the remembered terminal directly.
  const std::size_t po_prvom = dennik().size();
  Program program;
  auto i = pockaj_riadok("obsah → " + terminal + " (po spárovaní, namiesto kódu)", po_prvom);
  i = pockaj_riadok("stránka načítané: " + terminal, i == std::string::npos ? po_prvom : i);
  EXPECT_EQ(server_.pocet("/kiosk"), 1u) << "no second pairing";

  // The site drops the sign-in: restored once from the backup.
  server_.stranky().prihlasenie_zrus();
  i = pockaj_riadok("stránka načítané: " + server_.adresa_stranok() + "/", i == std::string::npos ? po_prvom : i);
  const std::string obnova = "prihlásenie vypadlo → obnovená záloha „automatická ";
  i = pockaj_riadok("stránka načítané: " + terminal, i == std::string::npos ? po_prvom : i);
  EXPECT_NE(dennik().find(obnova, po_prvom), std::string::npos);
  const auto z = server_.ziadosti("/terminal");
  ASSERT_FALSE(z.empty());
  EXPECT_TRUE(devserver::cookie_ziadosti(z.back(), "terminal").has_value());

  // Dropped again: no second restore, "/vypadlo".
  server_.stranky().prihlasenie_zrus();
  i = pockaj_riadok("prihlásenie vypadlo aj po obnove zálohy", i == std::string::npos ? po_prvom : i);
  pockaj_riadok("stránka načítané: tellavora://localhost/#/vypadlo", i == std::string::npos ? po_prvom : i);
  EXPECT_EQ(pocet_vyskytov(dennik().substr(po_prvom), obnova), 1u);
}

}  // namespace
