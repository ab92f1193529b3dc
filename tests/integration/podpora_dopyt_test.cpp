// The support poll against the loopback server: registration, the poll and
// its failures, the one-time code, a rejected secret, the grant
// synchronisation, the session request and the phase upkeep.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "jadro/text.hpp"
#include "platforma/linux/autostart.hpp"
#include "podpora/klient.hpp"
#include "podpora_pomocka.hpp"

namespace {

using namespace std::chrono_literals;
using podpora::Pokracovanie;
namespace fs = std::filesystem;

const std::string tajomstvo64(64, 'a');

std::size_t riadky(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

jadro::TrvalyPristup grant(std::uint64_t id) {
  jadro::TrvalyPristup t;
  t.id = id;
  t.instancia = "i";
  t.rozsah = "technik";
  return t;
}

devserver::Odpoved odpoved(int stav, std::string telo) {
  devserver::Odpoved o;
  o.stav = stav;
  o.telo = std::move(telo);
  return o;
}

class PodporaDopyt : public test::PodporaTest {
 protected:
  // Registered with the server under a known ID, support on, a code shown.
  void zaregistrovany(jadro::Nastavenia nastavenia = {}) {
    start(std::move(nastavenia));
    s.podpora().dalsie_id_nastav("123456789");
    zapni_bez_uloh();
    ASSERT_EQ(cyklus(), Pokracovanie::bezne);
    ASSERT_EQ(stav().faza, "caka") << stav().chyba;
  }
  std::string id() { return n().podpora_id; }
};

TEST_F(PodporaDopyt, CerstveZariadenieSaZaregistrujeAUkazeKodVJednomCykle) {
  start();
  s.podpora().dalsie_id_nastav("123456789");
  zapni_bez_uloh();
  EXPECT_EQ(cyklus(), Pokracovanie::bezne);

  EXPECT_TRUE(v_denniku(" podpora: zaregistrované ID 123 456 789\n")) << dennik();
  const auto reg = s.podpora().registracia("123456789");
  ASSERT_TRUE(reg);
  EXPECT_EQ(n().podpora_id, "123456789");
  EXPECT_EQ(n().podpora_tajomstvo, reg->tajomstvo);
  EXPECT_TRUE(test::citaj(data / "tellavora.json").find(reg->tajomstvo) != std::string::npos);
  const auto st = stav();
  EXPECT_EQ(st.id, "123456789");
  EXPECT_EQ(st.faza, "caka");
  EXPECT_EQ(st.kod, reg->kod);
  EXPECT_EQ(st.kod.size(), 6u);
  EXPECT_EQ(st.kod_plati, reg->plati);
  EXPECT_NEAR(static_cast<double>(st.kod_plati), static_cast<double>(jadro::cas_zisti() + 600), 5.0);
  EXPECT_TRUE(st.chyba.empty());

  // Registration, poll and code in this order, each from its own client.
  const auto z = s.ziadosti();
  ASSERT_EQ(z.size(), 3u);
  EXPECT_EQ(z[0].metoda + " " + z[0].cesta, "POST /api/pair/podpora/registracia");
  EXPECT_EQ(z[1].metoda + " " + z[1].cesta, "GET /api/pair/podpora/me?id=123456789");
  EXPECT_EQ(z[2].metoda + " " + z[2].cesta, "POST /api/pair/podpora/kod?id=123456789");
  EXPECT_FALSE(z[0].ma_hlavicku("authorization"));
  for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(z[i].hlavicky.at("authorization"), "Bearer " + reg->tajomstvo);
  for (const auto& r : z) EXPECT_EQ(r.hlavicky.at("user-agent"), "Tellavora-podpora/0.8.4");
  const std::string popis = R"({"nazov":")" + podpora::model_zisti() + R"(","os":"linux","verzia":"0.8.4"})";
  EXPECT_EQ(z[0].telo, popis);
  EXPECT_EQ(z[2].telo, popis);
  EXPECT_EQ(z[0].hlavicky.at("content-type"), "application/json");
  // The registration woke the signal task; every change told the interface.
  EXPECT_TRUE(podnet_cakal());
  EXPECT_GE(pocet_podpora(), 4u);
}

TEST_F(PodporaDopyt, OdmietnutaRegistraciaPovieVetuCasti) {
  const std::string zle = std::string(63, 'b');
  const std::string dlhy(2'000'000, 'x');
  struct Pripad {
    devserver::Odpoved o;
    std::string chyba;
  };
  const std::vector<Pripad> pripady = {
      {odpoved(403, R"({"statusMessage":"Zariadenie je zablokované"})"), "Zariadenie je zablokované"},
      {odpoved(403, R"({"statusMessage":""})"), ""},
      {odpoved(403, R"({"statusMessage":7})"), "Registrácia zlyhala (HTTP 403)"},
      {odpoved(403, "{}"), "Registrácia zlyhala (HTTP 403)"},
      // The server's text reaches the status and the journal cut short.
      {odpoved(403, R"({"statusMessage":")" + dlhy + R"("})"), std::string(jadro::text_servera_max - 3, 'x') + "…"},
      // Nesting too deep to read is no answer.
      {odpoved(403, R"({"statusMessage":"nie","x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}"),
       "Server vrátil nezrozumiteľnú odpoveď"},
      {odpoved(403, ""), "Server vrátil nezrozumiteľnú odpoveď"},
      {odpoved(403, "<html><body>Forbidden</body></html>"), "Server vrátil nezrozumiteľnú odpoveď"},
      {odpoved(200, "<html></html>"), "Server vrátil nezrozumiteľnú odpoveď"},
      {odpoved(200, R"({"id":"012345678","tajomstvo":")" + tajomstvo64 + R"("})"), "Server nevrátil ID"},
      {odpoved(200, R"({"id":"123456789","tajomstvo":")" + zle + R"("})"), "Server nevrátil ID"},
      {odpoved(200, R"({"id":"123456789"})"), "Server nevrátil ID"},
      {odpoved(200, R"({"id":123456789,"tajomstvo":")" + tajomstvo64 + R"("})"), "Server nevrátil ID"},
      // A secret that could not travel in a header is no secret.
      {odpoved(200, R"({"id":"123456789","tajomstvo":")" + std::string(63, 'a') + R"(\n"})"), "Server nevrátil ID"},
      {odpoved(200, R"({"id":"123456789","tajomstvo":")" + std::string(63, 'a') + R"(\u0001"})"),
       "Server nevrátil ID"},
      {odpoved(200, R"({"id":"123456789","tajomstvo":")" + std::string(63, 'a') + R"(\u007f"})"),
       "Server nevrátil ID"},
      // A blank at the end would be stripped from the header on the way.
      {odpoved(200, R"({"id":"123456789","tajomstvo":")" + std::string(63, 'a') + R"( "})"), "Server nevrátil ID"},
  };
  start();
  zapni_bez_uloh();
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.o.telo.substr(0, 80));
    s.odpoved_nastav("/api/pair/podpora/registracia", p.o);
    fs::remove(data / "dennik.log");
    EXPECT_EQ(cyklus(), Pokracovanie::po_chybe);
    const auto st = stav();
    EXPECT_EQ(st.faza, "chyba");
    EXPECT_EQ(st.chyba, p.chyba);
    EXPECT_EQ(dennik().substr(17), "podpora: registrácia zlyhala: " + p.chyba + "\n");
    EXPECT_TRUE(n().podpora_id.empty());
    EXPECT_TRUE(n().podpora_tajomstvo.empty());
  }
  EXPECT_EQ(s.pocet("/api/pair/podpora/me"), 0u);
}

