// The support signal socket against the loopback server on a scaled clock:
// readiness, the address rule, refusals, back-off and its reset, silence,
// closing when no longer needed, and the nudge that wakes the poll.
#include <gtest/gtest.h>

#include "podpora/signal.hpp"
#include "siet/http.hpp"
#include "podpora_pomocka.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class PodporaSignal : public test::PodporaTest {
 protected:
  // A registration the server knows, support on; only the signal task runs.
  void pripravene(double faktor, jadro::Nastavenia nastavenia = {}) {
    start(std::move(nastavenia), faktor);
    registruj();
    zapni_bez_uloh();
  }
  // A registration made with the server beforehand, stored in the settings.
  void registruj() {
    s.podpora().dalsie_id_nastav("123456789");
    const auto o = siet::HttpKlient({.tls = siet::tls_konfig_zostav(), .limit = std::chrono::seconds(12), .user_agent = "", .presmerovania = false})
                       .vykonaj(siet::HttpPoziadavka::post_json(s.adresa() + "/api/pair/podpora/registracia", "{}"));
    ASSERT_TRUE(o) << o.chyba;
    id_ = "123456789";
    const std::string tajomstvo = s.podpora().registracia(id_)->tajomstvo;
    app->jadro().nastavenia_zmen([&](jadro::Nastavenia& m) {
      m.podpora_id = id_;
      m.podpora_tajomstvo = tajomstvo;
    });
  }
  // A waiter in place of the poll task, which takes the wake-ups of the
  // signal task's new connections.
  void zastupca_pollu() {
    jadro::uloha_spusti(app->prostredie(), [this]() -> boost::asio::awaitable<void> {
      for (;;) co_await podpora::podpora(*app).podnet.cakaj();
    });
  }
  void pocuvaj() {
    jadro::uloha_spusti(app->prostredie(), [this]() { return podpora::podpora_signal_pocuvaj(*app); });
  }
  // Program seconds between the n-th and the next upgrade request.
  double odstup(std::size_t n) {
    const auto z = s.ziadosti("/api/pair/podpora/signal");
    const auto d = std::chrono::duration<double>(z.at(n + 1).kedy - z.at(n).kedy).count();
    return d * faktor_;
  }
  void start(jadro::Nastavenia n = {}, double faktor = 1.0) {
    faktor_ = faktor;
    PodporaTest::start(std::move(n), faktor);
  }

  std::string id_;
  double faktor_ = 1.0;
};

TEST(PodporaSignalAdresa, PravidloAdresy) {
  using podpora::signal_adresa_zostav;
  EXPECT_EQ(signal_adresa_zostav("  https://api.example/api/ \t", "123456789"),
            "wss://api.example/api/api/pair/podpora/signal?id=123456789");
  EXPECT_EQ(signal_adresa_zostav("http://127.0.0.1:8080//", "123456789"),
            "ws://127.0.0.1:8080/api/pair/podpora/signal?id=123456789");
  EXPECT_EQ(signal_adresa_zostav("HTTPS://api.example", "123456789"),
            "HTTPS://api.example/api/pair/podpora/signal?id=123456789");
  EXPECT_EQ(signal_adresa_zostav("https://api.example", "123456789", std::string("ab&c d")),
            "wss://api.example/api/pair/podpora/plocha?id=123456789&r=ab&c d");
}

TEST_F(PodporaSignal, BezPouzitelnejRegistracieSaNepripaja) {
  struct Pripad {
    std::string id, tajomstvo;
  };
  start({}, 20.0);
  zapni_bez_uloh();
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& m) {
    m.podpora_id = "012345678";
    m.podpora_tajomstvo = std::string(64, 'a');
  });
  pocuvaj();
  std::this_thread::sleep_for(1s);  // 20 s: ten re-checks
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& m) {
    m.podpora_id = "123456789";
    m.podpora_tajomstvo = std::string(63, 'a');
  });
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(s.podpora_signal_pokusy(), 0);
  EXPECT_FALSE(fs::exists(data / "dennik.log"));
  // Usable now (the server refuses the unknown secret): picked up within
  // the 2 s re-check.
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& m) { m.podpora_tajomstvo = std::string(64, 'a'); });
  EXPECT_TRUE(pockaj([&] { return s.podpora_signal_pokusy() == 1; }, 5s));
}

