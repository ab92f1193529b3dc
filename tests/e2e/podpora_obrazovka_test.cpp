// The real program against the development server under a private Xvfb, as
// scripts/run starts it on a fresh machine: the support screen registers
// for support and shows a nine-digit ID and a six-digit code from the
// server. The screenshot is kept as an artefact.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "dev_server_proces.hpp"
#include "pomocka.hpp"
#include "program.hpp"
#include "xvfb.hpp"

namespace {

using namespace std::chrono_literals;

class PodporaObrazovka : public test::DocasnyDomov {};

TEST_F(PodporaObrazovka, UkazeIdAKodZoServera) {
  const char* binarka = std::getenv("TV_DORVENTIS");
  ASSERT_TRUE(binarka);
  // The development server is built next to the program.
  const std::string server_cesta = (std::filesystem::path(binarka).parent_path() / "dorventis-dev-server").string();
  test::DevServer server(server_cesta);
  std::string adresa;
  for (int i = 0; i < 5 && adresa.empty(); ++i) {
    const std::string r = server.riadok();
    if (r.starts_with("adresa: ")) adresa = r.substr(8);
  }
  ASSERT_TRUE(adresa.starts_with("http://127.0.0.1:")) << adresa;
  test::zapis(data / "tellavora.json", "{\"api_url\":\"" + adresa + "\"}");

  e2e::Xvfb xvfb;
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(binarka, binarka, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);

  // The support screen switches support on: the program registers.
  const std::regex riadok_id(R"( podpora: zaregistrované ID ([1-9]\d\d) (\d{3}) (\d{3})\n)");
  std::smatch m;
  std::string dennik;
  EXPECT_TRUE(e2e::pumpuj_kym(
      [&] {
        dennik = test::citaj(data / "dennik.log");
        return std::regex_search(dennik, m, riadok_id);
      },
      60s))
      << dennik;
  const std::string id = m.size() == 4 ? m[1].str() + m[2].str() + m[3].str() : std::string();

  // The server handed that ID a six-digit code.
  const std::regex riadok_kodu("^" + id + R"( kód (\d{6}) )");
  std::string kod;
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(e2e::pumpuj_kym(
      [&] {
        server.napis("podpora");
        const std::string r = server.riadok();
        std::smatch k;
        if (std::regex_search(r, k, riadok_kodu)) kod = k[1].str();
        return !kod.empty();
      },
      30s));
  EXPECT_EQ(id.size(), 9u);
  EXPECT_EQ(kod.size(), 6u);

  // The interface reads the state every 2 s and on every event: give it
  // time, then keep the screen.
  e2e::pumpuj_kym([] { return false; }, 3s);
  const std::filesystem::path snimka = std::filesystem::path(TV_ARTEFAKTY) / "podpora_obrazovka.png";
  std::string rgb;
  EXPECT_TRUE(e2e::pumpuj_kym(
      [&] { return e2e::snimka_uloz(snimka, &rgb) && e2e::pocet_farby(rgb, 15, 23, 42) > 100000; }, 30s))
      << "screenshot: " << snimka;
  EXPECT_TRUE(std::filesystem::exists(snimka));
  std::cout << "podpora: ID " << id << ", kód " << kod << ", snímka " << snimka << std::endl;

  const e2e::Koniec k = e2e::program_ukonci(pid);
  EXPECT_TRUE(k.normalny()) << k.popis();
}

}  // namespace