TEST_F(PodporaDopyt, TajomstvoPlatneVHlavickeSaPrijme) {
  // Any 64 bytes that can stand in a header value: blanks, tabs and
  // non-ASCII letters included. The poll then carries it as sent.
  const std::string pripady[] = {std::string(31, 'a') + " " + std::string(32, 'b'),
                                 " " + std::string(61, 'a') + "\tb", std::string(62, 'a') + "\u00e1"};
  start();
  zapni_bez_uloh();
  for (const auto& tajomstvo : pripady) {
    SCOPED_TRACE(tajomstvo);
    ASSERT_EQ(tajomstvo.size(), 64u);
    s.odpoved_nastav("/api/pair/podpora/registracia",
                     odpoved(200, nlohmann::json{{"id", "123456789"}, {"tajomstvo", tajomstvo}}.dump()));
    fs::remove(data / "dennik.log");
    const auto pred = s.pocet("/api/pair/podpora/me");
    cyklus();
    EXPECT_TRUE(v_denniku(" podpora: zaregistrované ID 123 456 789\n")) << dennik();
    const auto me = s.ziadosti("/api/pair/podpora/me");
    ASSERT_EQ(me.size(), pred + 1);
    EXPECT_EQ(me.back().hlavicky.at("authorization"), "Bearer " + tajomstvo);
  }
}

