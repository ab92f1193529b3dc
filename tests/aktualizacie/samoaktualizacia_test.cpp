// The real program updates itself from the loopback update service under a
// private Xvfb: an installed 0.8.3 finds 0.8.4 (packed and signed by
// scripts/balik with the build's test key), shows the offer, downloads,
// verifies and installs it into its program folder, starts the new program
// in its place, and that one reports the installation. The update overlay
// is kept as screenshots at each step.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "aktualizacie.hpp"
#include "pomocka_aktualizacie.hpp"
#include "server.hpp"
#include "xvfb.hpp"

namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

class Samoaktualizacia : public test::DocasnyDomov {
 protected:
  void TearDown() override {
    zastav();
    DocasnyDomov::TearDown();
  }
  void spusti(bool skuska) {
    const std::string program = (instal / "dorventis").string();
    pid = ::fork();
    if (pid == 0) {
      ::setenv("TV_SKUSKA_AKTUALIZACIE", (server.adresa() + "/aktualizacie/klient").c_str(), 1);
      ::setenv("TV_SKUSKA_KLUC", test::kluc_b64().c_str(), 1);
      if (skuska) ::setenv("DORVENTIS_SKUSKA_AKTUALIZACIA", "1", 1);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
  }
  void zastav() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int stav = 0;
    const auto koniec = std::chrono::steady_clock::now() + 20s;
    while (::waitpid(pid, &stav, WNOHANG) == 0 && std::chrono::steady_clock::now() < koniec) {
      std::this_thread::sleep_for(50ms);
    }
    if (::waitpid(pid, &stav, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &stav, 0);
    }
    pid = -1;
  }
  bool v_denniku(const std::string& text, std::chrono::seconds limit = 90s) {
    return e2e::pumpuj_kym([&] { return test::citaj(data / "dennik.log").find(text) != std::string::npos; }, limit);
  }
  // Keeps a screenshot once the overlay covers the window (its backdrop dims
  // the page's colour) and the amber of the view's bar or button covers
  // between `od` and `do_` pixels.
  ::testing::AssertionResult snimka(const std::string& meno, std::size_t od, std::size_t do_,
                                    std::chrono::seconds limit = 30s) {
    const fs::path cesta = fs::path(TV_ARTEFAKTY) / meno;
    fs::create_directories(cesta.parent_path());
    std::string rgb;
    std::size_t tmave = 0, jantar = 0;
    const bool je = e2e::pumpuj_kym(
        [&] {
          if (!e2e::snimka_uloz(cesta, &rgb)) return false;
          tmave = e2e::pocet_farby(rgb, 6, 11, 28);
          jantar = e2e::pocet_farby(rgb, 224, 169, 79);
          return tmave > 300'000 && jantar >= od && jantar <= do_;
        },
        limit);
    if (je) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << meno << ": the last screenshot has " << tmave << " backdrop and " << jantar
                                         << " amber pixels";
  }

  devserver::Server server;
  fs::path instal;
  pid_t pid = -1;
};

TEST_F(Samoaktualizacia, NovaVerziaSaNainstalujeASpustiNaMieste) {
  const std::string skuska = TV_SKUSKA;
  // The installed 0.8.3: the program and its version file.
  instal = koren / "instal" / "dorventis";
  fs::create_directories(instal);
  fs::copy_file(skuska, instal / "dorventis");
  test::zapis(instal / "verzia", "0.8.3\n");
  // The release 0.8.4, packed and signed as a release is made by hand.
  const std::string prikaz = "'" + test::zdroj("scripts/balik").string() + "' --kluc '" +
                             (test::kluce() / "test.key").string() +
                             "' --poznamky '- Rýchlejšie spojenie\n- Opravy' '" + skuska +
                             "' 0.8.4 http://127.0.0.1/aktualizacie/klient '" + (koren / "vydanie").string() +
                             "' >/dev/null";
  ASSERT_EQ(std::system(prikaz.c_str()), 0);
  ASSERT_EQ(server.aktualizacie().priecinok_zverejni("stabilny", (koren / "vydanie").string()), std::nullopt);
  test::zapis(data / "tellavora.json", "{\"api_url\":\"" + server.adresa() + "\"}");

  e2e::Xvfb xvfb;
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  // The offer, shown over the support screen.
  spusti(false);
  ASSERT_TRUE(v_denniku(" aktualizácie: nová verzia 0.8.4 (kanál stabilny)\n"));
  EXPECT_TRUE(snimka("aktualizacia_ponuka.png", 10'000, 100'000));  // the main button
  zastav();

  // The self-test mode takes the offer itself, whether or not its window
  // shows yet; the archive's second half is held until the progress has been
  // seen on screen, however long the page of a loaded machine takes to come.
  server.aktualizacie().stahovanie_nastav(devserver::AktualizacieApi::Stahovanie::pomale, 3min);
  spusti(true);
  ASSERT_TRUE(v_denniku(" aktualizácie: sťahujem 0.8.4 z "));
  EXPECT_TRUE(snimka("aktualizacia_priebeh.png", 300, 9'000, 90s));  // a part of the bar
  server.aktualizacie().stahovanie_uvolni();
  ASSERT_TRUE(v_denniku(" aktualizácie: nainštalované — reštart\n"));

  // The new program starts in place of the old one and reports itself.
  ASSERT_TRUE(v_denniku(" aktualizácie: aktualizované z 0.8.3 na 0.8.4\n"));
  EXPECT_EQ(test::citaj(instal / "verzia"), "0.8.4\n");
  EXPECT_FALSE(fs::exists(data / "aktualizacia-hotova.json"));
  EXPECT_FALSE(fs::exists(koren / "instal" / "dorventis.predosla"));
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0);  // the same process, now the new program
  EXPECT_TRUE(snimka("aktualizacia_hotovo.png", 10'000, 100'000));  // "OK"
  const auto dennik = test::citaj(data / "dennik.log");
  EXPECT_EQ(dennik.find("reštart zlyhal"), std::string::npos) << dennik;
}

}  // namespace
