// The administrator confirmation on Linux against a scripted stand-in for
// pkexec: the prompt arrives as one argument, untouched by any shell; exit
// statuses and standard error become the texts the owner sees; a child that
// outlives the limit is ended.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <sstream>
#include <thread>

#include "platforma/linux/spravca_linux.hpp"
#include "pomocka.hpp"

namespace {

using namespace std::chrono_literals;
using platforma::PotvrdenieSpravcu;

// The fixture's temporary root `koren` holds both the scripted program and the file it records its
// arguments to, so every test starts with fresh files and none sees another test's leftovers.
class SpravcaLinux : public test::DocasnyDomov {
 protected:
  // A stand-in for pkexec: records its arguments (NUL-separated), writes
  // `chyba` to standard error and exits with `stav`.
  std::string program(const std::string& chyba, int stav, const std::string& navyse = "") {
    // The script is always written to the same path, so each call replaces the previous one and a
    // loop can build one program per case; `navyse` is shell text placed just before the exit,
    // which the tests use to keep the program running.
    const auto cesta = koren / "pkexec";
    // The script hands `chyba` to printf as its format, so a case writes `\\n` in C++ and the
    // script prints a real newline; every argument is followed by a NUL, so an argument holding
    // spaces or quotes is recorded whole.
    test::zapis(cesta, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + (koren / "argumenty").string() +
                           "'\nprintf '" + chyba + "' >&2\n" + navyse + "exit " + std::to_string(stav) + "\n");
    ::chmod(cesta.c_str(), 0700);
    return cesta.string();
  }
  // Splits the recorded file back into arguments at each NUL. Since every argument ends in one,
  // the loop stops exactly at the end: "a\0b\0" gives {"a", "b"}, and an empty file gives an empty
  // vector.
  std::vector<std::string> argumenty() {
    std::vector<std::string> v;
    const std::string t = test::citaj(koren / "argumenty");
    for (std::size_t i = 0; i < t.size();) {
      const auto k = t.find('\0', i);
      v.push_back(t.substr(i, k - i));
      i = k + 1;
    }
    return v;
  }
};

TEST_F(SpravcaLinux, VysledkyPodlaPkexec) {
  struct Pripad {
    const char* nazov;
    std::string chyba;
    int stav;
    PotvrdenieSpravcu vysledok;
  };
  // Status 0 confirms and 126 is read as a cancel that shows no error text; 127 or any other
  // non-zero status puts the trimmed standard error after a failure prefix. The "zle_heslo" case
  // shows that the leading spaces and the final newline are dropped while the inner blank line
  // stays.
  const Pripad pripady[] = {
      {"potvrdene", "", 0, {true, "macos-heslo"}},
      {"zrusene", "", 126, {false, "Overenie bolo zrušené — trvalý prístup sa nepovolil."}},
      {"bez_agenta", "Error executing command as another user: No authentication agent found.\\n", 127,
       {false, "Overenie macOS zlyhalo: Error executing command as another user: No authentication agent found."}},
      {"zle_heslo", "  Error executing command as another user: Not authorized\\n\\nThis incident has been reported.\\n", 127,
       {false,
        "Overenie macOS zlyhalo: Error executing command as another user: Not authorized\n\nThis incident has been "
        "reported."}},
      {"ina_chyba_bez_textu", "", 1, {false, "Overenie macOS zlyhalo: "}},
  };
  for (const auto& p : pripady) {
    const auto spravca = platforma::spravca_linux({.cesta = program(p.chyba, p.stav)});
    EXPECT_EQ(spravca->potvrd("Dorventis: povoliť"), p.vysledok) << p.nazov;
    // In every case the prompt arrives unchanged as the third argument, after two fixed ones.
    EXPECT_EQ(argumenty(), (std::vector<std::string>{"--disable-internal-agent", "/bin/true", "Dorventis: povoliť"}))
        << p.nazov;
  }
}

TEST_F(SpravcaLinux, VyzvaJeJedenArgumentBezShellu) {
  const auto spravca = platforma::spravca_linux({.cesta = program("", 0)});
  const auto stopa = koren / "stopa";
  // The prompt packs in quotes, a backslash, command substitution in both forms, a semicolon and a
  // glob, and any of them would create `stopa` if a shell read the text.
  const std::string vyzva = "Dorventis: technikovi \"Ján\" \\ $(touch " + stopa.string() + ") `touch " +
                            stopa.string() + "`; touch " + stopa.string() + " * ' — pripojí sa";
  EXPECT_TRUE(spravca->potvrd(vyzva).ok);
  // The expected argument is not the prompt itself: double quotes become single quotes and the
  // backslash becomes a single quote, while everything else passes through unchanged.
  const std::string ocakavana = "Dorventis: technikovi 'Ján' ' $(touch " + stopa.string() + ") `touch " +
                                stopa.string() + "`; touch " + stopa.string() + " * ' — pripojí sa";
  EXPECT_EQ(argumenty(), (std::vector<std::string>{"--disable-internal-agent", "/bin/true", ocakavana}));
  // The file's absence shows that no shell expanded the prompt at any step.
  EXPECT_FALSE(std::filesystem::exists(stopa));
}

TEST_F(SpravcaLinux, ChybajuciProgramDaPopisSystemu) {
  const auto spravca = platforma::spravca_linux({.cesta = (koren / "nie-je").string()});
  // When nothing exists at the path, the text is the system's error description alone, without the
  // failure prefix.
  EXPECT_EQ(spravca->potvrd("x"), (PotvrdenieSpravcu{false, "No such file or directory"}));
}

TEST_F(SpravcaLinux, PriDlhomCakaniJeKoniec) {
  // The stand-in never ends by itself; its child keeps standard error open.
  const auto spravca = platforma::spravca_linux({.cesta = program("", 0, "sleep 60 &\nsleep 60\n"), .limit = 200ms});
  const auto zaciatok = std::chrono::steady_clock::now();
  EXPECT_EQ(spravca->potvrd("x"), (PotvrdenieSpravcu{false, "Overenie macOS zlyhalo: čas na overenie vypršal"}));
  // The bound lies far above 200 ms but below the 60 s sleeps, so it only shows that the wait did
  // not last until the children ended on their own.
  EXPECT_LT(std::chrono::steady_clock::now() - zaciatok, 50s);
}

// Whether the process has ended (gone, or a zombie nobody reaped yet).
bool skoncil(pid_t pid) {
  // An empty read counts as ended, as it does for a process that has already been reaped. The
  // state letter is taken after the last ')', because the command name in parentheses may itself
  // contain spaces or parentheses, and it sits two characters on, past one space.
  std::string stat = test::citaj("/proc/" + std::to_string(pid) + "/stat");
  const auto z = stat.rfind(')');
  return stat.empty() || z == std::string::npos || stat.substr(z + 2, 1) == "Z";
}

TEST_F(SpravcaLinux, ZastavenieUkonciDialogAjJehoDeti) {
  // The stand-in waits for a person that never comes, with a child of its
  // own; both process ids are kept.
  const auto deti = koren / "deti";
  const auto spravca = platforma::spravca_linux(
      {.cesta = program("", 0, "sleep 600 &\necho $$ $! > '" + deti.string() + ".tmp'; mv '" + deti.string() +
                                   ".tmp' '" + deti.string() + "'\nsleep 600\n")});
  std::stop_source zastavenie;
  // The prompt runs on another thread, so this thread is free to request the stop while the prompt
  // waits.
  auto vysledok = std::async(std::launch::async, [&] { return spravca->potvrd("x", zastavenie.get_token()); });
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!std::filesystem::exists(deti) && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(deti)) << "the prompt runs";
  std::istringstream pidy(test::citaj(deti));
  pid_t dialog = 0, dieta = 0;
  pidy >> dialog >> dieta;
  ASSERT_GT(dialog, 0);
  ASSERT_GT(dieta, 0);

  zastavenie.request_stop();
  ASSERT_EQ(vysledok.wait_for(30s), std::future_status::ready) << "the stop waits for the prompt";
  EXPECT_EQ(vysledok.get(), (PotvrdenieSpravcu{false, "Overenie bolo zrušené — trvalý prístup sa nepovolil."}));
  // The dialog must already be gone when the result arrives; its own child may end a little later,
  // so that one is polled for up to about 30 s.
  EXPECT_TRUE(skoncil(dialog));
  bool dieta_skoncilo = false;
  for (int i = 0; i < 3000 && !dieta_skoncilo; ++i) {
    dieta_skoncilo = skoncil(dieta);
    if (!dieta_skoncilo) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(dieta_skoncilo) << "the prompt's own child ended too";
}

}  // namespace
