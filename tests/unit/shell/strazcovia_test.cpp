// The kiosk lock, the close guard of `main` and the exit guard, on the
// recording shell.
#include <gtest/gtest.h>

#include <chrono>

#include "fakes/shell.hpp"
#include "jadro/dennik.hpp"
#include "jadro/hodiny.hpp"
#include "aplikacia/strazcovia.hpp"
#include "kiosk/zamok.hpp"
#include "podpora/podpora.hpp"
#include "pomocka.hpp"

namespace {

using namespace std::chrono_literals;
// The instant the test clock starts from; all deadlines in the cases are set relative to it.
constexpr std::int64_t teraz = 1'900'000'000;

class Strazcovia : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    // A clock that stands still for the test's length.
    jadro::hodiny_nastav(std::make_shared<jadro::ZrychleneHodiny>(1e-9, teraz));
    shell = std::make_shared<test::ZaznamovyShell>();
    // Each app is built after `main` already exists on the fake, so the guards find the window.
    shell->okna["main"] = std::make_unique<test::ZaznamoveOkno>();
  }
  void TearDown() override {
    hlavne.ukonci(app);
    // The default clock is restored only after the app is shut down.
    jadro::hodiny_nastav(nullptr);
    DocasnyDomov::TearDown();
  }

  // Paired means a token is set. odomknute_do is written into the runtime state after
  // construction, so the lock reads it from there.
  jadro::Aplikacia& zaloz(bool kiosk, bool sparovane, std::int64_t odomknute_do, bool granty) {
    jadro::Nastavenia n;
    n.kiosk = kiosk;
    if (sparovane) n.token = "tok";
    if (granty) {
      jadro::TrvalyPristup t;
      t.id = 7;
      t.instancia = "i";
      t.rozsah = "technik";
      n.podpora_trvale.push_back(t);
    }
    app = std::make_unique<jadro::Aplikacia>(n, shell, hlavne.hlavne);
    app->jadro().beh_zmen([&](jadro::Beh& b) { b.odomknute_do = odomknute_do; });
    return *app;
  }

  std::string dennik() { return test::citaj(data / "dennik.log"); }

  test::HlavneVlaknoTestu hlavne;
  std::shared_ptr<test::ZaznamovyShell> shell;
  std::unique_ptr<jadro::Aplikacia> app;
};

TEST_F(Strazcovia, MaticaZamku) {
  struct Pripad {
    bool kiosk, sparovane;
    std::int64_t odomknute_do;
    bool zamknute;
  };
  // Locked only when kiosk and paired both hold and the deadline is not after now: teraz + 1
  // unlocks, while teraz and teraz - 1 stay locked.
  const std::vector<Pripad> pripady = {
      {true, true, 0, true},
      {true, true, teraz, true},  // a deadline equal to now counts as passed
      {true, true, teraz - 1, true},
      {true, true, teraz + 1, false},
      {true, false, 0, false},  // not paired
      {false, true, 0, false},
      {false, false, teraz + 60, false},
  };
  for (const auto& p : pripady) {
    auto& a = zaloz(p.kiosk, p.sparovane, p.odomknute_do, false);
    // The bools print as 1 or 0, followed by the deadline's offset from teraz.
    EXPECT_EQ(kiosk::kiosk_zamknute(a), p.zamknute)
        << p.kiosk << p.sparovane << " deadline " << p.odomknute_do - teraz;
  }
}

TEST_F(Strazcovia, ZamokSaUplatniNaOkno) {
  auto& a = zaloz(true, true, 0, false);
  auto* okno = shell->okna["main"].get();
  kiosk::kiosk_zamok_uplatni(a);
  // An empty task run through vykonaj waits until the window work queued before it has run.
  a.hlavne().vykonaj([] {});  // the window work is queued to the main thread
  EXPECT_EQ(okno->volania(),
            (std::vector<std::string>{"cela_obrazovka:1", "vzdy_navrchu:1", "zatvoritelne:0", "zameraj"}));
  // Recorded calls are cleared so the next check sees only the unlock.
  okno->vymaz();
  a.jadro().beh_zmen([](jadro::Beh& b) { b.odomknute_do = teraz + 1; });
  kiosk::kiosk_zamok_uplatni(a);
  a.hlavne().vykonaj([] {});  // the window work is queued to the main thread
  // Unlocking reverses the three settings but does not focus the window.
  EXPECT_EQ(okno->volania(), (std::vector<std::string>{"cela_obrazovka:0", "vzdy_navrchu:0", "zatvoritelne:1"}));
  // Without the window it does nothing.
  shell->okna.clear();
  // With no `main`, applying the lock and running its queued work must not fail.
  kiosk::kiosk_zamok_uplatni(a);
  a.hlavne().vykonaj([] {});  // the window work is queued to the main thread
}

