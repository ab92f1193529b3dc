// The bar's saved layout: its file form, what the reader accepts, and the
// pill flag of the bar command kept in the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <future>
#include <mutex>

#include "fakes/shell.hpp"
#include "jadro/aplikacia.hpp"
#include "plocha/pruh.hpp"
#include "plocha/stav.hpp"
#include "pomocka.hpp"

namespace {

using plocha::Poloha;

// Pins the exact text `pruh_uloz` writes: keys always in the order maly, monitor, fx, fy, no
// spaces, and an absent optional written as null rather than left out. A whole 0.0 keeps its ".0",
// and 1.0 / 3 comes out as 0.3333333333333333.
TEST(Poloha, ZapisKompaktnyVPoradi) {
  EXPECT_EQ(plocha::pruh_uloz(Poloha{}), R"({"maly":false,"monitor":null,"fx":null,"fy":null})");
  EXPECT_EQ(plocha::pruh_uloz(Poloha{true, "HDMI-1", 0.5, 0.0}), R"({"maly":true,"monitor":"HDMI-1","fx":0.5,"fy":0.0})");
  EXPECT_EQ(plocha::pruh_uloz(Poloha{false, std::nullopt, 0.1, 1.0 / 3}),
            R"({"maly":false,"monitor":null,"fx":0.1,"fy":0.3333333333333333})");
}

// Table-driven check of `pruh_rozober`. Accepted forms: an object, where unknown keys such as
// "iny" are ignored and missing keys fall back to false or nullopt; or a four-element array read
// by position. Fractions outside 0..1 (1.7, -3) and an integer fy (1 read as 1.0) are kept. Any
// other input yields the whole default: a duplicate key, a wrong type, a three-element array, a
// bare string, blank or empty text, or a cut-off object.
TEST(Poloha, Citanie) {
  struct Pripad {
    const char* text;
    Poloha ocakavana;
  };
  // Expected result for every rejected input. A rejection never keeps part of the input, so
  // {"maly":true,"monitor":3} reads as maly false, not true.
  const Poloha predvolena;
  const Pripad pripady[] = {
      {R"({"maly":true,"monitor":"A","fx":0.25,"fy":1,"iny":[1]})", {true, "A", 0.25, 1.0}},
      {R"([true,"A",0.25,null])", {true, "A", 0.25, std::nullopt}},
      {R"({"maly":true})", {true, std::nullopt, std::nullopt, std::nullopt}},
      {R"({"monitor":null,"fx":1.7,"fy":-3})", {false, std::nullopt, 1.7, -3.0}},
      {R"({"maly":true,"maly":false})", predvolena},
      {R"({"maly":1})", predvolena},
      {R"({"maly":true,"monitor":3})", predvolena},
      {R"({"maly":true,"fx":"0.5"})", predvolena},
      {R"([true,"A",0.25])", predvolena},
      {R"("maly")", predvolena},
      {"   ", predvolena},
      {"", predvolena},
      {R"({"maly":true)", predvolena},
  };
  // The table has no case names, so the streamed input text tells which row failed.
  for (const auto& p : pripady) EXPECT_EQ(plocha::pruh_rozober(p.text), p.ocakavana) << p.text;
}

class PruhSubor : public test::DocasnyDomov {};

// A layout file already on disk is read when the app starts (maly false). `plocha_maly(app, true)`
// then rewrites the file with only maly changed, keeping the other three values in their order. It
// leaves the file readable by its owner alone, and the state, the file and the shell all reflect
// the change.
TEST_F(PruhSubor, MalyIdeDoSuboruSOstatnymiHodnotami) {
  test::zapis(data / "pruh.json", R"({"maly":false,"monitor":"B","fx":0.5,"fy":0.25})");
  test::HlavneVlaknoTestu hlavne;
  auto shell = std::make_shared<test::ZaznamovyShell>();
  jadro::Aplikacia app(jadro::Nastavenia{}, shell, hlavne.hlavne, 1);
  EXPECT_FALSE(plocha::plocha_stav(app).hodnota["maly"].get<bool>());
  EXPECT_TRUE(plocha::plocha_maly(app, true).hodnota.is_null());
  EXPECT_EQ(test::citaj(data / "pruh.json"), R"({"maly":true,"monitor":"B","fx":0.5,"fy":0.25})");
  // Masking with 0777 drops the file-type bits, so only the permission bits are compared with 0600
  // (owner read and write).
  struct stat st {};
  ASSERT_EQ(::stat((data / "pruh.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(plocha::plocha_stav(app).hodnota["maly"].get<bool>());
  // The last event the shell recorded after the change is "plocha".
  EXPECT_EQ(shell->udalosti().back(), "plocha");
  hlavne.ukonci(app);
}

}  // namespace

namespace {

// Each test gets its own app on a test main thread. TearDown stops that thread together with the
// app before the base class's TearDown runs.
class PruhOkno : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    shell = std::make_shared<test::ZaznamovyShell>();
    app = std::make_unique<jadro::Aplikacia>(jadro::Nastavenia{}, shell, hlavne.hlavne, 1);
  }
  void TearDown() override {
    hlavne.ukonci(app);
    DocasnyDomov::TearDown();
  }
  // The cast relies on the recording shell creating `ZaznamoveOkno` windows. The result is null
  // when no "plocha" window exists, and it is read on the main thread.
  test::ZaznamoveOkno* okno() { return static_cast<test::ZaznamoveOkno*>(shell->okno("plocha")); }
  // Window work runs on the main thread, as in the program.
  template <class F>
  void na_hlavnom(F f) {
    // The promise makes `na_hlavnom` block until the posted work has run. Lambdas can therefore
    // capture locals by reference, as `ukaz` does with `faza`, and their effects are visible once
    // it returns.
    std::promise<void> hotovo;
    hlavne.hlavne->posli([&] {
      f();
      hotovo.set_value();
    });
    hotovo.get_future().wait();
  }
  void ukaz(const char* faza) {
    na_hlavnom([&] { plocha::pruh_ukaz(*app, faza); });
  }
  test::HlavneVlaknoTestu hlavne;
  std::shared_ptr<test::ZaznamovyShell> shell;
  std::unique_ptr<jadro::Aplikacia> app;
};

// A first show lays the window out fully, with size, always-on-top, all desktops, show and focus.
// Repeating the phase skips the resize. Changing to "pripojeny" resizes to 680x76 and does not
// take focus. A close is refused while connected, and phase "nic" removes the window.
TEST_F(PruhOkno, FazyVelkostiAZatvorenie) {
  ukaz("ziadost");
  test::ZaznamoveOkno* o = nullptr;
  na_hlavnom([&] { o = okno(); });
  ASSERT_TRUE(o);
  EXPECT_EQ(o->parametre.adresa, "tellavora://localhost/index.html#/plocha");
  EXPECT_EQ(o->parametre.titulok, "Dorventis — vzdialená podpora");
  EXPECT_EQ(o->parametre.sirka, 480);
  EXPECT_EQ(o->parametre.vyska, 248);
  EXPECT_FALSE(o->parametre.dekoracie);
  EXPECT_FALSE(o->parametre.zmenitelna_velkost);
  EXPECT_TRUE(o->parametre.vzdy_navrchu);
  EXPECT_TRUE(o->parametre.na_vsetkych_plochach);
  EXPECT_EQ(o->volania(), (std::vector<std::string>{"velkost:480x248", "vzdy_navrchu:1", "na_vsetkych_plochach:1",
                                                    "ukaz", "zameraj"}));

  // The same phase again only shows it; a new phase lays it out anew.
  o->vymaz();
  // Same phase as before: no "velkost" call, only the flags, show and focus again.
  ukaz("ziadost");
  EXPECT_EQ(o->volania(), (std::vector<std::string>{"vzdy_navrchu:1", "na_vsetkych_plochach:1", "ukaz", "zameraj"}));
  o->vymaz();
  // New phase: resized to the full connected size, and without "zameraj", unlike the request
  // phase.
  ukaz("pripojeny");
  EXPECT_EQ(o->volania(), (std::vector<std::string>{"velkost:680x76", "vzdy_navrchu:1", "na_vsetkych_plochach:1", "ukaz"}));

  // Not closable while a session shows.
  plocha::stav_pripojeny(*app, "obsluha", "T");
  // The close runs on the main thread as a window event would. It is refused because the status is
  // connected, and the refusal goes to dennik.log.
  na_hlavnom([&] { o->zatvor(); });
  EXPECT_FALSE(o->zatvorene);
  EXPECT_NE(test::citaj(data / "dennik.log").find("vzdialená plocha: pokus zavrieť pruh — počas relácie ostáva (koniec = Ukončiť)"),
            std::string::npos);

  // Phase "nic" destroys the window rather than hiding it, so the shell no longer has a "plocha"
  // window.
  ukaz("nic");
  na_hlavnom([&] { EXPECT_FALSE(shell->okno("plocha")); });
}

// The small flag changes only the connected size (360x60 against 680x76). An unknown phase gets
// the full connected size even when small is asked for.
TEST_F(PruhOkno, Velkosti) {
  EXPECT_EQ(plocha::pruh_velkost("ziadost", true), (std::pair<double, double>{480, 248}));
  EXPECT_EQ(plocha::pruh_velkost("pripojeny", true), (std::pair<double, double>{360, 60}));
  EXPECT_EQ(plocha::pruh_velkost("pripojeny", false), (std::pair<double, double>{680, 76}));
  EXPECT_EQ(plocha::pruh_velkost("iny", true), (std::pair<double, double>{680, 76}));
}

}  // namespace

namespace {

// A main thread that keeps what is posted to it until the test runs it, in
// the order posted or the other way round (as the work of two threads can
// reach it); the test's thread counts as the main one.
class DrziaceHlavneVlakno : public platforma::HlavneVlakno {
 public:
  // Work is only queued here, under the lock; nothing runs until the test calls `fronta_spusti`.
  void posli(std::function<void()> praca) override {
    std::lock_guard g(zamok_);
    fronta_.push_back(std::move(praca));
  }
  // Every caller counts as the main thread, so code that checks `som_hlavne` sees the test's
  // thread as main.
  bool som_hlavne() const override { return true; }
  // No loop runs; the queue is drained only by `fronta_spusti`.
  int spusti() override { return 0; }
  void ukonci(int) override {}
  // The queue is swapped out under the lock and run outside it, so work posted while draining
  // waits for the next call instead of running now. `obratene` runs the batch last-posted first,
  // as two threads' posts could arrive.
  void fronta_spusti(bool obratene) {
    std::deque<std::function<void()>> f;
    {
      std::lock_guard g(zamok_);
      f.swap(fronta_);
    }
    if (obratene) std::reverse(f.begin(), f.end());
    for (auto& praca : f) praca();
  }

