// The support poll under a server that nudges without pause and repeats a
// session request in every answer: the whole poll task and the real session
// slot on a scaled clock, the session's connection stalled while it is
// being opened.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "plocha/plocha.hpp"
#include "plocha/pripajanie.hpp"
#include "podpora_pomocka.hpp"
#include "skutocna_plocha.hpp"

namespace {

using namespace std::chrono_literals;

constexpr double faktor = 20.0;  // one second of the program: 50 ms
const std::string podpora_id = "123456789";
const std::string tajomstvo(64, 'c');
const std::string relacia = "0123456789abcdef0123456789abcdef";

class PodporaTempo : public test::PodporaTest {
 protected:
  // Registered here and on the server, support on, the real session slot
  // whose connection attempts never finish until the session is stopped.
  void pripraveny() {
    jadro::Nastavenia n;
    n.podpora_id = podpora_id;
    n.podpora_tajomstvo = tajomstvo;
    start(std::move(n), faktor);
    devserver::PodporaApi::Registracia r;
    r.id = podpora_id;
    r.tajomstvo = tajomstvo;
    s.podpora().registracia_pridaj(r);
    test::skutocna_plocha_nastav(
        *app, [this](jadro::Aplikacia&, std::string, std::string) -> boost::asio::awaitable<plocha::Pokus> {
          ++pokusy;
          co_await jadro::cakaj(1h);
          co_return plocha::Pokus{};
        });
  }
  void TearDown() override {
    test::skutocna_plocha_ukonci(app.get());
    PodporaTest::TearDown();
  }

  std::atomic<int> pokusy{0};
};

TEST_F(PodporaTempo, ZaplavaPodnetovDovoliAsiJedenPollZaSekunduAJednuRelaciu) {
  pripraveny();
  devserver::Odpoved ziadost;
  ziadost.telo = R"({"prikaz":"vzdialena_plocha:)" + relacia + R"(","technik":"Ján"})";
  s.odpoved_nastav("/api/pair/podpora/me", ziadost);
  s.podpora_signal_rezim(devserver::SignalRezim::podnet);
  podpora::podpora_zapni(*app);
  ASSERT_TRUE(pockaj([&] { return stav().signal && plocha::plocha_bezi(*app) && pokusy.load() == 1; })) << dennik();
  const int bdenie = plocha::bdenie_pid(*app);

  // Nudges every 2 ms for 40 s of the program.
  const auto polly = s.pocet("/api/pair/podpora/me");
  const auto od = hodiny->teraz();
  while (hodiny->teraz() - od < 40s) {
    s.podpora_podnet_posli();
    std::this_thread::sleep_for(2ms);
  }
  const auto trvanie = std::chrono::duration_cast<std::chrono::seconds>(hodiny->teraz() - od).count();
  const auto pocas = s.pocet("/api/pair/podpora/me") - polly;
  // At most one poll a second (and the one under way when the flood began);
  // the nudges are not lost either: the polls go on (how often depends on
  // how fast a loaded machine answers them).
  EXPECT_LE(pocas, static_cast<std::size_t>(trvanie) + 2);
  EXPECT_GE(pocas, 2u);

  // The repeated request found its session still connecting: one session,
  // one connection attempt, one keep-awake child.
  EXPECT_EQ(pokusy.load(), 1);
  EXPECT_EQ(plocha::bdenie_pid(*app), bdenie);
  EXPECT_EQ(v_denniku_krat("podpora: relácia od technika"), 1u);
  EXPECT_EQ(stav().faza, "relacia");
}

}  // namespace
