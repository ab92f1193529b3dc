// The session's video: bit rates, the 'V' frame, the hand-off from the video
// thread with its key-frame recovery, and the technician's steering messages
// through the scripted link with a component that runs its own thread.
#include <thread>

#include "komponent_videa.hpp"
#include "plocha/pripajanie.hpp"
#include "plocha/protokol.hpp"
#include "plocha/stav.hpp"
#include "plocha/video_cesta.hpp"
#include "pomocka_plochy.hpp"

namespace {

using namespace plocha;
using test::FalosnyKomponent;
using test::Relacia;

void vystup(std::int32_t kind, std::string_view data) {
  video_vystup(reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<std::intptr_t>(data.size()), kind, 7);
}

TEST(Video, BitrateRamecAInfo) {
  const std::pair<std::uint32_t, std::int32_t> tabulka[] = {{30, 600'000},   {45, 1'050'000}, {60, 1'500'000},
                                                            {61, 1'560'000}, {70, 2'100'000}, {75, 2'400'000},
                                                            {85, 3'000'000}, {90, 3'000'000}, {10, 600'000}};
  for (const auto& [q, b] : tabulka) EXPECT_EQ(video_bitrate(q), b) << q;

  const std::string data(1000, '\x42');
  const auto r = video_ramec_zostav(true, 0x0102030405060708ull, data);
  ASSERT_EQ(r.size(), 1010u);
  EXPECT_EQ(r.substr(0, 10), std::string("V\x01\x01\x02\x03\x04\x05\x06\x07\x08", 10));
  EXPECT_EQ(r.substr(10), data);
  EXPECT_EQ(video_ramec_zostav(false, 1, "")[1], '\0');

  EXPECT_EQ(sprava_zostav(video_start_zostav({"avc1.640028", 1280, 720})),
            R"({"h":720,"kodek":"avc1.640028","t":"video","w":1280})");
  EXPECT_EQ(sprava_zostav(video_stop_zostav("technik prepol na snímky")),
            R"({"dovod":"technik prepol na snímky","stop":true,"t":"video"})");

  FalosnyKomponent k;
  k.bezi_vlakno = false;
  VideoPrijimac p;
  video_spusti(p, 75, 1920);
  EXPECT_EQ(k.starty_kopia().back(), (FalosnyKomponent::Start{1920, 30, 2'400'000, 0}));
  const std::pair<std::string, video::Info> info[] = {
      {"nie json", {"avc1.42E01F", 0, 0}},
      {R"({"kodek":5,"w":-1,"h":1.5})", {"avc1.42E01F", 0, 0}},
      {R"({"kodek":"avc1.4D401F","w":4294967297,"h":600})", {"avc1.4D401F", 1, 600}},
  };
  for (const auto& [text, cakane] : info) {
    vystup(3, text);
    auto s = p->prijmi();
    ASSERT_TRUE(s && std::holds_alternative<video::Info>(*s)) << text;
    const auto& i = std::get<video::Info>(*s);
    EXPECT_EQ(std::tie(i.kodek, i.w, i.h), std::tie(cakane.kodek, cakane.w, cakane.h)) << text;
  }
  vystup(4, "zlý \xFF bajt");
  auto s = p->prijmi();
  ASSERT_TRUE(s && std::holds_alternative<video::Chyba>(*s));
  EXPECT_EQ(std::get<video::Chyba>(*s).text, "zlý \xEF\xBF\xBD bajt");
  video_zastav(p);
  EXPECT_FALSE(p);
  // A stopped component's late output finds no channel.
  vystup(1, "x");
}

TEST(Video, PlnyKanalCakaNaKlucovyAjKedKlucovySaStratil) {
  FalosnyKomponent k;
  k.bezi_vlakno = false;
  VideoPrijimac p;
  video_spusti(p, 60, 1280);
  for (std::size_t i = 0; i < VideoKanal::kapacita; ++i) vystup(1, "d");
  EXPECT_FALSE(video_caka_klucovy());
  EXPECT_EQ(k.klucove_ziadosti, 0);

  // The first delta that finds the channel full: dropped, a key frame asked for.
  vystup(1, "d");
  EXPECT_TRUE(video_caka_klucovy());
  EXPECT_EQ(k.klucove_ziadosti, 1);
  // A key frame that finds it full is lost too: the path keeps waiting for
  // one and asks again, so no delta follows a lost key frame.
  vystup(2, "K1");
  EXPECT_TRUE(video_caka_klucovy());
  EXPECT_EQ(k.klucove_ziadosti, 2);

  // Room again: deltas are still dropped until a key frame gets through.
  for (std::size_t i = 0; i < VideoKanal::kapacita; ++i) ASSERT_TRUE(p->prijmi());
  vystup(1, "d-po-strate");
  EXPECT_FALSE(p->prijmi());
  vystup(2, "K2");
  EXPECT_FALSE(video_caka_klucovy());
  vystup(1, "d2");
  std::vector<std::string> prijate;
  while (auto s = p->prijmi()) prijate.push_back(std::get<video::Ramec>(*s).data);
  EXPECT_EQ(prijate, (std::vector<std::string>{"K2", "d2"}));
  video_zastav(p);
}

bool je_start_videa(const std::string& s) { return s.starts_with(R"({"h":800,"kodek":"avc1.42E01F","t":"video")"); }

TEST_F(Relacia, VideoNaZiadostTechnikaAKlucovyHned) {
  FalosnyKomponent k;
  auto soket = pripajac.pridaj_soket();
  ASSERT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: pripájam");
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true})");
  // Video mode without a viewer starts nothing.
  soket->posli(R"({"t":"rezim","video":true})");
  ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(k.starty_kopia().empty());

  soket->posli(R"({"t":"stav","divakov":1})");
  ASSERT_TRUE(caka_na([&] {
    const auto o = soket->odoslane();
    return std::any_of(o.begin(), o.end(), je_start_videa) && soket->binarne().size() >= 3;
  }));
  EXPECT_EQ(k.starty_kopia().size(), 1u);
  EXPECT_EQ(k.starty_kopia()[0], (FalosnyKomponent::Start{1280, 30, 1'500'000, 0}));
  auto b = soket->binarne();
  EXPECT_EQ(b[0].substr(0, 2), std::string("V\x01", 2));
  EXPECT_EQ(b[0].substr(10), std::string("\0\0\0\1\x67key", 8));
  EXPECT_EQ(b[1].substr(0, 2), std::string("V\x00", 2));

  // "klucovy": the component is asked at once and its next frame is a key frame.
  const auto pred = k.klucove_ziadosti.load();
  const auto od = soket->binarne().size();
  soket->posli(R"({"t":"klucovy"})");
  ASSERT_TRUE(caka_na([&] { return k.klucove_ziadosti > pred; }));
  ASSERT_TRUE(caka_na([&] {
    const auto b = soket->binarne();
    return std::any_of(b.begin() + static_cast<std::ptrdiff_t>(od), b.end(),
                       [](const std::string& r) { return r[1] == '\x01'; });
  }));
  // A second viewer's "stav" asks for a key frame, not a restart.
  const auto ziadosti = k.klucove_ziadosti.load();
  soket->posli(R"({"t":"stav","divakov":2})");
  ASSERT_TRUE(caka_na([&] { return k.klucove_ziadosti > ziadosti; }));
  EXPECT_EQ(k.starty_kopia().size(), 1u);

  // "kvalita" restarts with the new values and a new stream start.
  soket->posli(R"({"t":"kvalita","q":75,"max":1920})");
  ASSERT_TRUE(caka_na([&] { return k.starty_kopia().size() == 2; }));
  EXPECT_EQ(k.starty_kopia()[1], (FalosnyKomponent::Start{1920, 30, 2'400'000, 0}));
  ASSERT_TRUE(caka_na([&] {
    const auto o = soket->odoslane();
    return std::count_if(o.begin(), o.end(), je_start_videa) == 2;
  }));

  // Back to snapshots: the stop message, then no more 'V' frames.
  soket->posli(R"({"t":"rezim","video":false})");
  ASSERT_TRUE(caka_na([&] {
    return obsahuje(soket->odoslane(), R"({"dovod":"technik prepol na snímky","stop":true,"t":"video"})");
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const auto po = soket->binarne();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const auto neskor = soket->binarne();
  EXPECT_TRUE(std::none_of(neskor.begin() + static_cast<std::ptrdiff_t>(po.size()), neskor.end(),
                           [](const std::string& r) { return r[0] == 'V'; }));
}

TEST_F(Relacia, ChybaVideaPrejdeNaSnimky) {
  FalosnyKomponent k;
  k.bezi_vlakno = false;
  auto soket = pripajac.pridaj_soket();
  plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true})");
  soket->posli(R"({"t":"stav","divakov":1})");
  soket->posli(R"({"t":"rezim","video":true})");
  ASSERT_TRUE(caka_na([&] { return k.starty_kopia().size() == 1; }));
  vystup(4, "kóder zlyhal");
  ASSERT_TRUE(caka_na([&] {
    return obsahuje(soket->odoslane(), R"({"dovod":"kóder zlyhal","stop":true,"t":"video"})");
  }));
  EXPECT_TRUE(v_denniku("vzdialená plocha: video nejde (kóder zlyhal)"));
  // The session goes on with snapshots: without a grabber they fail, which
  // shows that they run again.
  ASSERT_TRUE(caka_na([&] {
    const auto o = soket->odoslane();
    return std::any_of(o.begin(), o.end(), [](const std::string& s) { return s.find(R"("t":"chyba")") != std::string::npos; });
  }));
}

// A counting "nastavenie" that admits while the technician is already
// admitted starts the video again when the picture came back into scope.
TEST_F(Relacia, PrijatieUzPripojenehoSpustiVideoZnova) {
  FalosnyKomponent k;
  k.bezi_vlakno = false;
  auto soket = pripajac.pridaj_soket();
  plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true})");
  soket->posli(R"({"t":"stav","divakov":1})");
  soket->posli(R"({"t":"rezim","video":true})");
  ASSERT_TRUE(caka_na([&] { return k.starty_kopia().size() == 1; }));
  // The picture leaves the scope: the video stops.
  const int stopy = k.stopy;
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true,"rozsah":{"obraz":false}})");
  ASSERT_TRUE(caka_na([&] { return k.stopy > stopy; }));
  // ... and comes back with the next admitting decision.
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true,"rozsah":{"obraz":true}})");
  EXPECT_TRUE(caka_na([&] { return k.starty_kopia().size() == 2; }));
  EXPECT_EQ(plocha_stav_kopia(*app).faza, "pripojeny");
}

}  // namespace
