// The development server as a program: started on loopback, it prints its
// address and a pairing code; the client pairs with them, runs its watchdog
// and nudge socket against it, and a nudge typed into the server arrives.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "pomocka_sprava.hpp"
#include "sprava/hliadka.hpp"
#include "sprava/parovanie.hpp"
#include "sprava/signal.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using test::citaj;
namespace fs = std::filesystem;

class DevServer {
 public:
  explicit DevServer(const std::string& cesta) {
    int vstup[2], vystup[2];
    if (::pipe(vstup) != 0 || ::pipe(vystup) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t akcie;
    posix_spawn_file_actions_init(&akcie);
    posix_spawn_file_actions_adddup2(&akcie, vstup[0], 0);
    posix_spawn_file_actions_adddup2(&akcie, vystup[1], 1);
    posix_spawn_file_actions_addclose(&akcie, vstup[1]);
    posix_spawn_file_actions_addclose(&akcie, vystup[0]);
    char* argv[] = {const_cast<char*>(cesta.c_str()), nullptr};
    if (posix_spawn(&pid_, cesta.c_str(), &akcie, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&akcie);
    ::close(vstup[0]);
    ::close(vystup[1]);
    vstup_ = vstup[1];
    vystup_ = ::fdopen(vystup[0], "r");
  }
  ~DevServer() {
    napis("koniec");
    ::close(vstup_);
    int stav = 0;
    for (int i = 0; i < 100 && ::waitpid(pid_, &stav, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
    if (::waitpid(pid_, &stav, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &stav, 0);
    }
    if (vystup_) std::fclose(vystup_);
  }
  std::string riadok() {
    char buf[512];
    if (!std::fgets(buf, sizeof buf, vystup_)) return {};
    std::string r(buf);
    while (!r.empty() && r.back() == '\n') r.pop_back();
    return r;
  }
  void napis(const std::string& prikaz) {
    const std::string r = prikaz + "\n";
    [[maybe_unused]] auto n = ::write(vstup_, r.data(), r.size());
  }

 private:
  pid_t pid_ = 0;
  int vstup_ = -1;
  FILE* vystup_ = nullptr;
};

class DevServerTest : public test::SpravaTest {};

TEST_F(DevServerTest, KlientSaSparujeAPocujePodnet) {
  const char* cesta = std::getenv("TV_DEV_SERVER");
  ASSERT_NE(cesta, nullptr) << "TV_DEV_SERVER is set by CTest";
  DevServer server(cesta);
  const std::string a = server.riadok();
  const std::string k = server.riadok();
  ASSERT_TRUE(a.starts_with("adresa: http://127.0.0.1:")) << a;
  ASSERT_TRUE(k.starts_with("kód: ")) << k;
  const std::string adresa = a.substr(8);
  const std::string kod = k.substr(std::string("kód: ").size());
  ASSERT_EQ(kod.size(), 6u);

  zostav();
  server.napis(R"(priradenie {"path":"https://kiosk.example/","kiosk":true})");
  const auto o = spusti<jadro::Odpoved>([&]() { return sprava::sparuj(*app, kod, adresa); });
  ASSERT_TRUE(o.ok) << o.chyba;
  EXPECT_EQ(o.hodnota, "Spárované");
  EXPECT_EQ(app->jadro().nastavenia_ziskaj().url, "https://kiosk.example/");
  EXPECT_TRUE(v_denniku(" zámok zapnutý\n"));

  sprava::hliadka_spusti(*app);
  sprava::signal_pocuvaj(*app);
  ASSERT_TRUE(pockaj([&] { return v_denniku(" signál: pripojený\n"); }));
  server.napis("prikaz vzdialena_plocha_koniec");
  server.napis("podnet");
  EXPECT_TRUE(pockaj([&] { return v_denniku(" hliadka: podnet zo servera\n"); }, 20s)) << dennik();
  EXPECT_TRUE(pockaj([&] { return v_denniku(" príkaz vzdialena_plocha_koniec → plocha: nebežala\n"); }, 20s))
      << dennik();
  // The result is recorded once the report has gone to the server.
  EXPECT_TRUE(pockaj([&] { return app->jadro().beh_klonuj().posledny_vysledok == "plocha: nebežala"; }));
}

}  // namespace
