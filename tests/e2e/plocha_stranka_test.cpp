// A page process of the program that dies (a crash, a kill) brings its page
// back. The session bar's after Allow: End then ends the session at the
// person's first click; a bar page that dies again soon after ends the
// session by itself, as End would. The main window's page, and a request
// still waiting for the person's answer, come back too.
#include "plocha_program.hpp"
#include "osoba.hpp"

#include <signal.h>

#include <iostream>
#include <set>

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

const std::string spadol = "proces stránky spadol alebo ho niekto ukončil";
// How long the bar's page may take to come back in the program as the tests
// run it, and a little more.
constexpr auto navrat = std::chrono::seconds(100);

// The program's web content processes (the kernel keeps 15 characters of a
// process's name).
std::set<pid_t> procesy_webu(pid_t program) {
  const auto v = e2e::deti(program, "WebKitWebProces");
  return {v.begin(), v.end()};
}

class PlochaStranka : public e2e::PlochaProgram {
 protected:
  // The one web process that came since `pred`: the page of the window
  // opened since.
  std::optional<pid_t> novy_proces(const std::set<pid_t>& pred) {
    std::optional<pid_t> novy;
    e2e::pumpuj_kym([&] {
      std::size_t n = 0;
      for (pid_t p : procesy_webu(program_->pid()))
        if (!pred.count(p)) {
          novy = p;
          ++n;
        }
      return n == 1;
    });
    return novy;
  }
  // Kills the process; answers where the journal stood just before.
  std::size_t zabi(pid_t p, int signal) {
    const auto od = dennik().size();
    EXPECT_EQ(::kill(p, signal), 0);
    return od;
  }
  // The session ended as End in the bar ends it, from the journal's `od`.
  void ukoncena_ako_koniec(std::size_t od) {
    const auto i = pockaj_riadok("vzdialená plocha: ukončená obsluhou z pruhu", od, 20s);
    pockaj_riadok("vzdialená plocha: koniec (ukončené na zariadení)", i);
    pockaj_riadok("vzdialená plocha: ukončená, kiosk zamknutý späť", i);
    ASSERT_TRUE(devserver::Server::pockaj([&] { return !server_.plocha().spravy(r_, "koniec").empty(); }, 20s));
    const auto udalosti = server_.plocha().spravy(r_, "udalost");
    ASSERT_FALSE(udalosti.empty());
    EXPECT_EQ(json::parse(udalosti.back())["s"], "Obsluha ukončila vzdialenú podporu");
    EXPECT_TRUE(e2e::pumpuj_kym([] { return !e2e::okno_s_titulkom(e2e::titulok_pruhu); }, 20s)) << "the bar closes";
  }

  const std::string r_ = e2e::nova_relacia();
};

TEST_F(PlochaStranka, KoniecFungujePoPadeStrankyPruhu) {
  const auto pred = procesy_webu(program_->pid());
  pripoj(r_);
  const auto pruh = novy_proces(pred);
  ASSERT_TRUE(pruh) << "no web process of the bar";
  const auto t0 = std::chrono::steady_clock::now();
  const auto od = zabi(*pruh, SIGABRT);
  const auto i =
      pockaj_riadok("vzdialená plocha: okno pruhu (pripojeny) — " + spadol + ", načítavam ho znova", od);
  pockaj_riadok("vzdialená plocha: pruh je späť", i, navrat);
  std::cout << "[ spat     ] the bar's page back "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count()
            << " ms after the kill\n";
  const auto koniec = koniec_v_pruhu(artefakt_);
  ASSERT_TRUE(koniec) << "no End in the bar";
  e2e::Osoba().klikni(koniec->stred.first, koniec->stred.second, 1s);
  ukoncena_ako_koniec(i);
  EXPECT_EQ(dennik().find("nemá funkčné Ukončiť"), std::string::npos);
}

TEST_F(PlochaStranka, DruhyPadStrankyPruhuUkonciRelaciu) {
  auto pred = procesy_webu(program_->pid());
  pripoj(r_);
  const auto pruh = novy_proces(pred);
  ASSERT_TRUE(pruh) << "no web process of the bar";
  pred = procesy_webu(program_->pid());
  auto i = pockaj_riadok("vzdialená plocha: okno pruhu (pripojeny) — " + spadol + ", načítavam ho znova",
                         zabi(*pruh, SIGKILL));
  pockaj_riadok("vzdialená plocha: pruh je späť", i, navrat);
  const auto znova = novy_proces(pred);
  ASSERT_TRUE(znova) << "no web process of the bar loaded again";
  i = pockaj_riadok("vzdialená plocha: pruh nemá funkčné Ukončiť (" + spadol +
                        " znova do 60 s) — relácia končí, ako keby obsluha klikla Ukončiť",
                    zabi(*znova, SIGKILL));
  ukoncena_ako_koniec(i);
}

TEST_F(PlochaStranka, HlavneOknoAZiadostSaPoPadeVratia) {
  // Before any session the main window's page is the program's only one.
  std::set<pid_t> hlavne;
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return (hlavne = procesy_webu(program_->pid())).size() == 1; }));
  auto i = pockaj_riadok("okno main: " + spadol + ", načítavam stránku znova", zabi(*hlavne.begin(), SIGKILL));
  i = pockaj_riadok("stránka načítané: tellavora://localhost/#/podpora", i);
  const auto hlavne_znova = novy_proces(hlavne);
  ASSERT_TRUE(hlavne_znova) << "no web process of the main window loaded again";
  hlavne.insert(*hlavne_znova);

  // A request whose page dies before the person answers is shown again,
  // and Allow admits at the first click.
  ASSERT_TRUE(zacni(r_)) << dennik();
  poziadaj_o_suhlas(r_);
  const auto ziadost = novy_proces(hlavne);
  ASSERT_TRUE(ziadost) << "no web process of the request";
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return farba_v_pruhu(e2e::povolit); }));
  i = pockaj_riadok("vzdialená plocha: okno pruhu (ziadost) — " + spadol + ", načítavam ho znova",
                    zabi(*ziadost, SIGKILL));
  pockaj_riadok("vzdialená plocha: pruh je späť", i, navrat);
  const auto povolit = tlacidlo_v_pruhu(e2e::povolit, artefakt_, [](const auto&, const auto&) { return true; });
  ASSERT_TRUE(povolit) << "no Allow in the bar";
  e2e::Osoba().klikni(povolit->stred.first, povolit->stred.second, 1s);
  EXPECT_TRUE(devserver::Server::pockaj([&] { return potvrdene(r_); }, 20s)) << dennik();
  pockaj_riadok("vzdialená plocha: obsluha povolila prístup", i);
}

}  // namespace