TEST_F(PodporaDopyt, RegistraciaBezSpojenia) {
  unsigned short port = 0;
  {
    devserver::Server iny;
    port = iny.port();
  }
  jadro::Nastavenia nastavenia;
  nastavenia.api_url = "http://127.0.0.1:" + std::to_string(port) + "/";
  start(nastavenia);
  zapni_bez_uloh();
  EXPECT_EQ(cyklus(), Pokracovanie::po_chybe);
  EXPECT_EQ(stav().chyba, "Nepodarilo sa spojiť so serverom. Skontroluj internet.");
  EXPECT_TRUE(v_denniku(" podpora: registrácia zlyhala: Nepodarilo sa spojiť so serverom. Skontroluj internet.\n"));
}

TEST_F(PodporaDopyt, ZlyhanyPollBezRelacieAjSRelaciou) {
  zaregistrovany();
  const auto pred = n();
  const std::size_t riadkov = riadky(dennik());
  struct Pripad {
    devserver::Odpoved o;
    std::string chyba;
  };
  const std::vector<Pripad> pripady = {
      {odpoved(500, R"({"statusMessage":"nie"})"), "Server neodpovedá (HTTP 500)"},
      {odpoved(404, ""), "Server neodpovedá (HTTP 404)"},
      {odpoved(200, "<html>"), std::string("Server neodpovedá (") + podpora::chyba_dekodovania + ")"},
  };
  for (const bool relacia : {false, true}) {
    for (const auto& p : pripady) {
      SCOPED_TRACE(p.chyba + (relacia ? " (relácia)" : ""));
      podpora::podpora_stav_zmen(*app, [&](podpora::PodporaStav& st) { st.faza = relacia ? "relacia" : "caka"; });
      s.odpoved_nastav("/api/pair/podpora/me", p.o);
      EXPECT_EQ(cyklus(), Pokracovanie::po_chybe);
      EXPECT_EQ(stav().faza, relacia ? "relacia" : "chyba");
      EXPECT_EQ(stav().chyba, p.chyba);
    }
  }
  // No journal line, nothing saved, no code asked for.
  EXPECT_EQ(riadky(dennik()), riadkov);
  EXPECT_EQ(n(), pred);
  EXPECT_EQ(s.pocet("/api/pair/podpora/kod"), 1u);

  // A successful poll with support on puts the error right.
  s.odpoved_zrus("/api/pair/podpora/me");
  podpora::podpora_stav_zmen(*app, [](podpora::PodporaStav& st) { st.faza = "chyba"; });
  EXPECT_EQ(cyklus(), Pokracovanie::bezne);
  EXPECT_EQ(stav().faza, "caka");
  EXPECT_EQ(stav().chyba, "");
}

TEST_F(PodporaDopyt, KodSPatimiZnakmiJeChybaAZiadaSaZnova) {
  start();
  zapni_bez_uloh();
  s.odpoved_nastav("/api/pair/podpora/kod", odpoved(200, R"({"kod":"12345","plati":"2030-01-01T00:00:00Z"})"));
  EXPECT_EQ(cyklus(), Pokracovanie::bezne);
  EXPECT_EQ(stav().faza, "chyba");
  EXPECT_EQ(stav().chyba, "Kód sa nepodarilo získať (server nevrátil kód)");
  EXPECT_EQ(stav().kod, "");
  // Still no code: asked again at the next poll.
  s.odpoved_nastav("/api/pair/podpora/kod", odpoved(500, R"({"kod":"123456"})"));
  cyklus();
  EXPECT_EQ(stav().chyba, "Kód sa nepodarilo získať (HTTP 500)");
  s.odpoved_zrus("/api/pair/podpora/kod");
  cyklus();
  EXPECT_EQ(stav().faza, "caka");
  EXPECT_EQ(stav().chyba, "");
  EXPECT_EQ(stav().kod.size(), 6u);
  EXPECT_EQ(s.pocet("/api/pair/podpora/kod"), 3u);
}