TEST_F(Strazcovia, ZatvorenieHlavnehoOkna) {
  struct Pripad {
    const char* nazov;
    bool zamknute, granty;
    bool zabranit, skryte, ukoncit_otvorene, podpora_vypnuta, riadok;
  };
  // Locked: the close is blocked and the exit page opens, with or without grants. Unlocked with
  // grants: the close is blocked, `main` is hidden, support is switched off and a line is
  // journalled. Unlocked without grants: the close goes through untouched.
  const std::vector<Pripad> pripady = {
      {"locked, grants", true, true, true, false, true, false, false},
      {"locked, no grants", true, false, true, false, true, false, false},
      {"unlocked, grants", false, true, true, true, false, true, true},
      {"unlocked, no grants", false, false, false, false, false, false, false},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    shell = std::make_shared<test::ZaznamovyShell>();
    shell->okna["main"] = std::make_unique<test::ZaznamoveOkno>();
    auto& a = zaloz(true, true, p.zamknute ? 0 : teraz + 600, p.granty);
    // Support is switched on first, so the check can tell whether the close handler switched it
    // off.
    podpora::podpora_zapni(a);
    // The journal is removed so that only this case's lines are searched.
    std::filesystem::remove(data / "dennik.log");

    platforma::UdalostOkna u{platforma::UdalostOkna::Typ::ziadost_o_zatvorenie};
    // The handler is posted onto the main thread; the first flush runs it, and the second runs the
    // work it queued.
    hlavne.hlavne->posli([&] { aplikacia::zatvorenie_okna_obsluz(a, u); });
    a.hlavne().vykonaj([] {});  // the queued close request and what it queued
    a.hlavne().vykonaj([] {});
    EXPECT_EQ(u.zabranit, p.zabranit);
    const auto volania = shell->okna["main"]->volania();
    EXPECT_EQ(std::count(volania.begin(), volania.end(), "skry") == 1, p.skryte);
    auto* nastavenia = shell->okno("nastavenia");
    EXPECT_EQ(nastavenia != nullptr, p.ukoncit_otvorene);
    if (nastavenia) {
      // The exit page is the app address with the fragment #/ukoncit.
      EXPECT_EQ(nastavenia->adresa(), platforma::adresa_aplikacie("index.html#/ukoncit"));
    }
    EXPECT_EQ(!podpora::podpora_stav_kopia(a).zapnute, p.podpora_vypnuta);
    EXPECT_EQ(dennik().find("okno zatvorené — Dorventis beží na pozadí (trvalý prístup)") != std::string::npos,
              p.riadok);
  }
  // Other window events are ignored.
  auto& a = zaloz(true, true, 0, true);
  platforma::UdalostOkna u{platforma::UdalostOkna::Typ::znicene};
  // Called directly with a `znicene` event, the handler must leave zabranit false.
  aplikacia::zatvorenie_okna_obsluz(a, u);
  EXPECT_FALSE(u.zabranit);
}

TEST_F(Strazcovia, UkoncenieAplikacie) {
  struct Pripad {
    const char* nazov;
    bool zamknute;
    std::optional<int> kod;
    bool relacia;
    bool zabranit, ukoncit_otvorene, relacia_ukoncena;
  };
  // kod empty means the shell asked to quit; a code means the app's own exit. Only a shell request
  // while locked is blocked and opens the exit page; the app's own exit passes even when locked,
  // and the session callback runs whenever the exit proceeds.
  const std::vector<Pripad> pripady = {
      {"shell's request, locked, session", true, std::nullopt, true, true, true, false},
      {"shell's request, unlocked", false, std::nullopt, false, false, false, true},
      {"shell's request, unlocked, session", false, std::nullopt, true, false, false, true},
      {"own exit 0, locked, session", true, 0, true, false, false, true},
      {"own exit 3, locked", true, 3, false, false, false, true},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    shell = std::make_shared<test::ZaznamovyShell>();
    shell->okna["main"] = std::make_unique<test::ZaznamoveOkno>();
    auto& a = zaloz(true, true, p.zamknute ? 0 : teraz + 600, false);
    std::filesystem::remove(data / "dennik.log");
    // bezi stands for a running remote session; the callback notes the call and returns whether a
    // session was running, while switching it off.
    bool bezi = p.relacia;
    bool volana = false;
    platforma::UdalostBehu u{platforma::UdalostBehu::Typ::ziadost_o_ukoncenie, p.kod};
    const auto zaciatok = std::chrono::steady_clock::now();
    a.hlavne().vykonaj([&] {
      aplikacia::udalost_behu_obsluz(a, u, [&] {
        volana = true;
        return std::exchange(bezi, false);
      });
    });
    const auto trvanie = std::chrono::steady_clock::now() - zaciatok;
    a.hlavne().vykonaj([] {});
    EXPECT_EQ(u.zabranit, p.zabranit);
    EXPECT_EQ(shell->okno("nastavenia") != nullptr, p.ukoncit_otvorene);
    EXPECT_EQ(volana, p.relacia_ukoncena);
    // The session line is journalled only when a running session was ended.
    const bool riadok =
        dennik().find("vzdialená plocha: appka sa ukončuje — relácia ukončená") != std::string::npos;
    EXPECT_EQ(riadok, p.relacia && p.relacia_ukoncena);
    // Ending a running session keeps the handler busy for at least 600 ms; every other path must
    // return sooner.
    if (p.relacia && p.relacia_ukoncena) {
      EXPECT_GE(trvanie, 600ms);
    } else {
      EXPECT_LT(trvanie, 600ms);
    }
  }
}

TEST_F(Strazcovia, VlastneUkoncenieIdeCezShell) {
  auto& a = zaloz(true, true, 0, false);
  // Runtime events from the fake shell are routed to the handler, as they would be in the app.
  shell->udalosti_behu([&](platforma::UdalostBehu& u) { aplikacia::udalost_behu_obsluz(a, u); });
  jadro::aplikacia_ukonci(a, 0);
  shell->ukoncenie_ziadaj(std::nullopt);  // the last window closed, while locked
  const auto z = shell->zaznam();
  // Exactly one quit with code 0 reaches the shell, and the codeless request raised after it while
  // locked does not add a quit.
  EXPECT_EQ(std::count(z.begin(), z.end(), "ukoncenie:0"), 1);
  EXPECT_EQ(std::count(z.begin(), z.end(), "ukoncenie:-"), 0);
}

}  // namespace
