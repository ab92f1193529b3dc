// The real program against the development server under a private Xvfb, as
// scripts/run starts it on a fresh machine: the support screen registers
// for support and shows a nine-digit ID and a six-digit code from the
// server. The screenshot is kept as an artefact.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "pomocka.hpp"
#include "xvfb.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The development server program with its standard input and output.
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
    const int chyba = posix_spawn(&pid_, cesta.c_str(), &akcie, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&akcie);
    ::close(vstup[0]);
    ::close(vystup[1]);
    if (chyba != 0) throw std::runtime_error("spawn " + cesta);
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

std::size_t pocet_farby(const std::string& rgb, int r, int g, int b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const int dr = static_cast<unsigned char>(rgb[i]) - r, dg = static_cast<unsigned char>(rgb[i + 1]) - g,
              db = static_cast<unsigned char>(rgb[i + 2]) - b;
    if (dr * dr + dg * dg + db * db < 64) ++n;
  }
  return n;
}

class PodporaObrazovka : public test::DocasnyDomov {};

TEST_F(PodporaObrazovka, UkazeIdAKodZoServera) {
  const char* binarka = std::getenv("TV_DORVENTIS");
  ASSERT_TRUE(binarka);
  // The development server is built next to the program.
  const std::string server_cesta = (std::filesystem::path(binarka).parent_path() / "dorventis-dev-server").string();
  DevServer server(server_cesta);
  std::string adresa;
  for (int i = 0; i < 5 && adresa.empty(); ++i) {
    const std::string r = server.riadok();
    if (r.starts_with("adresa: ")) adresa = r.substr(8);
  }
  ASSERT_TRUE(adresa.starts_with("http://127.0.0.1:")) << adresa;
  test::zapis(data / "tellavora.json", "{\"api_url\":\"" + adresa + "\"}");

  e2e::Xvfb xvfb;
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(binarka, binarka, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);

  // The support screen switches support on: the program registers.
  const std::regex riadok_id(R"( podpora: zaregistrované ID ([1-9]\d\d) (\d{3}) (\d{3})\n)");
  std::smatch m;
  std::string dennik;
  EXPECT_TRUE(e2e::pumpuj_kym(
      [&] {
        dennik = test::citaj(data / "dennik.log");
        return std::regex_search(dennik, m, riadok_id);
      },
      60s))
      << dennik;
  const std::string id = m.size() == 4 ? m[1].str() + m[2].str() + m[3].str() : std::string();

  // The server handed that ID a six-digit code.
  const std::regex riadok_kodu("^" + id + R"( kód (\d{6}) )");
  std::string kod;
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(e2e::pumpuj_kym(
      [&] {
        server.napis("podpora");
        const std::string r = server.riadok();
        std::smatch k;
        if (std::regex_search(r, k, riadok_kodu)) kod = k[1].str();
        return !kod.empty();
      },
      30s));
  EXPECT_EQ(id.size(), 9u);
  EXPECT_EQ(kod.size(), 6u);

  // The interface reads the state every 2 s and on every event: give it
  // time, then keep the screen.
  e2e::pumpuj_kym([] { return false; }, 3s);
  const std::filesystem::path snimka = std::filesystem::path(TV_ARTEFAKTY) / "podpora_obrazovka.png";
  std::string rgb;
  EXPECT_TRUE(e2e::pumpuj_kym(
      [&] { return e2e::snimka_uloz(snimka, &rgb) && pocet_farby(rgb, 15, 23, 42) > 100000; }, 30s))
      << "screenshot: " << snimka;
  EXPECT_TRUE(std::filesystem::exists(snimka));
  std::cout << "podpora: ID " << id << ", kód " << kod << ", snímka " << snimka << std::endl;

  ::kill(pid, SIGTERM);
  int status = 0;
  const auto koniec = std::chrono::steady_clock::now() + 20s;
  while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < koniec) {
    std::this_thread::sleep_for(50ms);
  }
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
}

}  // namespace
