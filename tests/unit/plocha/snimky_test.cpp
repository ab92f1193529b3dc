// Snapshots: the size and quality of the JPEG, the fingerprint, the adaptive
// interval and due time, and the flow through the scripted link: the first
// picture at once with its "ping", unchanged pictures held back, statistics.
#include <turbojpeg.h>

#include "plocha/pripajanie.hpp"
#include "plocha/protokol.hpp"
#include "plocha/snimky.hpp"
#include "plocha/stav.hpp"
#include "platforma/obrazovka.hpp"
#include "pomocka_plochy.hpp"

namespace {

using namespace plocha;
using namespace std::chrono_literals;
using test::Relacia;

// A screen of the given size, filled with one grey level the test may change.
class FalosneSnimanie : public platforma::SnimanieMonitora {
 public:
  FalosneSnimanie(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 40) {}
  std::variant<platforma::PohladObrazu, std::string> zachyt(std::uint32_t) override {
    std::lock_guard g(zamok_);
    ++zaberov_;
    if (chyba_) return *chyba_;
    if (zmena_) std::fill(px_.begin(), px_.end(), siva_);
    const bool z = zmena_;
    zmena_ = false;
    return platforma::PohladObrazu{px_.data(), w_, h_, w_ * 4, z || prvy_++ == 0};
  }
  void sivu(std::uint8_t s) {
    std::lock_guard g(zamok_);
    siva_ = s;
    zmena_ = true;
  }
  void chyba(std::optional<std::string> c) {
    std::lock_guard g(zamok_);
    chyba_ = std::move(c);
  }
  int zaberov() {
    std::lock_guard g(zamok_);
    return zaberov_;
  }

 private:
  std::optional<std::string> chyba_;
  int zaberov_ = 0;
  std::mutex zamok_;
  int w_, h_;
  std::vector<std::uint8_t> px_;
  std::uint8_t siva_ = 40;
  bool zmena_ = false;
  int prvy_ = 0;
};

std::pair<int, int> rozmery(const std::string& jpeg) {
  tjhandle t = tjInitDecompress();
  int w = 0, h = 0, sub = 0, farby = 0;
  tjDecompressHeader3(t, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &w, &h, &sub, &farby);
  tjDestroy(t);
  return {w, h};
}

TEST(Snimky, VelkostAKvalitaJpeg) {
  struct Pripad {
    int w, h;
    std::uint8_t q;
    std::uint32_t max;
    int ew, eh, eq;
  };
  const Pripad pripady[] = {
      {3024, 1964, 60, 1280, 1280, 831, 60},
      {1280, 800, 60, 1280, 1280, 800, 60},
      {800, 1280, 20, 640, 400, 640, 30},
      {1000, 10, 99, 100, 100, 1, 95},
  };
  for (const auto& p : pripady) {
    auto s = std::make_shared<FalosneSnimanie>(p.w, p.h);
    snimanie_platforma_nastav(s);
    const auto v = snimka_urob(p.q, p.max);
    ASSERT_TRUE(snimka_ok(v)) << std::get<1>(v);
    EXPECT_EQ(rozmery(std::get<0>(v)), std::make_pair(p.ew, p.eh)) << p.w << "x" << p.h;
    // The same bytes as an encoding at the limited quality.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h) * 4, 40);
    std::string chyba;
    EXPECT_EQ(std::get<0>(v), platforma::jpeg_snimky({px.data(), p.w, p.h, p.w * 4, true},
                                                     static_cast<int>(p.max), p.eq, chyba))
        << int(p.q);
  }
  auto s = std::make_shared<FalosneSnimanie>(10, 10);
  s->chyba("X server „:5“ nie je dostupný");
  snimanie_platforma_nastav(s);
  EXPECT_EQ(snimka_urob(60, 1280),
            (std::variant<std::string, std::string>(std::in_place_index<1>, "X server „:5“ nie je dostupný")));
  snimanie_platforma_nastav(nullptr);
}

TEST(Snimky, OdtlacokAInterval) {
  // FNV-1a over bytes 0 and 7 of "abcdefgh!", then XOR with the length 9.
  std::uint64_t h = 14695981039346656037ull;
  for (char c : {'a', 'h'}) h = (h ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
  EXPECT_EQ(odtlacok("abcdefgh!"), h ^ 9);
  EXPECT_NE(odtlacok("abcdefgh!"), odtlacok("abcdefgh!x"));
  EXPECT_EQ(odtlacok("abcdefgh!"), odtlacok("aXXXXXXh!"));

  const auto t0 = std::chrono::steady_clock::now();
  SnimkyStav s(t0);
  for (double cakany : {99.0, 148.5, 222.75, 222.75}) {
    s.interval_prisposob(300ms);
    EXPECT_NEAR(s.interval.count(), cakany, 1e-9);
  }
  for (int i = 0; i < 10; ++i) s.interval_prisposob(5000ms);
  EXPECT_EQ(s.interval.count(), 1000.0);
  SnimkyStav r(t0);
  for (double cakany : {59.4, 53.46, 50.0, 50.0}) {
    r.interval_prisposob(10ms);
    EXPECT_NEAR(r.interval.count(), cakany, 1e-9);
  }

  // Due times: at once at the start; 40 ms after input; at most 66 ms for
  // 1.5 s after input; at least 250 ms after 20 unchanged pictures.
  SnimkyStav d(t0);
  EXPECT_TRUE(d.na_rade(t0));
  d.interval = std::chrono::duration<double, std::milli>(500);
  d.posledna_snimka = t0;
  d.po_vstupe(t0);
  EXPECT_FALSE(d.na_rade(t0 + 39ms));
  EXPECT_TRUE(d.na_rade(t0 + 40ms));
  d.snimka_po_vstupe = true;
  d.posledna_snimka = t0 + 100ms;
  EXPECT_FALSE(d.na_rade(t0 + 165ms));
  EXPECT_TRUE(d.na_rade(t0 + 166ms));
  d.posledna_snimka = t0 + 2000ms;
  EXPECT_FALSE(d.na_rade(t0 + 2499ms));
  EXPECT_TRUE(d.na_rade(t0 + 2500ms));
  d.interval = std::chrono::duration<double, std::milli>(66);
  d.rovnake_za_sebou = 20;
  EXPECT_FALSE(d.na_rade(t0 + 2249ms));
  EXPECT_TRUE(d.na_rade(t0 + 2250ms));
}

// Slow enough that the 5 s resend of an unchanged screen stays well away.
class RelaciaSnimok : public Relacia {
 protected:
  double faktor() override { return 2.0; }
};

TEST_F(RelaciaSnimok, SnimkyIduAzKymSaTechnikPozera) {
  auto zdroj = std::make_shared<FalosneSnimanie>(640, 400);
  snimanie_platforma_nastav(zdroj);
  auto soket = pripajac.pridaj_soket();
  ASSERT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: pripájam");
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true})");
  ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
  // Nobody watches: no picture.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(soket->binarne().empty());

