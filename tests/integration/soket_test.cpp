// The shared kept-open socket loop against the loopback server: an
// exception inside the reader or the ticker is a journalled panic that ends
// the socket's task, and a connection that is no longer needed sends its
// close frame and goes on without waiting for the server's answer.
#include <gtest/gtest.h>

#include <atomic>

#include "pomocka_sprava.hpp"
#include "siet/adresy.hpp"
#include "siet/soket.hpp"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

class SoketTest : public test::SpravaTest {
 protected:
  // Rules that connect to the nudge path of `s` with its token.
  siet::SoketPravidla pravidla() {
    siet::SoketPravidla p;
    p.ciel = [this]() -> asio::awaitable<std::optional<siet::SoketCiel>> {
      siet::SoketCiel c;
      c.adresa = siet::socket_adresa_zostav(s.adresa(), "/api/pair/signal");
      c.hlavicky.emplace_back("authorization", "Bearer " + s.token());
      c.tls = siet::tls_konfig_zostav();
      co_return c;
    };
    p.po = [this](const siet::SoketVysledok& v, siet::Odklad&) -> asio::awaitable<void> {
      vysledky_.push_back(v);
      co_await jadro::cakaj(1s);
    };
    p.nahoda = [] { return 0.0; };
    return p;
  }
  void spusti_soket(siet::SoketPravidla p) {
    jadro::uloha_spusti(app->prostredie(), [p = std::move(p)] { return siet::soket_udrzuj(p); });
  }

  devserver::Server s;
  // Written by the loop's task only, read once it waits or has ended.
  std::vector<siet::SoketVysledok> vysledky_;
};

TEST_F(SoketTest, VynimkaCitacaATikacaJePanika) {
  struct Pripad {
    const char* meno;
    bool v_citaci;
  } pripady[] = {{"čítač", true}, {"tikač", false}};
  for (const auto& pripad : pripady) {
    SCOPED_TRACE(pripad.meno);
    zostav({}, 20.0);
    auto p = pravidla();
    p.spojenie.interval = 1s;
    if (pripad.v_citaci) {
      p.spojenie.sprava = [](std::string_view, bool) { throw std::runtime_error("zlyhanie v čítači"); };
    } else {
      p.spojenie.potrebne = []() -> bool { throw std::runtime_error("zlyhanie v tikači"); };
    }
    const int pred = s.signal_pokusy();
    spusti_soket(std::move(p));
    const std::string sprava = pripad.v_citaci ? "zlyhanie v čítači" : "zlyhanie v tikači";
    ASSERT_TRUE(pockaj([&] {
      // A nudge until one reaches the open socket.
      if (pripad.v_citaci) s.podnet_posli();
      return v_denniku("⛔ PANIC: panicked at ") && v_denniku(sprava);
    })) << dennik();
    // The task has ended: the connection is dropped and never made again.
    EXPECT_TRUE(pockaj([&] { return s.signal_otvorene() == 0; }));
    std::this_thread::sleep_for(500ms);  // 10 s of the program's time
    EXPECT_EQ(s.signal_pokusy(), pred + 1);
    EXPECT_TRUE(vysledky_.empty());
    hlavne.ukonci(app);
    std::filesystem::remove(data / "dennik.log");
  }
}

TEST_F(SoketTest, NepotrebneSpojenieNecakaNaOdpoved) {
  // A server that reads the close frame but never answers it: the closing
  // handshake would take the whole 15 s limit.
  s.signal_rezim(devserver::SignalRezim::hluchy);
  zostav({}, 1.0);
  auto p = pravidla();
  p.spojenie.interval = 300ms;
  std::atomic<bool> potrebne{true};
  p.spojenie.potrebne = [&potrebne] { return potrebne.load(); };
  std::atomic<int> otvorene_po_konci{-1};
  p.po = [&, this](const siet::SoketVysledok& v, siet::Odklad&) -> asio::awaitable<void> {
    if (v.druh == siet::SoketVysledok::Druh::spojenie && otvorene_po_konci < 0) {
      vysledky_.push_back(v);
      otvorene_po_konci = s.signal_otvorene();
    }
    co_await jadro::cakaj(1h);
  };
  spusti_soket(std::move(p));
  ASSERT_TRUE(pockaj([&] { return s.signal_otvorene() == 1; }));
  potrebne = false;
  ASSERT_TRUE(pockaj([&] { return otvorene_po_konci >= 0; }, 10s));
  ASSERT_EQ(vysledky_.size(), 1u);
  EXPECT_EQ(vysledky_[0].koniec.druh, siet::KoniecSpojenia::Druh::nepotrebne);
  // The loop went on while the connection was still open, and the close
  // frame reached the server.
  EXPECT_EQ(otvorene_po_konci.load(), 1);
  EXPECT_TRUE(pockaj([&] { return s.signal_zatvorenia() == 1; }, 10s));
}

}  // namespace
