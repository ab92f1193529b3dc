#include "aplikacia/start.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "fakes/shell.hpp"
#include "platforma/linux/jedina_instancia.hpp"
#include "podpora/podpora.hpp"
#include "pomocka.hpp"

namespace {

using namespace std::chrono_literals;

std::string binarka() {
  const char* cesta = std::getenv("TV_DORVENTIS");
  return cesta ? cesta : "";
}

// Starts the program with the arguments and no display; answers its process id.
pid_t spusti(const std::vector<std::string>& argumenty) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    std::string program = binarka();
    argv.push_back(program.data());
    std::vector<std::string> kopia = argumenty;
    for (auto& a : kopia) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for the process to end; answers its exit status, or -1 after the limit.
// How long a start of the program may take: seconds on a busy machine, more
// in an instrumented build. Only an upper bound; a passing test never waits it out.
constexpr std::chrono::milliseconds limit_programu = 60s;

int pockaj(pid_t pid, std::chrono::milliseconds limit = limit_programu) {
  const auto koniec = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < koniec) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

bool pockaj_na(const std::function<bool()>& podmienka, std::chrono::milliseconds limit = limit_programu) {
  const auto koniec = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < koniec) {
    if (podmienka()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

class Start : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    ASSERT_FALSE(binarka().empty());
  }
};

TEST(Prepinace, Overenie) {
  struct Pripad {
    std::vector<const char*> argv;
    bool overenie;
  };
  const std::vector<Pripad> pripady = {
      {{"p", "--brivalume-overenie"}, true},
      {{"p", "--brivalume-overenie", "x"}, true},
      {{"p", "x", "--brivalume-overenie"}, false},
      {{"p", "--BRIVALUME-OVERENIE"}, false},
      {{"p", "--brivalume-overenie=1"}, false},
      {{"p"}, false},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(aplikacia::overenie_je(static_cast<int>(p.argv.size()), p.argv.data()), p.overenie);
  }
  EXPECT_TRUE(aplikacia::na_pozadi_je({"--na-pozadi"}));
  EXPECT_TRUE(aplikacia::na_pozadi_je({"p", "a", "--na-pozadi"}));
  EXPECT_FALSE(aplikacia::na_pozadi_je({"p", "--na-pozadi=1", "--NA-POZADI"}));
}

TEST_F(Start, OverenieKonciSKodom75ANicNevytvori) {
  EXPECT_EQ(pockaj(spusti({"--brivalume-overenie", "x"})), 75);
  EXPECT_FALSE(std::filesystem::exists(data));
  EXPECT_TRUE(std::filesystem::is_empty(koren / "run"));
}

TEST_F(Start, BezDisplejaSkonciSKodom101ARiadkomDennika) {
  // No display: the shell cannot be built, so the start fails (it does not
  // run unseen holding the single-instance guard).
  EXPECT_EQ(pockaj(spusti({})), 101);
  const auto dennik = test::citaj(data / "dennik.log");
  EXPECT_NE(dennik.find("⛔ PANIC: panicked at "), std::string::npos) << dennik;
  EXPECT_NE(dennik.find("Tellavora sa nespustil: "), std::string::npos) << dennik;
  EXPECT_FALSE(std::filesystem::exists(data / "web"));
}

TEST_F(Start, DruhyStartOdovzdaArgumentyBeziacej) {
  // This test process is the running instance; the program started twice
  // more hands its arguments over and ends.
  test::HlavneVlaknoTestu hlavne;
  auto shell = std::make_shared<test::ZaznamovyShell>();
  shell->okna["main"] = std::make_unique<test::ZaznamoveOkno>();
  jadro::Nastavenia n;
  n.api_url = "http://127.0.0.1:9";  // support's tasks reach nothing
  jadro::Aplikacia app(n, shell, hlavne.hlavne);
  std::atomic<int> volani{0};  // declared before the guard: outlives its callbacks
  std::unique_ptr<platforma::JedinaInstancia> strazca;
  ASSERT_EQ(platforma::JedinaInstancia::zaloz(
                app.prostredie().io(), platforma::JedinaInstancia::priecinky_urci(data), {{"prvy"}, "/"},
                [&](platforma::DruhyStart s) {
                  aplikacia::jedina_instancia_volanie(app, s.argumenty, s.priecinok);
                  ++volani;
                },
                strazca),
            platforma::JedinaInstancia::Vysledok::prva);
  EXPECT_EQ(test::mod(koren / "run/com.tellavora.brivalume"), 0700u);

  EXPECT_EQ(pockaj(spusti({"--na-pozadi"})), 0);
  ASSERT_TRUE(pockaj_na([&] { return volani.load() == 1; }));
  EXPECT_FALSE(podpora::podpora_stav_kopia(app).zapnute);
  EXPECT_TRUE(shell->okna["main"]->volania().empty());

  EXPECT_EQ(pockaj(spusti({"a"})), 0);
  ASSERT_TRUE(pockaj_na([&] { return volani.load() == 2; }));
  EXPECT_TRUE(podpora::podpora_stav_kopia(app).zapnute);
  EXPECT_EQ(shell->okna["main"]->volania(), (std::vector<std::string>{"odminimalizuj", "ukaz", "zameraj"}));
  EXPECT_FALSE(shell->udalosti().empty());
  EXPECT_EQ(test::citaj(data / "dennik.log").find("štart"), std::string::npos) << "the second starts started nothing";
  EXPECT_FALSE(std::filesystem::exists(data / "web")) << "the second starts left nothing behind";
  strazca.reset();
  hlavne.ukonci(app);
}

TEST_F(Start, NedoveryhodnyPriecinokBehuStrazcuNevypne) {
  // The runtime folder cannot be trusted: the guard lives in the data folder
  // instead, and a second start still hands over and ends. (Tests run as
  // root, so "not ours" shows as a wrong mode or a link.)
  namespace fs = std::filesystem;
  const fs::path beh = koren / "run";
  const fs::path id = beh / "com.tellavora.brivalume";
  struct Pripad {
    const char* nazov;
    std::function<void()> priprav;
  };
  const std::vector<Pripad> pripady = {
      {"XDG_RUNTIME_DIR nenastaveny", [] { ::unsetenv("XDG_RUNTIME_DIR"); }},
      {"priecinok strazcu otvoreny vsetkym",
       [&] {
         fs::create_directory(id);
         fs::permissions(id, fs::perms::all);
       }},
      {"priecinok strazcu je odkaz",
       [&] {
         fs::create_directory(koren / "inde");
         fs::permissions(koren / "inde", fs::perms::owner_all);
         fs::create_directory_symlink(koren / "inde", id);
       }},
      {"priecinok behu otvoreny vsetkym", [&] { fs::permissions(beh, fs::perms::all); }},
      {"dlha cesta k datam",
       [&] {
         ::unsetenv("XDG_RUNTIME_DIR");
         data = koren / std::string(150, 'd') / "data";
         ::setenv("TELLAVORA_DATA_DIR", data.c_str(), 1);
       }},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    ::setenv("XDG_RUNTIME_DIR", beh.c_str(), 1);
    p.priprav();
    const auto priecinky = platforma::JedinaInstancia::priecinky_urci(data);
    ASSERT_FALSE(priecinky.empty());
    EXPECT_EQ(priecinky.back(), data / "instancia");
    {
      boost::asio::io_context io;
      std::atomic<int> volani{0};
      std::unique_ptr<platforma::JedinaInstancia> strazca;
      ASSERT_EQ(platforma::JedinaInstancia::zaloz(io, priecinky, {{"prvy"}, "/"},
                                                  [&](platforma::DruhyStart) { ++volani; }, strazca),
                platforma::JedinaInstancia::Vysledok::prva);
      EXPECT_EQ(test::mod(data / "instancia"), 0700u);
      std::thread vlakno([&] { io.run_for(2 * limit_programu); });
      const auto druhy = spusti({"--na-pozadi"});
      EXPECT_EQ(pockaj(druhy), 0) << "the second start handed over and ended";
      EXPECT_TRUE(pockaj_na([&] { return volani.load() == 1; }));
      io.stop();
      vlakno.join();
    }
    EXPECT_FALSE(fs::exists(id / "instancia.lock")) << "nothing in the folder that cannot be trusted";
    EXPECT_FALSE(fs::exists(koren / "inde" / "instancia.lock"));
    std::error_code ec;
    fs::remove_all(id, ec);
    fs::remove(id, ec);
    fs::remove_all(data, ec);
    fs::permissions(beh, fs::perms::owner_all, ec);
  }
}

TEST_F(Start, BezSukromnehoPriecinkaSaNespusti) {
  // Neither the runtime folder nor the data folder's guard folder is private:
  // the start fails rather than run unguarded.
  ::unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::create_directories(data / "instancia");
  std::filesystem::permissions(data / "instancia", std::filesystem::perms::all);
  boost::asio::io_context io;
  std::unique_ptr<platforma::JedinaInstancia> strazca;
  EXPECT_THROW(platforma::JedinaInstancia::zaloz(io, platforma::JedinaInstancia::priecinky_urci(data), {{"p"}, "/"},
                                                 [](platforma::DruhyStart) {}, strazca),
               std::runtime_error);
  EXPECT_FALSE(strazca);
}

TEST(JedinaInstancia, SpravaSaZakodujeADekoduje) {
  platforma::DruhyStart s{{"/bin/dorventis", "--na-pozadi", "ľ\n\"x"}, "/home/ja"};
  const auto d = platforma::druhy_start_dekoduj(platforma::druhy_start_zakoduj(s));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->argumenty, s.argumenty);
  EXPECT_EQ(d->priecinok, s.priecinok);
  EXPECT_FALSE(platforma::druhy_start_dekoduj("{\"argumenty\":1}"));
  // A message nesting deeper than any peer writes is unreadable as a whole.
  const std::string hlboke = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_TRUE(platforma::druhy_start_dekoduj(R"({"argumenty":["a"],"priecinok":"/","x":[]})"));
  EXPECT_FALSE(platforma::druhy_start_dekoduj(R"({"argumenty":["a"],"priecinok":"/","x":)" + hlboke + "}"));
}