TEST_F(PodporaDopyt, Konflikt409NicNemeni) {
  zaregistrovany();
  podpora::podpora_novy_kod(*app);
  s.odpoved_nastav("/api/pair/podpora/kod", odpoved(409, R"({"statusMessage":"kód sa práve vydáva"})"));
  const auto pred = stav();
  const auto udalosti = pocet_podpora();
  EXPECT_EQ(cyklus(), Pokracovanie::bezne);
  EXPECT_EQ(stav(), pred);
  EXPECT_EQ(pocet_podpora(), udalosti);
  // Still needed: asked again at the next poll (the code is old by then).
  hodiny->posun(600);
  cyklus();
  EXPECT_EQ(s.pocet("/api/pair/podpora/kod"), 3u);
}

TEST_F(PodporaDopyt, PlatnostKoduAPrahObnovy) {
  start();
  zapni_bez_uloh();
  // Without "plati": 600 s from now.
  s.odpoved_nastav("/api/pair/podpora/kod", odpoved(200, R"({"kod":"654321"})"));
  cyklus();
  EXPECT_EQ(stav().kod, "654321");
  EXPECT_NEAR(static_cast<double>(stav().kod_plati), static_cast<double>(jadro::cas_zisti() + 600), 3.0);
  // With "plati" holding an offset: that moment.
  s.odpoved_nastav("/api/pair/podpora/kod", odpoved(200, R"({"kod":"111111","plati":"2026-12-14T16:00:00.5+01:00"})"));
  podpora::podpora_novy_kod(*app);
  cyklus();
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 14;
  tm.tm_hour = 15;
  EXPECT_EQ(stav().kod_plati, static_cast<std::int64_t>(timegm(&tm)));
  EXPECT_EQ(s.pocet("/api/pair/podpora/kod"), 2u);

  // A code valid 25 s more stays; below 20 s a new one is asked for. The
  // poll answer names a readable validity.
  s.odpoved_nastav("/api/pair/podpora/me", odpoved(200, R"({"kod_plati":"2030-01-01T00:00:00Z"})"));
  s.odpoved_nastav("/api/pair/podpora/kod", odpoved(200, R"({"kod":"222222"})"));
  podpora::podpora_stav_zmen(*app, [](podpora::PodporaStav& st) { st.kod_plati = jadro::cas_zisti() + 25; });
  cyklus();
  EXPECT_EQ(s.pocet("/api/pair/podpora/kod"), 2u);
  EXPECT_EQ(stav().kod, "111111");
  hodiny->posun(6);
  cyklus();
  EXPECT_EQ(s.pocet("/api/pair/podpora/kod"), 3u);
  EXPECT_EQ(stav().kod, "222222");
  // An unreadable validity in the poll answer asks for a code every time.
  s.odpoved_nastav("/api/pair/podpora/me", odpoved(200, R"({"kod_plati":"zajtra"})"));
  cyklus();
  EXPECT_EQ(s.pocet("/api/pair/podpora/kod"), 4u);
}

TEST_F(PodporaDopyt, OdmietnuteTajomstvoZaregistrujeNanovo) {
  zaregistrovany();
  s.podpora().trvale_nastav("123456789", {5});
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& m) { m.podpora_trvale = {grant(5)}; });
  ASSERT_EQ(platforma::autostart_nastav(true), std::nullopt);
  ASSERT_TRUE(platforma::autostart_existuje());

  s.podpora().zabudni("123456789");
  EXPECT_EQ(cyklus(), Pokracovanie::hned);
  EXPECT_TRUE(v_denniku(" podpora: server tajomstvo nepozná — nová registrácia\n"));
  EXPECT_TRUE(n().podpora_id.empty());
  EXPECT_TRUE(n().podpora_tajomstvo.empty());
  EXPECT_TRUE(n().podpora_trvale.empty());
  EXPECT_EQ(jadro::nastavenia_nacitaj(), n());
  EXPECT_FALSE(platforma::autostart_existuje());
  auto st = stav();
  EXPECT_EQ(st.id, "");
  EXPECT_EQ(st.kod, "");
  EXPECT_EQ(st.kod_plati, 0);
  EXPECT_EQ(st.faza, "registrujem");

  // The next cycle registers anew and shows a new code.
  s.podpora().dalsie_id_nastav("987654321");
  EXPECT_EQ(cyklus(), Pokracovanie::bezne);
  st = stav();
  EXPECT_EQ(st.id, "987654321");
  EXPECT_EQ(st.kod, s.podpora().registracia("987654321")->kod);
  EXPECT_EQ(st.faza, "caka");
}

