// The nudge socket against the loopback server, on a scaled clock: nudges
// wake the watchdog, silence drops the socket, a refusal waits long, failures
// back off, a changed address reconnects.
#include <gtest/gtest.h>

#include "pomocka_sprava.hpp"
#include "sprava/hliadka.hpp"
#include "sprava/signal.hpp"

namespace {

using namespace std::chrono_literals;
using test::citaj;
namespace fs = std::filesystem;

class SignalTest : public test::SpravaTest {
 protected:
  void start(double faktor, bool sparovane = true) {
    jadro::Nastavenia n;
    n.api_url = s.adresa();
    if (sparovane) n.token = s.token();
    zostav(n, faktor);
  }
  void pocuvaj() {
    sprava::signal_pocuvaj(*app, [] { return 0.0; });
  }

  devserver::Server s;
};

TEST_F(SignalTest, PodnetZobudiHliadku) {
  start(1.0);  // real time: without the nudge the next cycle is 30 s away
  sprava::hliadka_spusti(*app);
  pocuvaj();
  ASSERT_TRUE(pockaj([&] { return s.signal_otvorene() == 1 && s.pocet("/api/pair/me") == 1; }));
  ASSERT_TRUE(pockaj([&] { return v_denniku(" signál: pripojený\n"); }));
  // Frames that are no nudge wake nothing.
  s.podnet_posli(R"({"t":"POLL"})");
  s.podnet_posli("poll");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(s.pocet("/api/pair/me"), 1u);
  s.podnet_posli();
  EXPECT_TRUE(pockaj([&] { return s.pocet("/api/pair/me") == 2; }, 15s));
  EXPECT_TRUE(v_denniku(" hliadka: podnet zo servera\n"));
  // The first connection of the process did not wake it.
  EXPECT_EQ(v_denniku_krat("hliadka: podnet zo servera"), 1u);
}

TEST_F(SignalTest, TichyServerSaZhodi) {
  s.signal_rezim(devserver::SignalRezim::ticho);
  start(20.0);
  pocuvaj();
  // Ticks at 30, 60 and 90 s: the first one more than 75 s after the last
  // frame drops the socket; 1.5 s (scaled) later it connects again.
  ASSERT_TRUE(pockaj([&] { return v_denniku(" signál: server neodpovedá na ping, ďalší pokus o 1 s\n"); }, 60s))
      << dennik();
  EXPECT_TRUE(pockaj([&] { return s.signal_pripojenia() >= 2; }));
}

TEST_F(SignalTest, ServerOdpovedajuciNaPingOstava) {
  start(20.0);
  pocuvaj();
  ASSERT_TRUE(pockaj([&] { return s.signal_otvorene() == 1; }));
  std::this_thread::sleep_for(10s);  // 200 s of the program's time: six pings
  EXPECT_EQ(s.signal_pripojenia(), 1);
  EXPECT_FALSE(v_denniku("ďalší pokus")) << dennik();
}

TEST_F(SignalTest, Odmietnutie4xxCakaDlho) {
  s.signal_rezim(devserver::SignalRezim::odmietni, 401);
  start(20.0);
  pocuvaj();
  ASSERT_TRUE(pockaj([&] { return v_denniku(" signál: server odmietol (401), ďalší pokus o 30 min\n"); }));
  std::this_thread::sleep_for(3s);  // 60 s of the program's time
  EXPECT_EQ(s.signal_pokusy(), 1);
}

TEST_F(SignalTest, Odmietnutie5xxJeBeznaChyba) {
  s.signal_rezim(devserver::SignalRezim::odmietni, 500);
  start(20.0);
  pocuvaj();
  ASSERT_TRUE(pockaj([&] { return s.signal_pokusy() >= 2; }));
  EXPECT_FALSE(v_denniku("odmietol"));
  EXPECT_TRUE(v_denniku(", ďalší pokus o 1 s\n"));
}

TEST_F(SignalTest, OdkladSaZdvojuje) {
  unsigned short port = 0;
  {
    devserver::Server iny;
    port = iny.port();
  }
  jadro::Nastavenia n;
  n.api_url = "http://127.0.0.1:" + std::to_string(port);
  n.token = "t";
  zostav(n, 50.0);
  pocuvaj();
  ASSERT_TRUE(pockaj([&] { return v_denniku("ďalší pokus o 48 s\n"); }, 60s)) << dennik();
  const auto d = dennik();
  std::size_t od = 0;
  for (const char* c : {"1", "3", "6", "12", "24", "48"}) {
    const auto i = d.find(std::string(", ďalší pokus o ") + c + " s\n", od);
    ASSERT_NE(i, std::string::npos) << c << "\n" << d;
    od = i + 1;
  }
  EXPECT_TRUE(v_denniku(" signál: "));
}

TEST_F(SignalTest, ZatvorenieServeromNesieKod) {
  s.signal_rezim(devserver::SignalRezim::zatvor, 401, 4001);
  start(20.0);
  pocuvaj();
  EXPECT_TRUE(pockaj([&] { return v_denniku(" signál: server zatvoril spojenie (4001), ďalší pokus o 1 s\n"); }))
      << dennik();
}

TEST_F(SignalTest, ZmenaAdresyPripojiNanovo) {
  devserver::Server druhy;
  druhy.signal_rezim(devserver::SignalRezim::podnet);
  start(20.0);
  pocuvaj();
  ASSERT_TRUE(pockaj([&] { return s.signal_otvorene() == 1; }));
  // The second server knows a different token: give the device that one.
  app->jadro().nastavenia_zmen([&](jadro::Nastavenia& m) {
    m.api_url = druhy.adresa() + "/";
    m.token = druhy.token();
  });
  ASSERT_TRUE(pockaj([&] { return druhy.signal_otvorene() == 1; }));
  EXPECT_TRUE(pockaj([&] { return s.signal_otvorene() == 0; }));
  EXPECT_TRUE(pockaj([&] { return v_denniku_krat(" signál: pripojený\n") == 2; }));
  EXPECT_FALSE(v_denniku("ďalší pokus"));
}

TEST_F(SignalTest, ZmenaTokenuNecakaNaOdpovedServera) {
  // The first server reads the close frame but never answers it.
  s.signal_rezim(devserver::SignalRezim::hluchy);
  devserver::Server druhy;
  start(5.0);
  pocuvaj();
  ASSERT_TRUE(pockaj([&] { return s.signal_otvorene() == 1; }));
  app->jadro().nastavenia_zmen([&](jadro::Nastavenia& m) {
    m.api_url = druhy.adresa();
    m.token = druhy.token();
  });
  // At the first tick the close frame goes out and 200 ms later the new
  // server is reached, while the old connection still waits for an answer
  // that never comes (up to 15 s).
  ASSERT_TRUE(pockaj([&] { return druhy.signal_otvorene() == 1; }));
  EXPECT_EQ(s.signal_otvorene(), 1);
  EXPECT_TRUE(pockaj([&] { return s.signal_zatvorenia() == 1; }));
  EXPECT_FALSE(v_denniku("ďalší pokus"));
}

TEST_F(SignalTest, NesparovaneANahladNicNerobia) {
  start(20.0, false);
  pocuvaj();
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(s.signal_pokusy(), 0);
  // Demo mode: the same, although paired.
  app->jadro().nastavenia_zmen([&](jadro::Nastavenia& m) {
    m.token = s.token();
    m.ukazka = true;
  });
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(s.signal_pokusy(), 0);
  EXPECT_FALSE(fs::exists(data / "dennik.log") && v_denniku("signál"));
  // Paired: picked up within 30 s.
  app->jadro().nastavenia_zmen([&](jadro::Nastavenia& m) { m.ukazka = false; });
  EXPECT_TRUE(pockaj([&] { return s.signal_otvorene() == 1; }));
}

}  // namespace
