// The session loop under load on the scripted link: sends slower than the
// video, thousands of queued input commands, a technician that floods while
// the loop is busy, and a stop while a send cannot go out. Whatever the load,
// the stop, "koniec", "rezim", "zije" and the time limit are served, and the
// video and the input keep flowing.
#include <functional>
#include <thread>

#include "fakes/vstup.hpp"
#include "komponent_videa.hpp"
#include "plocha/stav.hpp"
#include "plocha/vstup.hpp"
#include "pomocka_plochy.hpp"

namespace {

using namespace std::chrono_literals;
using namespace plocha;
using test::FalosnyKomponent;
using test::FalosnySoket;
using test::Relacia;

const std::string zije = R"({"t":"zije"})";
const std::string prijat = R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true})";
const std::string tap = R"({"t":"tap","x":0.5,"y":0.5})";
const std::string video_stop = R"({"dovod":"technik prepol na snímky","stop":true,"t":"video"})";

std::size_t pocet(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<std::size_t>(std::count(v.begin(), v.end(), s));
}

// The input platform of one test.
class SVstupom {
 public:
  SVstupom() { vstup_platforma_nastav(vstup); }
  ~SVstupom() { vstup_platforma_nastav(nullptr); }
  std::shared_ptr<test::ZaznamovyVstup> vstup = std::make_shared<test::ZaznamovyVstup>();
};

// How a session is ended: by the technician or by the person at the computer.
struct Koniec {
  std::function<void(FalosnySoket&)> ukonci;
  std::string riadok;
};

class Zataz : public Relacia {
 protected:
  std::vector<Koniec> konce() {
    return {{[](FalosnySoket& s) { s.posli(R"({"t":"koniec","dovod":"hotovo"})"); },
             "vzdialená plocha: koniec (hotovo)"},
            {[this](FalosnySoket&) { plocha::plocha_relacia_ukonci(*app); },
             "vzdialená plocha: koniec (ukončené na zariadení)"}};
  }
  std::shared_ptr<FalosnySoket> zacni() {
    auto soket = pripajac.pridaj_soket();
    EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: pripájam");
    soket->posli(prijat);
    return soket;
  }
  bool skoncena() { return !plocha::plocha_bezi(*app) && plocha::bdenie_pid(*app) == 0; }
};

// Each send takes longer than the component takes for a frame, so the
// channel never empties.
TEST_F(Zataz, VideoNaPomalejLinkeNezdrziSlucku) {
  FalosnyKomponent k;
  for (const auto& koniec : konce()) {
    auto soket = zacni();
    const auto startov = k.starty_kopia().size();
    soket->posli(R"({"t":"stav","divakov":1})");
    soket->posli(R"({"t":"rezim","video":true})");
    ASSERT_TRUE(caka_na([&] { return soket->binarne().size() >= 3; }));
    soket->odosielanie_trva(6ms);

    // The keep-alive (every 10 s of the session's clock) and the video go on.
    const auto zije_pred = pocet(soket->odoslane(), zije);
    const auto video_pred = soket->binarne().size();
    ASSERT_TRUE(caka_na([&] {
      return pocet(soket->odoslane(), zije) >= zije_pred + 2 && soket->binarne().size() >= video_pred + 10;
    }));
    // "rezim" is served both ways.
    soket->posli(R"({"t":"rezim","video":false})");
    ASSERT_TRUE(caka_na([&] { return obsahuje(soket->odoslane(), video_stop); }));
    soket->posli(R"({"t":"rezim","video":true})");
    ASSERT_TRUE(caka_na([&] { return k.starty_kopia().size() == startov + 2; }));
    const auto po_rezime = soket->binarne().size();
    ASSERT_TRUE(caka_na([&] { return soket->binarne().size() >= po_rezime + 10; }));

    koniec.ukonci(*soket);
    ASSERT_TRUE(caka_na([&] { return v_denniku(koniec.riadok); })) << koniec.riadok;
    ASSERT_TRUE(caka_na([&] { return skoncena(); }));
  }
}

// Thousands of taps (each holds the button for 40 ms) arrive at once; the
// messages after them that steer the picture and end the session pass them.
TEST_F(Zataz, TisiceVstupovNezdrziaSlucku) {
  FalosnyKomponent k;
  k.bezi_vlakno = false;
  SVstupom v;
  constexpr std::size_t tapov = 3000;
  for (const auto& koniec : konce()) {
    auto soket = zacni();
    ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
    const auto startov = k.starty_kopia().size();
    const auto udalosti_pred = v.vstup->udalosti().size();
    for (std::size_t i = 0; i < tapov; ++i) soket->posli(tap);
    soket->posli(R"({"t":"stav","divakov":1})");
    soket->posli(R"({"t":"rezim","video":true})");
    ASSERT_TRUE(caka_na([&] { return k.starty_kopia().size() == startov + 1; }));
    soket->posli(R"({"t":"rezim","video":false})");
    ASSERT_TRUE(caka_na([&] { return obsahuje(soket->odoslane(), video_stop); }));

    // The keep-alive goes on, and so does the input.
    const auto zije_pred = pocet(soket->odoslane(), zije);
    const auto udalosti = v.vstup->udalosti().size();
    ASSERT_TRUE(caka_na([&] { return pocet(soket->odoslane(), zije) >= zije_pred + 2; }));
    EXPECT_TRUE(caka_na([&] { return v.vstup->udalosti().size() > udalosti; }));

    koniec.ukonci(*soket);
    ASSERT_TRUE(caka_na([&] { return v_denniku(koniec.riadok); })) << koniec.riadok;
    ASSERT_TRUE(caka_na([&] { return skoncena(); }));
    // The taps still waiting went with the connection.
    EXPECT_LT(v.vstup->udalosti().size() - udalosti_pred, tapov * 4);
  }
}