TEST_F(PodporaSignal, BezPotrebySaNepripaja) {
  pripravene(20.0);
  podpora::podpora_vypni(*app);
  pocuvaj();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(s.podpora_signal_pokusy(), 0);
  // A grant makes it needed.
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& m) {
    jadro::TrvalyPristup t;
    t.id = 1;
    m.podpora_trvale = {t};
  });
  EXPECT_TRUE(pockaj([&] { return s.podpora_signal_otvorene() == 1; }, 5s));
}

TEST_F(PodporaSignal, PripojenieOznamiAZobudiPoll) {
  pripravene(1.0);
  pocuvaj();
  ASSERT_TRUE(pockaj([&] { return stav().signal; }));
  // The server counts the socket once its handshake answer has gone out,
  // which can be a moment after the client has read that answer.
  EXPECT_TRUE(pockaj([&] { return s.podpora_signal_otvorene() == 1; }, 5s));
  const auto z = s.ziadosti("/api/pair/podpora/signal");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].cesta, "/api/pair/podpora/signal?id=123456789");
  EXPECT_EQ(z[0].hlavicky.at("authorization"), "Bearer " + n().podpora_tajomstvo);
  EXPECT_FALSE(z[0].ma_hlavicku("user-agent"));
  EXPECT_GE(pocet_podpora(), 2u);
  // The new connection left one wake-up for the poll.
  EXPECT_TRUE(podnet_cakal());
  EXPECT_FALSE(podnet_cakal());

  // Frames that are no nudge wake nothing; a nudge does.
  s.podpora_podnet_posli(R"({"t":"POLL"})");
  s.podpora_podnet_posli("poll");
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(podnet_cakal());
  s.podpora_podnet_posli();
  EXPECT_TRUE(pockaj([&] { return podnet_cakal(); }, 5s));
}

TEST_F(PodporaSignal, PodnetZobudiPollHned) {
  // Real time, support off, one grant: the poll waits 30 s between cycles.
  jadro::Nastavenia nastavenia;
  jadro::TrvalyPristup t;
  t.id = 4;
  nastavenia.podpora_trvale = {t};
  start(nastavenia, 1.0);
  registruj();
  s.podpora().trvale_nastav("123456789", {4});
  podpora::podpora_ulohy_spusti(*app);
  // The first poll, and the one after the connection.
  ASSERT_TRUE(pockaj([&] { return s.podpora_signal_otvorene() == 1 && s.pocet("/api/pair/podpora/me") >= 2; }));
  // Polls start at least a second apart, so a wake-up of the start may still
  // be served after the second poll: wait until none has come for 1.5 s.
  auto polly = s.pocet("/api/pair/podpora/me");
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(1500ms);
    const auto teraz = s.pocet("/api/pair/podpora/me");
    if (teraz == polly) break;
    polly = teraz;
  }
  s.podpora_podnet_posli();
  EXPECT_TRUE(pockaj([&] { return s.pocet("/api/pair/podpora/me") == polly + 1; }, 5s));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(s.pocet("/api/pair/podpora/me"), polly + 1);
  EXPECT_EQ(n().podpora_trvale.size(), 1u);
}

TEST_F(PodporaSignal, Odmietnutie403CakaMinutuAZapiseRiadok) {
  s.podpora_signal_rezim(devserver::SignalRezim::odmietni, 403);
  pripravene(20.0);
  pocuvaj();
  ASSERT_TRUE(pockaj([&] { return s.podpora_signal_pokusy() == 1; }));
  std::this_thread::sleep_for(2500ms);  // 50 s
  EXPECT_EQ(s.podpora_signal_pokusy(), 1);
  ASSERT_TRUE(pockaj([&] { return s.podpora_signal_pokusy() == 2; }, 10s));
  EXPECT_GE(odstup(0), 59.0);
  EXPECT_TRUE(pockaj([&] { return v_denniku_krat("podpora signál: server odmietol (403)\n") == 2; }, 5s)) << dennik();
  EXPECT_EQ(dennik().find("podpora signál"), 17u);
  EXPECT_FALSE(stav().signal);
}

TEST_F(PodporaSignal, Odmietnutie500JeTichyOdklad) {
  s.podpora_signal_rezim(devserver::SignalRezim::odmietni, 500);
  pripravene(20.0);
  pocuvaj();
  ASSERT_TRUE(pockaj([&] { return s.podpora_signal_pokusy() >= 3; }));
  EXPECT_FALSE(fs::exists(data / "dennik.log") && v_denniku("podpora signál"));
  // 1.5 s, then 3 s (random 0).
  EXPECT_GE(odstup(0), 1.45);
  EXPECT_LT(odstup(0), 20.0);
  EXPECT_GE(odstup(1), 2.95);
}