 private:
  std::mutex zamok_;
  std::deque<std::function<void()>> fronta_;
};

class PruhPoradie : public test::DocasnyDomov {};

// Two changes of the session, the second the one that holds: whichever order
// their bar updates reach the main thread in, the bar ends as the status is.
TEST_F(PruhPoradie, PruhUkazujeFazuAkoJeKedSaPracaSpusti) {
  // `prva` and `druha` are the two status changes in call order; `druha` is the one that holds at
  // the end.
  struct Pripad {
    const char* nazov;
    std::function<void(jadro::Aplikacia&)> prva, druha;
    bool okno;  // the bar exists at the end
  };
  const Pripad pripady[] = {
      {"koniec po pripojeni", [](jadro::Aplikacia& a) { plocha::stav_pripojeny(a, "obsluha", "T"); },
       [](jadro::Aplikacia& a) { plocha::stav_vynuluj(a); }, false},
      {"pripojenie po konci", [](jadro::Aplikacia& a) { plocha::stav_vynuluj(a); },
       [](jadro::Aplikacia& a) { plocha::stav_pripojeny(a, "obsluha", "T"); }, true},
  };
  // Each case runs in both drain orders, each time with a fresh main thread, shell and app.
  for (const auto& p : pripady) {
    for (const bool obratene : {false, true}) {
      auto hlavne = std::make_shared<DrziaceHlavneVlakno>();
      auto shell = std::make_shared<test::ZaznamovyShell>();
      jadro::Aplikacia app(jadro::Nastavenia{}, shell, hlavne, 1);
      // Drains what the app posted while being built, so the next drain holds only the two bar
      // updates.
      hlavne->fronta_spusti(false);
      p.prva(app);
      p.druha(app);
      // In reversed order the update for `druha` runs first. The bar must still end matching the
      // final status, which holds only if each update reads the status when it runs, not when it
      // was posted.
      hlavne->fronta_spusti(obratene);
      auto* o = static_cast<test::ZaznamoveOkno*>(shell->okno("plocha"));
      EXPECT_EQ(o != nullptr, p.okno) << p.nazov << (obratene ? ", obrátene" : "");
      if (o && p.okno) {
        // 680 is the full connected width from `pruh_velkost("pripojeny", false)`.
        EXPECT_EQ(o->parametre.sirka, 680) << p.nazov;
      }
      // Resets the status and drains its update before `app` is destroyed at the end of the
      // iteration.
      plocha::stav_vynuluj(app);
      hlavne->fronta_spusti(false);
    }
  }
}

}  // namespace