// The one-hour limit, also under either load.
class ZatazHodina : public Zataz {
 protected:
  double faktor() override { return 3000.0; }
};

TEST_F(ZatazHodina, LimitAjPocasZataze) {
  FalosnyKomponent k;
  SVstupom v;
  const std::function<void(FalosnySoket&)> zataze[] = {
      [](FalosnySoket& s) {
        s.posli(R"({"t":"stav","divakov":1})");
        s.posli(R"({"t":"rezim","video":true})");
        s.odosielanie_trva(6ms);
      },
      [](FalosnySoket& s) {
        for (int i = 0; i < 3000; ++i) s.posli(tap);
      },
  };
  std::size_t koncov = 0;
  for (const auto& zataz : zataze) {
    auto soket = zacni();
    zataz(*soket);
    const std::string riadok = "vzdialená plocha: koniec (relácia vypršala (60 min))";
    ASSERT_TRUE(caka_na([&] {
      const auto d = dennik();
      std::size_t n = 0;
      for (auto i = d.find(riadok); i != std::string::npos; i = d.find(riadok, i + 1)) ++n;
      return n == koncov + 1;
    }));
    ++koncov;
    ASSERT_TRUE(caka_na([&] { return skoncena(); }));
  }
}

// The link carries nothing any more (a technician that stopped reading):
// the person's End still ends the session, without a reconnect.
TEST_F(Zataz, KoniecObsluhyNecakaNaOdoslanie) {
  FalosnyKomponent k;
  const bool videa[] = {false, true};
  for (const bool video : videa) {
    auto soket = zacni();
    ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
    if (video) {
      soket->posli(R"({"t":"stav","divakov":1})");
      soket->posli(R"({"t":"rezim","video":true})");
      ASSERT_TRUE(caka_na([&] { return !soket->binarne().empty(); }));
    }
    soket->odosielanie_trva(1h);
    ASSERT_TRUE(caka_na([&] { return soket->odosiela(); }));
    plocha::plocha_relacia_ukonci(*app);
    ASSERT_TRUE(caka_na([&] { return skoncena(); })) << video;
    EXPECT_TRUE(v_denniku("vzdialená plocha: koniec (ukončené na zariadení)"));
    EXPECT_TRUE(v_denniku("vzdialená plocha: ukončená, kiosk zamknutý späť"));
    EXPECT_FALSE(v_denniku("výpadok"));
  }
}

// On the program's own time: the 60 s a consent request waits must outlast
// the flood on a loaded machine.
class ZatazRealnyCas : public Zataz {
 protected:
  double faktor() override { return 1.0; }
};

// A technician floods while the loop is busy, before consent (it stopped
// reading, so the device's send waits) and after it (a long drag): the
// device reads about a MiB ahead and leaves the rest to TCP, then reads on
// once the loop has made room.
TEST_F(ZatazRealnyCas, ZaplavaRamcovCakaNaMiesto) {
  SVstupom v;
  struct Pripad {
    std::string nastavenie;
    std::function<void(FalosnySoket&)> zamestnaj, uvolni;
  };
  const Pripad pripady[] = {
      {R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdenie":"ano","technik":"T"})",
       [this](FalosnySoket& s) {
         s.odosielanie_trva(1h);
         EXPECT_TRUE(caka_na([&] { return s.odosiela(); }));
       },
       [](FalosnySoket& s) { s.odosielanie_trva(0s); }},
      {prijat,
       [this, &v](FalosnySoket& s) {
         EXPECT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
         s.posli(R"({"t":"tah","x1":0.1,"y1":0.1,"x2":0.9,"y2":0.9,"ms":3000})");
         EXPECT_TRUE(caka_na([&] { return obsahuje(v.vstup->udalosti(), "tlacidlo 1 dole"); }));
       },
       [](FalosnySoket&) {}},
  };
  constexpr std::size_t ramcov = 64;
  for (const auto& p : pripady) {
    auto soket = pripajac.pridaj_soket();
    ASSERT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: pripájam");
    soket->posli(p.nastavenie);
    ASSERT_TRUE(caka_na([&] { return soket->neprecitane() == 0 && obsahuje(soket->odoslane(), zije); }));
    p.zamestnaj(*soket);
    for (std::size_t i = 0; i < ramcov; ++i) soket->ramec({Ramec::Druh::binarny, std::string(256 * 1024, 'X')});
    std::this_thread::sleep_for(300ms);
    // About a MiB was read ahead: four of these frames, a fifth at most.
    EXPECT_GE(soket->neprecitane(), ramcov - 5);
    p.uvolni(*soket);
    EXPECT_TRUE(caka_na([&] { return soket->neprecitane() == 0; }));
    plocha::plocha_relacia_ukonci(*app);
    ASSERT_TRUE(caka_na([&] { return skoncena(); }));
  }
}

}  // namespace
