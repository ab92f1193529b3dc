// The development server as a program: started on loopback, it prints its
// address and a pairing code; the client pairs with them, runs its watchdog
// and nudge socket against it, and a nudge typed into the server arrives.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "dev_server_proces.hpp"
#include "pomocka_sprava.hpp"
#include "sprava/hliadka.hpp"
#include "sprava/parovanie.hpp"
#include "sprava/signal.hpp"

namespace {

using namespace std::chrono_literals;
using test::citaj;
namespace fs = std::filesystem;

class DevServerTest : public test::SpravaTest {};

TEST_F(DevServerTest, KlientSaSparujeAPocujePodnet) {
  const char* cesta = std::getenv("TV_DEV_SERVER");
  ASSERT_NE(cesta, nullptr) << "TV_DEV_SERVER is set by CTest";
  test::DevServer server(cesta);
  const std::string a = server.riadok();
  const std::string k = server.riadok();
  ASSERT_TRUE(a.starts_with("adresa: http://127.0.0.1:")) << a;
  ASSERT_TRUE(k.starts_with("kód: ")) << k;
  const std::string adresa = a.substr(8);
  const std::string kod = k.substr(std::string("kód: ").size());
  ASSERT_EQ(kod.size(), 6u);

  zostav();
  server.napis(R"(priradenie {"path":"https://kiosk.example/","kiosk":true})");
  const auto o = spusti<jadro::Odpoved>([&]() { return sprava::sparuj(*app, kod, adresa); });
  ASSERT_TRUE(o.ok) << o.chyba;
  EXPECT_EQ(o.hodnota, "Spárované");
  EXPECT_EQ(app->jadro().nastavenia_ziskaj().url, "https://kiosk.example/");
  EXPECT_TRUE(v_denniku(" zámok zapnutý\n"));

  sprava::hliadka_spusti(*app);
  sprava::signal_pocuvaj(*app);
  ASSERT_TRUE(pockaj([&] { return v_denniku(" signál: pripojený\n"); }));
  server.napis("prikaz vzdialena_plocha_koniec");
  // The server lists a socket for nudges only once its handshake answer has
  // gone out, so a nudge typed the moment the client logs the connection can
  // find no socket yet (the watchdog would then wait out its 30 s): nudge
  // again each second until one is heard.
  EXPECT_TRUE(pockaj(
      [&] {
        server.napis("podnet");
        return pockaj([&] { return v_denniku(" hliadka: podnet zo servera\n"); }, 1s);
      },
      20s))
      << dennik();
  EXPECT_TRUE(pockaj([&] { return v_denniku(" príkaz vzdialena_plocha_koniec → plocha: nebežala\n"); }, 20s))
      << dennik();
  // The result is recorded once the report has gone to the server.
  EXPECT_TRUE(pockaj([&] { return app->jadro().beh_klonuj().posledny_vysledok == "plocha: nebežala"; }));
  // The server printed the report and the telemetry as they arrived.
  bool hlasenie = false, telemetria = false;
  for (int i = 0; i < 50 && !(hlasenie && telemetria); ++i) {
    const std::string r = server.riadok();
    hlasenie = hlasenie || r == "hlásenie: vzdialena_plocha_koniec → plocha: nebežala";
    telemetria = telemetria || (r.starts_with("telemetria: ") && r.ends_with(" bajtov"));
  }
  EXPECT_TRUE(hlasenie);
  EXPECT_TRUE(telemetria);
  server.napis("vysledky");
  EXPECT_EQ(server.riadok(), R"({"prikaz":"vzdialena_plocha_koniec","vysledok":"plocha: nebežala"})");
}

}  // namespace
