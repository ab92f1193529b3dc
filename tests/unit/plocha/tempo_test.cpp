// Pace control: round-trip sequences and the levels they lead to, the hold
// that grows when the link worsens soon after an improvement, the quality
// table, and the checks before a snapshot (no answer at all, pongs lost).
#include <gtest/gtest.h>

#include "plocha/tempo.hpp"
#include "pomocka.hpp"

namespace {

using namespace plocha;
using Cas = TempoStav::Cas;
using std::chrono::milliseconds;

const Cas T0 = Cas{} + std::chrono::hours(1);
Cas v(double ms) { return T0 + std::chrono::microseconds(static_cast<std::int64_t>(ms * 1000)); }

// One frame answered: its pong arrives at `pong_ms` after a round trip of `rtt`.
void vzorka(TempoStav& t, double pong_ms, double rtt) {
  ping_zaznamenaj(t, v(pong_ms - rtt));
  pong_spracuj(t, v(pong_ms));
}

struct Vzorka {
  double pong_ms, rtt;
};

struct Pripad {
  const char* nazov;
  std::vector<Vzorka> vzorky;
  int stupen;
  long drzanie_ms;
};

// n samples of the given round trip, `krok` ms apart from `od`.
std::vector<Vzorka> rad(double od, double krok, int n, double rtt) {
  std::vector<Vzorka> r;
  for (int i = 0; i < n; ++i) r.push_back({od + i * krok, rtt});
  return r;
}
std::vector<Vzorka> spoj(std::initializer_list<std::vector<Vzorka>> casti) {
  std::vector<Vzorka> r;
  for (const auto& c : casti) r.insert(r.end(), c.begin(), c.end());
  return r;
}

TEST(Tempo, PostupnostiVzoriekAStupne) {
  const Pripad pripady[] = {
      {"pokojna linka", {{0, 40}, {1000, 42}, {2000, 41}}, 0, 4000},
      {"dve vzorky nestačia", {{0, 30}, {1000, 400}}, 0, 4000},
      {"rad sa dvíha", {{0, 30}, {1000, 200}, {2000, 200}}, 1, 4000},
      // After a change, a further one needs three fresh samples and 800 ms.
      {"tri rýchle vzorky po zmene", spoj({{{0, 30}, {1000, 200}, {2000, 200}}, rad(2100, 100, 3, 200)}), 1, 4000},
      {"tri vzorky po 800 ms", spoj({{{0, 30}, {1000, 200}, {2000, 200}}, rad(2300, 250, 3, 200)}), 2, 4000},
      {"najhorší stupeň je 4", spoj({{{0, 30}}, rad(1000, 1000, 40, 330)}), 4, 4000},
      // Quiet for the whole hold of 4 s: one level better; worse again 3.5 s
      // later: one level worse and the hold doubles.
      {"zlepšenie po 4 s ticha", spoj({{{0, 30}, {1000, 200}, {2000, 200}}, rad(3000, 500, 11, 35)}), 0, 4000},
      {"zhoršenie krátko po zlepšení",
       spoj({{{0, 30}, {1000, 200}, {2000, 200}}, rad(3000, 500, 11, 35), rad(10000, 500, 4, 300)}), 1, 8000},
      {"bez zlepšenia počas 8 s držania",
       spoj({{{0, 30}, {1000, 200}, {2000, 200}}, rad(3000, 500, 11, 35), rad(10000, 500, 4, 300),
             rad(12000, 500, 18, 40)}),
       1, 8000},
      {"po 8 s ticha zlepšenie",
       spoj({{{0, 30}, {1000, 200}, {2000, 200}}, rad(3000, 500, 11, 35), rad(10000, 500, 4, 300),
             rad(12000, 500, 19, 40)}),
       0, 8000},
      // Thirty seconds without a change: the next pong puts the hold back.
      {"držanie sa vráti na 4 s",
       spoj({{{0, 30}, {1000, 200}, {2000, 200}}, rad(3000, 500, 11, 35), rad(10000, 500, 4, 300),
             rad(12000, 500, 19, 40), rad(21000, 1000, 35, 40)}),
       0, 4000},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    auto t = tempo_zacni();
    for (const auto& z : p.vzorky) vzorka(t, z.pong_ms, z.rtt);
    EXPECT_EQ(t.stupen, p.stupen);
    EXPECT_EQ(t.drzanie.count(), p.drzanie_ms);
    EXPECT_EQ(t.riadenie, Riadenie::zapnute);
  }
}

TEST(Tempo, PrvyPongAZakladAMedian) {
  auto t = tempo_zacni();
  EXPECT_FALSE(ping_median(t));
  vzorka(t, 0, 40);
  EXPECT_DOUBLE_EQ(t.zakladne_rtt, 40);
  EXPECT_EQ(ping_median(t), 40);
  vzorka(t, 1000, 42);
  vzorka(t, 2000, 41);
  EXPECT_NEAR(t.zakladne_rtt, 41, 1e-9);  // 40, then 40.5 and 41 by the drift
  EXPECT_EQ(ping_median(t), 41);

  // A degrade empties the samples; the median is then the last sample.
  auto d = tempo_zacni();
  for (auto z : std::vector<Vzorka>{{0, 30}, {1000, 200}, {2000, 210}}) vzorka(d, z.pong_ms, z.rtt);
  ASSERT_EQ(d.stupen, 1);
  EXPECT_TRUE(d.vzorky.empty());
  EXPECT_EQ(ping_median(d), 210);

  auto s = tempo_zacni();
  for (double r : {10, 40, 20, 30}) vzorka(s, 0, r);
  EXPECT_EQ(ping_median(s), 30);
  // Only the last eight samples count.
  for (int i = 0; i < 8; ++i) vzorka(s, 0, 5);
  EXPECT_EQ(s.vzorky.size(), 8u);
  EXPECT_EQ(ping_median(s), 5);
}

TEST(Tempo, HraniceNadbytku) {
  // Pongs at one moment keep the base exact: excess of exactly 150 ms does
  // not degrade, exactly 50 ms is not quiet.
  auto t = tempo_zacni();
  vzorka(t, 1000, 100);
  vzorka(t, 1000, 250);
  vzorka(t, 1000, 250);
  EXPECT_EQ(t.stupen, 0);
  vzorka(t, 1000, 251);
  vzorka(t, 1000, 251);
  EXPECT_EQ(t.stupen, 0);
  vzorka(t, 1000, 251);  // the median is now 251
  EXPECT_EQ(t.stupen, 1);

  auto q = tempo_zacni();
  q.stupen = 1;
  q.zakladne_rtt = 100;
  q.posledny_pong = v(0);
  for (int i = 0; i < 20; ++i) vzorka(q, 0, 150);
  EXPECT_FALSE(q.dobre_od);
  for (int i = 0; i < 5; ++i) vzorka(q, 0, 149);
  EXPECT_EQ(q.dobre_od, v(0));
}

TEST(Tempo, PongBezPinguAHodinyVzad) {
  auto t = tempo_zacni();
  pong_spracuj(t, v(0));
  EXPECT_EQ(t.riadenie, Riadenie::caka_na_pong);
  EXPECT_FALSE(t.posledne_rtt);
  ping_zaznamenaj(t, v(500));
  pong_spracuj(t, v(100));  // the clock seems to have gone back
  EXPECT_EQ(t.posledne_rtt, 0.0);
  EXPECT_EQ(t.riadenie, Riadenie::zapnute);
}

TEST(Tempo, TabulkaKvality) {
  const std::pair<std::uint32_t, std::uint32_t> predvolene[] = {{60, 1280}, {45, 1280}, {35, 960}, {30, 800}, {25, 640}};
  for (std::uint8_t s = 0; s < 5; ++s) EXPECT_EQ(stupen_kvalita(s, 60, 1280), predvolene[s]) << int(s);
  EXPECT_EQ(stupen_kvalita(9, 60, 1280), predvolene[4]);
  EXPECT_EQ(stupen_kvalita(2, 60, 1000).second, 800u);
  EXPECT_EQ(stupen_kvalita(3, 60, 1000).second, 720u);
  EXPECT_EQ(stupen_kvalita(4, 60, 1000).second, 640u);
  // Low quality and a small edge: floors, and never above what was asked.
  EXPECT_EQ(stupen_kvalita(1, 30, 480), (std::pair<std::uint32_t, std::uint32_t>{35, 480}));
  EXPECT_EQ(stupen_kvalita(2, 30, 480), (std::pair<std::uint32_t, std::uint32_t>{30, 480}));
  EXPECT_EQ(stupen_kvalita(2, 90, 2560), (std::pair<std::uint32_t, std::uint32_t>{65, 1920}));
  EXPECT_EQ(stupen_kvalita(4, 90, 4'000'000'000u).second, 2'000'000'000u);
}

class TempoDennik : public test::DocasnyDomov {
 protected:
  bool v_denniku(const std::string& s) { return test::citaj(data / "dennik.log").find(s) != std::string::npos; }
  const std::string riadok = "vzdialená plocha: server neodpovedá na ping — bez riadenia toku (ako 0.8.3)";
};

TEST_F(TempoDennik, ServerBezPongVypneRiadenie) {
  auto t = tempo_zacni();
  EXPECT_TRUE(tempo_dovoli(t, v(0)));
  ping_zaznamenaj(t, v(0));
  EXPECT_TRUE(tempo_dovoli(t, v(66)));
  ping_zaznamenaj(t, v(66));
  // Two frames unanswered: nothing more until 3 s after the first ping.
  for (double ms : {100.0, 1500.0, 3000.0}) EXPECT_FALSE(tempo_dovoli(t, v(ms))) << ms;
  EXPECT_FALSE(v_denniku(riadok));
  EXPECT_TRUE(tempo_dovoli(t, v(3001)));
  EXPECT_TRUE(v_denniku(riadok));
  EXPECT_EQ(t.riadenie, Riadenie::vypnute);
  // Off for the rest of the connection: no limit, no pings kept, a late
  // pong changes nothing.
  for (int i = 0; i < 5; ++i) {
    ping_zaznamenaj(t, v(3100 + i));
    EXPECT_TRUE(tempo_dovoli(t, v(3100 + i)));
  }
  EXPECT_TRUE(t.odoslane_pingy.empty());
  pong_spracuj(t, v(4000));
  EXPECT_EQ(t.riadenie, Riadenie::vypnute);
  EXPECT_EQ(t.stupen, 0);
  EXPECT_FALSE(t.posledne_rtt);
}

TEST_F(TempoDennik, StratenePongyPo15s) {
  auto t = tempo_zacni();
  vzorka(t, 0, 20);
  ping_zaznamenaj(t, v(100));
  ping_zaznamenaj(t, v(200));
  EXPECT_FALSE(tempo_dovoli(t, v(10000)));
  EXPECT_FALSE(tempo_dovoli(t, v(15100)));
  EXPECT_TRUE(tempo_dovoli(t, v(15101)));
  EXPECT_TRUE(t.odoslane_pingy.empty());
  EXPECT_EQ(t.riadenie, Riadenie::zapnute);
  EXPECT_FALSE(v_denniku(riadok));
  // One frame in flight does not hold the next one back.
  ping_zaznamenaj(t, v(15200));
  EXPECT_TRUE(tempo_dovoli(t, v(15210)));
}

}  // namespace