TEST_F(PodporaDopyt, OdmietnuteTajomstvoPriKodeNechaKod) {
  zaregistrovany();
  const auto pred = stav();
  ASSERT_FALSE(pred.kod.empty());
  podpora::podpora_novy_kod(*app);
  s.odpoved_nastav("/api/pair/podpora/kod", odpoved(401, R"({"statusMessage":"Neznáme tajomstvo"})"));
  const std::size_t riadkov = riadky(dennik());
  EXPECT_EQ(cyklus(), Pokracovanie::hned);
  // The registration is gone, the code and its validity stay as they were;
  // no journal line.
  EXPECT_EQ(riadky(dennik()), riadkov);
  EXPECT_TRUE(n().podpora_id.empty());
  EXPECT_TRUE(n().podpora_tajomstvo.empty());
  const auto st = stav();
  EXPECT_EQ(st.id, "");
  EXPECT_EQ(st.faza, "registrujem");
  EXPECT_EQ(st.kod, pred.kod);
  EXPECT_EQ(st.kod_plati, pred.kod_plati);

  // The next cycle registers anew and asks the new registration's code.
  s.odpoved_zrus("/api/pair/podpora/kod");
  s.podpora().dalsie_id_nastav("555555555");
  EXPECT_EQ(cyklus(), Pokracovanie::bezne);
  EXPECT_EQ(stav().id, "555555555");
  EXPECT_EQ(stav().kod, s.podpora().registracia("555555555")->kod);
}

TEST_F(PodporaDopyt, SynchronizaciaPristupov) {
  zaregistrovany();
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& m) { m.podpora_trvale = {grant(12), grant(40), grant(7)}; });
  ASSERT_EQ(platforma::autostart_nastav(true), std::nullopt);

  // Without "trvale", or with null or an object: untouched.
  for (const char* telo : {"{}", R"({"trvale":null})", R"({"trvale":{"a":1}})"}) {
    s.odpoved_nastav("/api/pair/podpora/me", odpoved(200, telo));
    cyklus();
    EXPECT_EQ(n().podpora_trvale.size(), 3u) << telo;
  }
  EXPECT_TRUE(s.podpora().zrusene().empty());

  // While a grant request is under way, the lists are left alone.
  s.odpoved_zrus("/api/pair/podpora/me");
  s.podpora().trvale_nastav("123456789", {40, 99});
  {
    podpora::UdelenieStraz straz(*app);
    cyklus();
  }
  EXPECT_EQ(n().podpora_trvale.size(), 3u);
  EXPECT_TRUE(s.podpora().zrusene().empty());

  // 12 and 7 are gone on the server: dropped here; 99 is not held here:
  // revoked there.
  const auto udalosti = pocet_podpora();
  cyklus();
  EXPECT_TRUE(v_denniku(" podpora: trvalý prístup [12, 7] zrušený zo servera — mažem\n")) << dennik();
  ASSERT_EQ(n().podpora_trvale.size(), 1u);
  EXPECT_EQ(n().podpora_trvale[0].id, 40u);
  EXPECT_EQ(jadro::nastavenia_nacitaj(), n());
  EXPECT_TRUE(platforma::autostart_existuje());
  EXPECT_GT(pocet_podpora(), udalosti);
  EXPECT_EQ(s.podpora().zrusene(), (std::vector<std::pair<std::uint64_t, std::string>>{{99, "zariadenie prístup nemá"}}));
  EXPECT_TRUE(v_denniku(" podpora: trvalý prístup #99 zrušený aj na serveri\n"));
  const auto zrus = s.ziadosti("/api/pair/podpora/trvaly/zrus");
  ASSERT_EQ(zrus.size(), 1u);
  EXPECT_EQ(zrus[0].cesta, "/api/pair/podpora/trvaly/zrus?id=123456789");
  EXPECT_EQ(zrus[0].telo, R"({"trvaly":99,"dovod":"zariadenie prístup nemá"})");

  // A revoke the server refuses writes nothing and is tried again.
  s.odpoved_nastav("/api/pair/podpora/me", odpoved(200, R"({"trvale":[40,"41",-3,2.5,8]})"));
  s.odpoved_nastav("/api/pair/podpora/trvaly/zrus", odpoved(500, ""));
  cyklus();
  cyklus();
  EXPECT_EQ(s.pocet("/api/pair/podpora/trvaly/zrus"), 3u);
  EXPECT_EQ(v_denniku_krat("zrušený aj na serveri"), 1u);
  EXPECT_EQ(n().podpora_trvale.size(), 1u);

  // An empty list: every grant goes, and the login item with the last one.
  s.odpoved_nastav("/api/pair/podpora/me", odpoved(200, R"({"trvale":[]})"));
  cyklus();
  EXPECT_TRUE(n().podpora_trvale.empty());
  EXPECT_TRUE(v_denniku(" podpora: trvalý prístup [40] zrušený zo servera — mažem\n"));
  EXPECT_FALSE(platforma::autostart_existuje());
}