  soket->posli(R"({"t":"stav","divakov":1})");
  ASSERT_TRUE(caka_na([&] { return !soket->binarne().empty(); }));
  const auto prvy = soket->binarne()[0];
  EXPECT_EQ(prvy.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(rozmery(prvy), std::make_pair(640, 400));
  ASSERT_TRUE(caka_na([&] { return obsahuje(soket->odoslane(), "ping"); }));
  EXPECT_TRUE(v_denniku("vzdialená plocha: technik sa pozerá"));

  // An unchanged screen is grabbed again and again but not sent; a change is.
  const auto zabery = zdroj->zaberov();
  ASSERT_TRUE(caka_na([&] { return zdroj->zaberov() > zabery + 5; }));
  EXPECT_EQ(soket->binarne().size(), 1u);
  zdroj->sivu(200);
  ASSERT_TRUE(caka_na([&] { return soket->binarne().size() == 2; }));
  EXPECT_NE(soket->binarne()[1], prvy);

  // Statistics every 2 s of the session's clock, snapshot mode.
  ASSERT_TRUE(caka_na([&] {
    const auto o = soket->odoslane();
    return std::any_of(o.begin(), o.end(), [](const std::string& s) {
      return s.find(R"("rezim":"obrazky")") != std::string::npos && s.find(R"("t":"stat")") != std::string::npos;
    });
  }));

  // A failing grab: one "chyba" for a failed snapshot, then a pause of 2 s.
  zdroj->chyba("obraz sa nedal prečítať");
  const std::string chyba = R"({"s":"obraz sa nedal prečítať","t":"chyba"})";
  ASSERT_TRUE(caka_na([&] { return obsahuje(soket->odoslane(), chyba); }));
  const auto pocet = [&] {
    const auto o = soket->odoslane();
    return std::count(o.begin(), o.end(), chyba);
  };
  // 2 s of the session's clock are 1 s here: no flood.
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(pocet(), 2);

  // The viewer leaves: the pictures stop.
  zdroj->chyba(std::nullopt);
  soket->posli(R"({"t":"stav","divakov":0})");
  std::this_thread::sleep_for(50ms);
  const auto zabery_po = zdroj->zaberov();
  std::this_thread::sleep_for(100ms);
  EXPECT_LE(zdroj->zaberov(), zabery_po + 1);
  snimanie_platforma_nastav(nullptr);
}

// A failed "stat" or JPEG send ends the run with its own reason, and the
// session tries to reconnect.
TEST_F(RelaciaSnimok, ZlyhaneOdoslanieStatuAleboSnimkyUkonciBeh) {
  auto zdroj = std::make_shared<FalosneSnimanie>(64, 40);
  snimanie_platforma_nastav(zdroj);
  struct Pripad {
    void (*zlyhaj)(test::FalosnySoket&);
    std::string vypadok;
  };
  const Pripad pripady[] = {
      {[](test::FalosnySoket& s) { s.zlyhaj_na(R"("t":"stat")"); }, "vzdialená plocha: výpadok (odoslanie), "},
      {[](test::FalosnySoket& s) { s.zlyhaj_binarne(); }, "vzdialená plocha: výpadok (odoslanie snímky), "},
  };
  for (const auto& p : pripady) {
    auto soket = pripajac.pridaj_soket();
    p.zlyhaj(*soket);
    ASSERT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: pripájam");
    soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true})");
    soket->posli(R"({"t":"stav","divakov":1})");
    EXPECT_TRUE(caka_na([&] { return v_denniku(p.vypadok); })) << p.vypadok;
    plocha::plocha_relacia_ukonci(*app);
    ASSERT_TRUE(caka_na([&] { return !plocha::plocha_bezi(*app) && plocha::bdenie_pid(*app) == 0; }));
  }
  snimanie_platforma_nastav(nullptr);
}

}  // namespace
