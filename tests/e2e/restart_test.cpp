// The real program restarts on the server's command: the report reaches the
// server first, then the installed program starts again and keeps running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "jadro/nastavenia.hpp"
#include "pomocka.hpp"
#include "program.hpp"
#include "server.hpp"
#include "xvfb.hpp"

namespace {

using namespace std::chrono_literals;

class Restart : public test::DocasnyDomov {};

std::size_t pocet(const std::string& text, const std::string& co) {
  std::size_t n = 0;
  for (auto i = text.find(co); i != std::string::npos; i = text.find(co, i + 1)) ++n;
  return n;
}

TEST_F(Restart, HlasenieAzPotomNovyStart) {
  e2e::Xvfb xvfb;
  devserver::Server s;
  const char* binarka = std::getenv("TV_DORVENTIS");
  ASSERT_TRUE(binarka);
  jadro::Nastavenia n;
  n.api_url = s.adresa();
  n.token = s.token();
  jadro::nastavenia_uloz(n);
  const std::string start = " štart Tellavora 0.8.4 (linux)\n";
  // When the report arrives, the journal holds the first start only.
  std::atomic<int> starty_pri_hlaseni{-1};
  s.hlasenia_sleduj([&](const devserver::Ziadost& z) {
    if (z.cesta == "/api/pair/prikaz-hotovo") {
      starty_pri_hlaseni = static_cast<int>(pocet(test::citaj(data / "dennik.log"), start));
    }
  });
  s.prikaz_nastav("restart_aplikacie");

  const pid_t pid = ::fork();
  if (pid == 0) {
    char* argv[] = {const_cast<char*>(binarka), nullptr};
    ::execv(binarka, argv);
    ::_exit(127);
  }
  const bool dva_starty = devserver::Server::pockaj(
      [&] { return pocet(test::citaj(data / "dennik.log"), start) >= 2; }, 60s);
  const std::string dennik = test::citaj(data / "dennik.log");
  EXPECT_TRUE(dva_starty) << dennik;
  EXPECT_EQ(starty_pri_hlaseni.load(), 1);
  EXPECT_EQ(s.pocet("/api/pair/prikaz-hotovo"), 1u);
  EXPECT_NE(dennik.find(" príkaz restart_aplikacie → reštartujem aplikáciu\n"), std::string::npos) << dennik;
  // The restarted program runs on (the command was reported, so it is not
  // sent again) and ends normally.
  std::this_thread::sleep_for(1s);
  int stav = 0;
  EXPECT_EQ(::waitpid(pid, &stav, WNOHANG), 0);
  EXPECT_EQ(pocet(test::citaj(data / "dennik.log"), start), 2u);
  const e2e::Koniec k = e2e::program_ukonci(pid);
  EXPECT_TRUE(k.normalny()) << k.popis();
}

}  // namespace
