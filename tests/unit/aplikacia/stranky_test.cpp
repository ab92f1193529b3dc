// A window whose page process ended loads its page again, at most three
// times a minute for each window.
#include "aplikacia/stranky.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "fakes/shell.hpp"
#include "jadro/hodiny.hpp"
#include "pomocka.hpp"

namespace {

using namespace std::chrono_literals;
using platforma::KoniecStranky;

// A clock that stands where the test puts it.
class PosuvneHodiny : public jadro::Hodiny {
 public:
  // Answers an hour past the clock's epoch plus the offset a step set, so a step at 0 s still lies
  // well after the epoch.
  std::chrono::steady_clock::time_point teraz() const override {
    return std::chrono::steady_clock::time_point(std::chrono::hours(1) + kedy.load());
  }
  std::atomic<std::chrono::nanoseconds> kedy{};
};

class StrankyOkien : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    // The clock is installed before the application is made and removed only after it has ended,
    // so no task of the application reads the clock while it is unset.
    jadro::hodiny_nastav(hodiny);
    app = std::make_unique<jadro::Aplikacia>(jadro::Nastavenia{}, shell, hlavne.hlavne, 1);
  }
  void TearDown() override {
    hlavne.ukonci(app);
    jadro::hodiny_nastav(nullptr);
    DocasnyDomov::TearDown();
  }
  // Makes the window through the shell on first use. It answers through `vytvorene`, which finds
  // the recorded window even once closed, unlike `okno`.
  test::ZaznamoveOkno* okno(const std::string& label) {
    std::string chyba;
    if (!shell->okno(label)) {
      platforma::OknoParametre p;
      p.label = label;
      shell->okno_vytvor(p, chyba);
    }
    return shell->vytvorene(label);
  }
  // Reloads are counted as the recorded "obnov" calls of that window.
  static long obnovy(test::ZaznamoveOkno* o) {
    const auto v = o->volania();
    return std::count(v.begin(), v.end(), "obnov");
  }
  std::string dennik() { return test::citaj(data / "dennik.log"); }

  std::shared_ptr<PosuvneHodiny> hodiny = std::make_shared<PosuvneHodiny>();
  test::HlavneVlaknoTestu hlavne;
  std::shared_ptr<test::ZaznamovyShell> shell = std::make_shared<test::ZaznamovyShell>();
  std::unique_ptr<jadro::Aplikacia> app;
};

TEST_F(StrankyOkien, NacitaSaZnovaNajviacTrikratZaMinutu) {
  const std::string spadol = "proces stránky spadol alebo ho niekto ukončil";
  struct Krok {
    std::chrono::seconds kedy;
    const char* okno;
    KoniecStranky dovod;
    long obnovy;  // of that window so far
    std::string riadok;
  };
  // The steps show that reloads within the last minute are counted, and that one exactly 60 s old
  // no longer counts. At 59 s, main has reloads at 0, 1 and 3 s, so it is refused. At 60 s only 1
  // and 3 s count, so it reloads a fourth time. At 62 s, 3 and 60 s count, so it reloads a fifth
  // time. A second end at 62 s finds 3, 60 and 62 s and is refused.
  const Krok kroky[] = {
      {0s, "main", KoniecStranky::pad, 1, "okno main: " + spadol + ", načítavam stránku znova"},
      {1s, "main", KoniecStranky::pamat, 2,
       "okno main: proces stránky prekročil limit pamäte, načítavam stránku znova"},
      // Each window has a pace of its own.
      {2s, "nastavenia", KoniecStranky::pad, 1, "okno nastavenia: " + spadol + ", načítavam stránku znova"},
      {3s, "main", KoniecStranky::pad, 3, ""},
      {4s, "main", KoniecStranky::pad, 3,
       "okno main: " + spadol + " — stránka skončila 4-krát za minútu, ďalej ju nenačítavam"},
      {59s, "main", KoniecStranky::pad, 3, ""},
      // The first of the three is a minute old.
      {60s, "main", KoniecStranky::pad, 4, ""},
      {62s, "main", KoniecStranky::pad, 5, ""},
      {62s, "main", KoniecStranky::pad, 5, ""},
  };
  for (const auto& k : kroky) {
    SCOPED_TRACE(std::to_string(k.kedy.count()) + " s " + k.okno);
    hodiny->kedy = k.kedy;
    auto* o = okno(k.okno);
    // Only what this step adds to the log is searched.
    const auto pred = dennik().size();
    aplikacia::stranka_skoncila(*app, *o, k.dovod);
    EXPECT_EQ(obnovy(o), k.obnovy);
    const auto d = dennik().substr(pred);
    // An empty `riadok` is found at position 0 of any text, so such steps check only the reload
    // count.
    EXPECT_NE(d.find(k.riadok), std::string::npos) << d;
  }
}

}  // namespace