// A poll answer listing 20,000 grant ids (each of 10,000 twice) that the
// device does not hold: each cycle revokes a few, each id once, journalled
// in one line; the rest follow in later cycles, also when the server
// refuses some.
TEST_F(PodporaDopyt, OdvolaniaSuObmedzeneNaCyklus) {
  zaregistrovany();
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& m) { m.podpora_trvale = {grant(7)}; });
  std::vector<std::uint64_t> server = {7};
  for (std::uint64_t i = 1; i <= 10'000; ++i) {
    server.push_back(1000 + i);
    server.push_back(1000 + i);
  }
  s.podpora().trvale_nastav("123456789", server);
  constexpr std::size_t k = podpora::odvolania_na_cyklus;
  const auto ocakavane = [](std::uint64_t od, std::size_t pocet) {
    std::vector<std::uint64_t> v;
    for (std::size_t i = 0; i < pocet; ++i) v.push_back(od + i);
    return v;
  };
  const auto odvolane = [&](std::size_t od) {
    std::vector<std::uint64_t> v;
    const auto z = s.ziadosti("/api/pair/podpora/trvaly/zrus");
    for (std::size_t i = od; i < z.size(); ++i) {
      v.push_back(nlohmann::json::parse(z[i].telo).at("trvaly").get<std::uint64_t>());
    }
    return v;
  };

  fs::remove(data / "dennik.log");
  cyklus();
  EXPECT_EQ(odvolane(0), ocakavane(1001, k));
  cyklus();
  EXPECT_EQ(odvolane(k), ocakavane(1001 + k, k));
  const auto d = dennik();
  EXPECT_EQ(riadky(d), 2u) << d;
  EXPECT_TRUE(v_denniku(" podpora: trvalý prístup [1001, 1002, 1003, 1004, 1005] zrušený aj na serveri " +
                        ("(ďalších " + std::to_string(10'000 - k) + " neskôr)\n")))
      << d;
  EXPECT_EQ(n().podpora_trvale.size(), 1u);

  // The server refuses from now on: the next ids are tried in the next
  // cycles, nothing is journalled, and once all have been tried a new round
  // begins.
  s.podpora().trvale_nastav("123456789", {7, 50, 51, 52, 53, 54, 55, 56});
  s.odpoved_nastav("/api/pair/podpora/trvaly/zrus", odpoved(500, ""));
  const std::size_t pred = s.pocet("/api/pair/podpora/trvaly/zrus");
  for (int i = 0; i < 3; ++i) cyklus();
  EXPECT_EQ(odvolane(pred), (std::vector<std::uint64_t>{50, 51, 52, 53, 54, 55, 56, 50, 51, 52, 53, 54}));
  EXPECT_EQ(riadky(dennik()), 2u);
}

TEST_F(PodporaDopyt, ZiadostORelaciuDojdeKSpusteniuRaz) {
  zaregistrovany();
  const std::string tajomstvo = n().podpora_tajomstvo;
  const std::size_t kody = s.pocet("/api/pair/podpora/kod");
  s.podpora().relacia_nastav("123456789", "0123456789abcdef0123456789abcdef", "Ján Technik");
  EXPECT_EQ(cyklus(), Pokracovanie::bezne);
  const auto sp = spustenia();
  ASSERT_EQ(sp.size(), 1u);
  EXPECT_EQ(sp[0].api, s.adresa());
  EXPECT_EQ(sp[0].tajomstvo, tajomstvo);
  EXPECT_EQ(sp[0].relacia, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(sp[0].podpora_id, "123456789");
  EXPECT_TRUE(v_denniku(" podpora: relácia od technika Ján Technik → plocha: pripájam\n"));
  auto st = stav();
  EXPECT_EQ(st.faza, "relacia");
  EXPECT_EQ(st.technik, "Ján Technik");
  EXPECT_EQ(st.kod, "");
  EXPECT_EQ(st.kod_plati, 0);
  EXPECT_EQ(s.pocet("/api/pair/podpora/kod"), kody);

  // The session runs: no code while it does, "Nový kód" is taken and dropped.
  plocha_nastav(true);
  podpora::podpora_novy_kod(*app);
  cyklus();
  EXPECT_EQ(stav().faza, "relacia");
  EXPECT_FALSE(podpora::podpora(*app).novy_kod_ziadany.load());
  EXPECT_EQ(podpora::podpora_cakanie(*app), 5s);
  // A second request while it runs: no journal line, the phase again.
  plocha_nastav(true, "plocha: už beží");
  s.podpora().relacia_nastav("123456789", "0123456789abcdef0123456789abcdef", "Ján Technik");
  cyklus();
  EXPECT_EQ(spustenia().size(), 2u);
  EXPECT_EQ(v_denniku_krat("podpora: relácia od technika"), 1u);
  EXPECT_EQ(s.pocet("/api/pair/podpora/kod"), kody);

  // The session ended: with support on, a new code and the phase "caka".
  plocha_nastav(false);
  cyklus();
  st = stav();
  EXPECT_EQ(st.faza, "caka");
  EXPECT_EQ(st.technik, "");
  EXPECT_EQ(st.kod.size(), 6u);
  EXPECT_EQ(s.pocet("/api/pair/podpora/kod"), kody + 1);
}

TEST_F(PodporaDopyt, OdmietnutaRelaciaAUdrzbaFazy) {
  zaregistrovany();
  plocha_nastav(false, "plocha: neplatná relácia");
  // Without the colon no session; with it, even an empty identifier is asked.
  s.odpoved_nastav("/api/pair/podpora/me", odpoved(200, R"({"prikaz":"vzdialena_plocha","technik":"X"})"));
  cyklus();
  EXPECT_TRUE(spustenia().empty());
  s.odpoved_nastav("/api/pair/podpora/me", odpoved(200, R"({"prikaz":"vzdialena_plocha:","technik":"X\u0007Y"})"));
  cyklus();
  ASSERT_EQ(spustenia().size(), 1u);
  EXPECT_EQ(spustenia()[0].relacia, "");
  EXPECT_TRUE(v_denniku(" podpora: relácia od technika XY → plocha: neplatná relácia\n")) << dennik();
  EXPECT_EQ(stav().faza, "relacia");
  EXPECT_EQ(stav().technik, "X\aY");

  // Support off meanwhile: the phase upkeep ends the phase with no code.
  podpora::podpora_vypni(*app);
  const std::size_t kody = s.pocet("/api/pair/podpora/kod");
  // The grant keeps the channel alive while support is off.
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& m) { m.podpora_trvale = {grant(3)}; });
  s.odpoved_nastav("/api/pair/podpora/me", odpoved(200, R"({"trvale":[3]})"));
  cyklus();
  EXPECT_EQ(stav().faza, "vypnute");
  EXPECT_EQ(stav().technik, "");
  EXPECT_EQ(s.pocet("/api/pair/podpora/kod"), kody);
  EXPECT_EQ(podpora::podpora_cakanie(*app), 30s);
}

TEST_F(PodporaDopyt, BezPotrebyNicNeposiela) {
  start();
  EXPECT_EQ(cyklus(), Pokracovanie::necinne);
  podpora::podpora_vypni(*app);
  EXPECT_EQ(cyklus(), Pokracovanie::necinne);
  EXPECT_EQ(s.pocet(""), 0u);
}

// The whole task on a scaled clock: switched on it registers and shows a
// code; switched off it goes quiet until switched on again.
TEST_F(PodporaDopyt, UlohaBeziAUtichne) {
  start({}, 20.0);
  s.podpora_signal_rezim(devserver::SignalRezim::podnet);
  podpora::podpora_zapni(*app);
  podpora::podpora_zapni(*app);
  ASSERT_TRUE(pockaj([&] { return stav().kod.size() == 6 && stav().signal; })) << dennik();
  EXPECT_EQ(s.podpora().registracie().size(), 1u);
  EXPECT_EQ(s.podpora_signal_pripojenia(), 1);
  EXPECT_EQ(stav().faza, "caka");
  // Polls every 5 s (250 ms here).
  const auto polly = s.pocet("/api/pair/podpora/me");
  std::this_thread::sleep_for(1500ms);
  EXPECT_GE(s.pocet("/api/pair/podpora/me"), polly + 3);

  podpora::podpora_vypni(*app);
  EXPECT_EQ(stav().faza, "vypnute");
  EXPECT_EQ(stav().kod, "");
  // The signal socket closes within one tick (30 s, 1.5 s here).
  ASSERT_TRUE(pockaj([&] { return !stav().signal && s.podpora_signal_otvorene() == 0; }, 20s));
  const auto pocet = s.pocet("");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(s.pocet(""), pocet);

  podpora::podpora_zapni(*app);
  EXPECT_EQ(stav().faza, "caka");
  ASSERT_TRUE(pockaj([&] { return s.pocet("/api/pair/podpora/me") > polly + 3 && stav().signal; }));
  EXPECT_EQ(s.podpora().registracie().size(), 1u);
}

TEST(PodporaPravidla, Rfc3339) {
  struct Pripad {
    const char* text;
    std::optional<std::int64_t> cas;
  };
  const std::vector<Pripad> pripady = {
      {"1970-01-01T00:00:00Z", 0},
      {"2026-12-14T15:00:00Z", 1797260400},
      {"2026-12-14t16:00:00.999+01:00", 1797260400},
      {"2026-12-14 10:00:00-05:00", 1797260400},
      {"2024-02-29T00:00:00z", 1709164800},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2026-12-14T15:00:00", std::nullopt},
      {"2026-12-14T15:00Z", std::nullopt},
      {"2026-12-14T25:00:00Z", std::nullopt},
      {"2026-12-14T15:00:00.Z", std::nullopt},
      {"2026-12-14T15:00:00+0100", std::nullopt},
      {"zajtra", std::nullopt},
  };
  for (const auto& p : pripady) EXPECT_EQ(podpora::rfc3339_citaj(p.text), p.cas) << p.text;
}

TEST(PodporaPravidla, IdARegistracia) {
  EXPECT_TRUE(podpora::podpora_id_over("123456789"));
  EXPECT_FALSE(podpora::podpora_id_over("012345678"));
  EXPECT_FALSE(podpora::podpora_id_over("12345678"));
  EXPECT_FALSE(podpora::podpora_id_over("1234567890"));
  EXPECT_FALSE(podpora::podpora_id_over("12345678a"));
  EXPECT_TRUE(podpora::registracia_pouzitelna("123456789", std::string(64, '~')));
  EXPECT_TRUE(podpora::registracia_pouzitelna("123456789", " " + std::string(63, 'a')));
  EXPECT_TRUE(podpora::registracia_pouzitelna("123456789", std::string(31, 'a') + "\t" + std::string(32, 'a')));
  EXPECT_FALSE(podpora::registracia_pouzitelna("123456789", std::string(63, 'a') + " "));
  EXPECT_FALSE(podpora::registracia_pouzitelna("123456789", std::string(65, 'a')));
  EXPECT_FALSE(podpora::registracia_pouzitelna("123456789", std::string(63, 'a') + "\n"));
  EXPECT_FALSE(podpora::registracia_pouzitelna("123456789", std::string(63, 'a') + "\x7f"));
  EXPECT_FALSE(podpora::registracia_pouzitelna("023456789", std::string(64, 'a')));
}

}  // namespace