class PodporaOtvor : public test::DocasnyDomov {};

TEST_F(PodporaOtvor, BezOknaAjTakZapnePodporu) {
  test::HlavneVlaknoTestu hlavne;
  auto shell = std::make_shared<test::ZaznamovyShell>();
  jadro::Nastavenia n;
  n.api_url = "http://127.0.0.1:9";
  jadro::Aplikacia app(n, shell, hlavne.hlavne);
  aplikacia::podpora_otvor(app);
  EXPECT_TRUE(podpora::podpora_stav_kopia(app).zapnute);
  EXPECT_FALSE(shell->udalosti().empty());
  hlavne.ukonci(app);
}

}  // namespace

namespace {

TEST_F(PodporaOtvor, SignalUkonceniaIdeCezZiadostOUkoncenie) {
  // SIGTERM and SIGINT reach the shell's exit request (and so the exit guard),
  // not the main loop directly.
  for (const int signal : {SIGTERM, SIGINT}) {
    test::HlavneVlaknoTestu hlavne;
    auto shell = std::make_shared<test::ZaznamovyShell>();
    jadro::Aplikacia app(jadro::Nastavenia{}, shell, hlavne.hlavne);
    std::atomic<int> ukoncenia{0};
    shell->udalosti_behu([&](platforma::UdalostBehu& u) {
      if (u.typ == platforma::UdalostBehu::Typ::ziadost_o_ukoncenie && u.kod == 0) ++ukoncenia;
    });
    auto signaly = aplikacia::signaly_pripoj(app);
    ::raise(signal);
    EXPECT_TRUE(pockaj_na([&] { return ukoncenia.load() == 1; })) << signal;
    const auto zaznam = shell->zaznam();
    EXPECT_NE(std::ranges::find(zaznam, "ukoncenie:0"), zaznam.end());
    signaly.reset();
    hlavne.ukonci(app);
  }
}

}  // namespace