TEST_F(PodporaSignal, OdkladSaZdvojujeAPoDlhomSpojeniVynuluje) {
  // Accepted and closed at once, again and again: 1.5, 3, 6, 12, 24 s…
  s.podpora_signal_rezim(devserver::SignalRezim::zatvor);
  pripravene(40.0);
  zastupca_pollu();
  pocuvaj();
  ASSERT_TRUE(pockaj([&] { return s.podpora_signal_pokusy() >= 5; }, 30s));
  // Then a server that stays silent: the connection is given up after more
  // than 75 s without a frame, and having lasted over 60 s it resets the
  // count.
  s.podpora_signal_rezim(devserver::SignalRezim::ticho);
  ASSERT_TRUE(pockaj([&] { return s.podpora_signal_pokusy() >= 7; }, 60s)) << dennik();
  const double ocakavane[] = {1.5, 3.0, 6.0, 12.0};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_GE(odstup(i), ocakavane[i] * 0.97) << i;
    // 8 s at this pace is 200 ms of real time: what a busy machine may add.
    EXPECT_LT(odstup(i), ocakavane[i] * 1.5 + 8.0) << i;
  }
  // Attempt 5 (index 5) is the silent one at the earliest; the one after
  // it follows 75-105 s of silence plus a reset wait of 1.5 s.
  const auto z = s.ziadosti("/api/pair/podpora/signal");
  std::size_t tichy = 0;
  for (std::size_t i = 4; i + 1 < z.size(); ++i) {
    if (odstup(i) > 70.0) {
      tichy = i;
      break;
    }
  }
  ASSERT_NE(tichy, 0u);
  EXPECT_GE(odstup(tichy), 76.5);
  EXPECT_LT(odstup(tichy), 115.0);
  EXPECT_FALSE(fs::exists(data / "dennik.log") && v_denniku("podpora signál"));
}

TEST_F(PodporaSignal, NepotrebnySoketSaZatvori) {
  pripravene(20.0);
  pocuvaj();
  ASSERT_TRUE(pockaj([&] { return stav().signal; }));
  const auto udalosti = pocet_podpora();
  podpora::podpora_vypni(*app);
  // Within one tick (30 s, 1.5 s here).
  ASSERT_TRUE(pockaj([&] { return !stav().signal; }, 10s));
  EXPECT_TRUE(pockaj([&] { return s.podpora_signal_otvorene() == 0; }, 10s));
  EXPECT_GE(pocet_podpora(), udalosti + 2);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(s.podpora_signal_pokusy(), 1);
}

TEST_F(PodporaSignal, NepotrebnySoketNecakaNaOdpovedServera) {
  // A server that reads the close frame but never answers it.
  s.podpora_signal_rezim(devserver::SignalRezim::hluchy);
  pripravene(5.0);
  pocuvaj();
  ASSERT_TRUE(pockaj([&] { return stav().signal && s.podpora_signal_otvorene() == 1; }));
  podpora::podpora_vypni(*app);
  // The task goes on at once after its close frame: the connection is still
  // open (its closing handshake may take up to 15 s) when `signal` is off.
  ASSERT_TRUE(pockaj([&] { return !stav().signal; }));
  EXPECT_EQ(s.podpora_signal_otvorene(), 1);
  EXPECT_TRUE(pockaj([&] { return s.podpora_signal_zatvorenia() == 1; }));
}

TEST_F(PodporaSignal, ZlaAdresaCakaPolMinuty) {
  jadro::Nastavenia nastavenia;
  nastavenia.api_url = "https://[zle";
  start(nastavenia, 20.0);
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& m) {
    m.podpora_id = "123456789";
    m.podpora_tajomstvo = std::string(64, 'a');
  });
  zapni_bez_uloh();
  std::atomic<int> volania{0};
  podpora::podpora(*app).napojenia.nahoda = [&volania] {
    ++volania;
    return 0.0;
  };
  pocuvaj();
  std::this_thread::sleep_for(2s);  // 40 s: one pause of 30 s, no back-off
  EXPECT_EQ(volania.load(), 0);
  EXPECT_FALSE(fs::exists(data / "dennik.log"));
}

}  // namespace
