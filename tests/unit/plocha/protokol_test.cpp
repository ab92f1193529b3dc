// The reader of the technician's messages and the device's own messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plocha/protokol.hpp"

namespace {

using namespace plocha;
using nlohmann::json;

// One parsing case: `nazov` becomes the test's name, `sprava` is the raw text as received, and
// `ocakavane` is the expected command, or nullopt when the message must be dropped.
struct Pripad {
  const char* nazov;
  std::string sprava;
  std::optional<PrikazTechnika> ocakavane;
};

// A failing case names itself.
void PrintTo(const Pripad& p, std::ostream* os) { *os << p.nazov; }

// Wraps an input command into the command variant as an engaged optional, so the table entries
// stay short.
std::optional<PrikazTechnika> vs(VstupPrikaz v) { return PrikazTechnika(prikaz::Vstup{std::move(v)}); }

// Repeats `znak` n times. With a two-byte UTF-8 character such as "č", the result is n characters
// but 2n bytes, which lets the length cases check that cuts count characters and not bytes.
std::string text_dlzky(std::size_t n, const char* znak) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += znak;
  return s;
}

// A fixture with no state of its own; each case comes from the table below.
class Citanie : public ::testing::TestWithParam<Pripad> {};

// The message is streamed on failure, so a mismatch shows the exact input next to the case's name.
TEST_P(Citanie, SpravaDaPrikaz) {
  const auto& p = GetParam();
  EXPECT_EQ(sprava_technika_rozober(p.sprava), p.ocakavane) << p.sprava;
}

// Worked examples from the rows: tap x 1.7 and y -3 clamp to 1 and 0. Kvalita q 95 gives 90 and
// max 100 rises to 480, a negative q with no max gives 60 and 1280, and max 9000 caps at 2560.
// Stav divakov 99999999999 saturates at 4294967295, and a negative count gives 0. A key's
// modifiers "cmd","shift" come out as shift then cmd, and unknown or non-string ones are dropped.
const Pripad pripady[] = {
    // Fractions: clamped, missing or not a number is 0.
    {"tap_obmedzeny", R"({"t":"tap","x":1.7,"y":-3})", vs(vstup::Tap{1, 0})},
    {"tap_bez_suradnic", R"({"t":"tap"})", vs(vstup::Tap{0, 0})},
    {"tap_text_nie_je_cislo", R"({"t":"tap","x":"0.5","y":1})", vs(vstup::Tap{0, 1})},
    {"dlho", R"({"t":"dlho","x":0.25,"y":0.75})", vs(vstup::Dlho{0.25, 0.75})},
    {"pohyb", R"({"t":"pohyb","x":0.5,"y":0.5,"zvysok":1})", vs(vstup::Pohyb{0.5, 0.5})},
    // Drag duration: a count clamped to 50..3000, default 300.
    {"tah_predvolene", R"({"t":"tah","x1":0.1,"y1":0.1,"x2":0.9,"y2":0.9})", vs(vstup::Tah{0.1, 0.1, 0.9, 0.9, 300})},
    {"tah_kratky", R"({"t":"tah","ms":10})", vs(vstup::Tah{0, 0, 0, 0, 50})},
    {"tah_dlhy", R"({"t":"tah","ms":5000})", vs(vstup::Tah{0, 0, 0, 0, 3000})},
    {"tah_obrovsky", R"({"t":"tah","ms":18446744073709551615})", vs(vstup::Tah{0, 0, 0, 0, 3000})},
    {"tah_float", R"({"t":"tah","ms":300.0})", vs(vstup::Tah{0, 0, 0, 0, 300})},
    {"tah_text", R"({"t":"tah","ms":"200"})", vs(vstup::Tah{0, 0, 0, 0, 300})},
    {"tah_zaporny", R"({"t":"tah","ms":-100})", vs(vstup::Tah{0, 0, 0, 0, 300})},
    // Text: enter wins, otherwise a non-empty s cut to 500 characters.
    {"text_prazdny", R"({"t":"text","s":""})", std::nullopt},
    {"text_bez_s", R"({"t":"text"})", std::nullopt},
    {"text_enter", R"({"t":"text","enter":true,"s":"ab"})", vs(vstup::Enter{})},
    {"text_enter_false", R"({"t":"text","enter":false,"s":"ab"})", vs(vstup::Text{"ab"})},
    {"text_enter_jedna", R"({"t":"text","enter":1,"s":"ab"})", vs(vstup::Text{"ab"})},
    {"text_dlhy", R"({"t":"text","s":")" + text_dlzky(600, "č") + R"("})", vs(vstup::Text{text_dlzky(500, "č")})},
    // Key: k unchanged, modifiers in the fixed order, each once.
    {"klaves", R"({"t":"klaves","k":"a","mod":["cmd","shift","x","cmd",3]})",
     vs(vstup::Klaves{"a", {"shift", "cmd"}})},
    {"klaves_bez_k", R"({"t":"klaves","mod":"ctrl"})", vs(vstup::Klaves{"", {}})},
    {"klaves_velke", R"({"t":"klaves","k":" Domov ","mod":["ctrl","alt"]})", vs(vstup::Klaves{" Domov ", {"ctrl", "alt"}})},
    // Scroll: integers clamped to -20..20, dropped when both are 0.
    {"koliesko_bez_posunu", R"({"t":"koliesko","x":0.5})", std::nullopt},
    {"koliesko_zlomok", R"({"t":"koliesko","dx":0,"dy":0.5})", std::nullopt},
    {"koliesko_velky", R"({"t":"koliesko","dx":100})", vs(vstup::Koliesko{0, 0, 20, 0})},
    {"koliesko_zaporny", R"({"t":"koliesko","dy":-100,"x":2})", vs(vstup::Koliesko{1, 0, 0, -20})},
    {"koliesko_mimo_i64", R"({"t":"koliesko","dx":9223372036854775808,"dy":-1})", vs(vstup::Koliesko{0, 0, 0, -1})},
    {"koliesko_max_i64", R"({"t":"koliesko","dx":9223372036854775807})", vs(vstup::Koliesko{0, 0, 20, 0})},
    // Viewer count.
    {"stav", R"({"t":"stav","divakov":2})", prikaz::Stav{2}},
    {"stav_zaporny", R"({"t":"stav","divakov":-1})", prikaz::Stav{0}},
    {"stav_bez", R"({"t":"stav"})", prikaz::Stav{0}},
    {"stav_velky", R"({"t":"stav","divakov":99999999999})", prikaz::Stav{4294967295u}},
    // Image mode.
    {"rezim_video", R"({"t":"rezim","video":true})", prikaz::Rezim{true}},
    {"rezim_text", R"({"t":"rezim","video":"true"})", prikaz::Rezim{false}},
    // Quality and edge.
    {"kvalita_vysoka", R"({"t":"kvalita","q":95,"max":100})", prikaz::Kvalita{90, 480}},
    {"kvalita_zaporna", R"({"t":"kvalita","q":-5})", prikaz::Kvalita{60, 1280}},
    {"kvalita_velka_hrana", R"({"t":"kvalita","q":50,"max":9000})", prikaz::Kvalita{50, 2560}},
    {"klucovy", R"({"t":"klucovy"})", prikaz::Klucovy{}},
    // The technician's end.
    {"koniec_bez_dovodu", R"({"t":"koniec"})", prikaz::Koniec{"ukončené"}},
    {"koniec_cislo", R"({"t":"koniec","dovod":5})", prikaz::Koniec{"ukončené"}},
    {"koniec_dovod", R"({"t":"koniec","dovod":"hotovo"})", prikaz::Koniec{"hotovo"}},
    // Display index: a count below 16.
    {"monitor_15", R"({"t":"monitor","i":15})", prikaz::Monitor{15}},
    {"monitor_16", R"({"t":"monitor","i":16})", std::nullopt},
    {"monitor_float", R"({"t":"monitor","i":1.0})", std::nullopt},
    {"monitor_bez", R"({"t":"monitor"})", std::nullopt},
    // Clipboard.
    {"schranka_prazdna", R"({"t":"schranka","s":""})", prikaz::Schranka{""}},
    {"schranka_bez_s", R"({"t":"schranka"})", std::nullopt},
    {"schranka_dlha", R"({"t":"schranka","s":")" + text_dlzky(100005, "a") + R"("})", prikaz::Schranka{text_dlzky(100000, "a")}},
    {"schranka_ziadost", R"({"t":"schranka_ziadost"})", prikaz::SchrankaZiadost{}},
    // Unknown or malformed.
    {"velke_pismeno", R"({"t":"Stav"})", std::nullopt},
    {"pong_velky", "PONG", std::nullopt},
    {"ping", "ping", std::nullopt},
    {"bez_t", R"({"x":1})", std::nullopt},
    {"t_cislo", R"({"t":3})", std::nullopt},
    {"nezname", R"({"t":"vypni"})", std::nullopt},
    {"pole", R"([{"t":"stav"}])", std::nullopt},
    {"zly_json", R"({"t":"stav")", std::nullopt},
    {"prazdne", "", std::nullopt},
    {"hlboke", R"({"t":"stav","x":)" + text_dlzky(100, "[") + text_dlzky(100, "]") + "}", std::nullopt},
};

// The generator names each instance by `nazov`, so every name in the table must be unique and use
// only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Spravy, Citanie, ::testing::ValuesIn(pripady),
                         [](const auto& info) { return std::string(info.param.nazov); });

// A file-transfer message becomes a Subor holding its type name and the whole parsed object,
// unknown fields included. The other four file kinds, given only a type, must also yield a command
// rather than be dropped.
TEST(Citanie, SuborovaSpravaIdeNeprecitana) {
  const std::string text = R"({"t":"subor_stiahni","nazov":"a.txt","iny":[1,2]})";
  const auto p = sprava_technika_rozober(text);
  ASSERT_TRUE(p);
  const auto* s = std::get_if<prikaz::Subor>(&*p);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->nazov, "subor_stiahni");
  EXPECT_EQ(s->sprava, json::parse(text));
  for (const char* druh : {"subory_zoznam", "subor_zaciatok", "subor_koniec", "subor_zrus"})
    EXPECT_TRUE(sprava_technika_rozober(std::string(R"({"t":")") + druh + "\"}")) << druh;
}

// The parser does not check these fields itself; the Nastavenie command carries them as read, and
// this message with v 2 counts as valid through plati().
TEST(Citanie, NastavenieIdeCitacoviNastaveni) {
  const auto p = sprava_technika_rozober(R"({"t":"nastavenie","v":2,"rezim":"trvaly","technik":"Jana"})");
  ASSERT_TRUE(p);
  const auto* n = std::get_if<prikaz::Nastavenie>(&*p);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->nastavenie.rezim, "trvaly");
  EXPECT_EQ(n->nastavenie.technik, "Jana");
  EXPECT_TRUE(n->nastavenie.plati());
}

// Built messages are dumped without whitespace and with keys in alphabetical order, so "ok"
// precedes "t". udalost_zostav returns the final text directly, while the others return an object
// passed through sprava_zostav.
TEST(Spravy, KompaktneSoZoradenymiKlucmi) {
  EXPECT_EQ(sprava_zostav(zije_zostav()), R"({"t":"zije"})");
  EXPECT_EQ(udalost_zostav("Relácia vypršala (60 min)"), R"x({"s":"Relácia vypršala (60 min)","t":"udalost"})x");
  EXPECT_EQ(sprava_zostav(chyba_zostav("čaká sa na súhlas obsluhy")), R"({"s":"čaká sa na súhlas obsluhy","t":"chyba"})");
  EXPECT_EQ(sprava_zostav(koniec_zostav()), R"({"t":"koniec"})");
  EXPECT_EQ(sprava_zostav(pritomnost_zostav()), R"({"t":"pritomnost"})");
  EXPECT_EQ(sprava_zostav(potvrdenie_zostav(false)), R"({"ok":false,"t":"potvrdenie"})");
  EXPECT_EQ(sprava_zostav(potvrdenie_trvaly_zostav(42)), R"({"ok":true,"t":"potvrdenie","trvaly":42})");
  EXPECT_EQ(sprava_zostav(potvrdenie_bez_obsluhy_zostav(300)),
            R"({"bez_obsluhy":true,"necinny_s":300,"ok":true,"t":"potvrdenie"})");
}

// Byte 0xff is not valid UTF-8; dumping replaces it with U+FFFD (bytes EF BF BD) instead of
// failing.
TEST(Spravy, NeplatneUtf8SaNahradi) {
  EXPECT_EQ(sprava_zostav(chyba_zostav("a\xff")), "{\"s\":\"a\xef\xbf\xbd\",\"t\":\"chyba\"}");
}

// At the top level, w 1512 stays an integer and h 981.5 rounds to 982. Inside "monitory" the sizes
// stay floats (1512.0, 981.5), and a NaN width is written as null. "android" and "video" appear
// with their default values although the test never sets them.
TEST(Spravy, InfoMaCeleRozmeryAMonitoryVoFloatoch) {
  InfoVstup v;
  v.w = 1512;
  v.h = 981.5;
  v.monitory = {{0, 0, 1512, 981.5, true, "Hlavná obrazovka"},
                {1, 77, std::numeric_limits<double>::quiet_NaN(), 600, false, "Obrazovka 1"}};
  v.monitor = 0;
  v.model = "PC";
  v.os = "linux";
  v.verzia = "0.8.4";
  EXPECT_EQ(sprava_zostav(info_zostav(v)),
            R"({"android":0,"h":982,"model":"PC","monitor":0,"monitory":[)"
            R"({"h":981.5,"hlavny":true,"i":0,"id":0,"nazov":"Hlavná obrazovka","w":1512.0},)"
            R"({"h":600.0,"hlavny":false,"i":1,"id":77,"nazov":"Obrazovka 1","w":null}],)"
            R"("os":"linux","t":"info","verzia":"0.8.4","video":true,"w":1512})");
}

// The trace: 15 frames in 2 s gives 7.5 fps. 153600 bytes × 8 / 1000 / 2 s is 614.4 kb/s, shown as
// 614.0. 150 kB over 15 frames is 10.0 kB per frame. 25 ms over 2 jobs is 12.5, rounded to 13.0.
// interval_ms 66.9 drops to 66, so it is truncated rather than rounded. ping 41.5 rounds to 42.0.
TEST(Spravy, StatZaokruhluje) {
  StatOkno o;
  o.sekund = 2.0;
  o.snimok = 15;           // 7.5 fps
  o.bajtov = 150 * 1024;   // 614.4 kb/s -> 614; 10 kB a snapshot
  o.cas_uloh_ms = 25;      // 2 jobs -> 12.5 -> 13
  o.uloh = 2;
  o.interval_ms = 66.9;
  o.ping_ms = 41.5;
  o.q = 60;
  o.max = 1280;
  o.stupen = 1;
  EXPECT_EQ(sprava_zostav(stat_zostav(o)),
            R"({"fps":7.5,"interval_ms":66,"kb":10.0,"kbps":614.0,"max":1280,"ping_ms":42.0,"q":60,)"
            R"("rezim":"obrazky","snimka_ms":13.0,"stupen":1,"t":"stat"})");
  // A window with no frames, bytes or jobs must still build: ping_ms becomes null, kb and
  // snimka_ms become 0.0 instead of a division by zero, and fps stays a float.
  StatOkno prazdne;
  prazdne.sekund = 2;
  const auto j = stat_zostav(prazdne);
  EXPECT_TRUE(j["ping_ms"].is_null());
  EXPECT_EQ(j["kb"], 0.0);
  EXPECT_EQ(j["snimka_ms"], 0.0);
  EXPECT_TRUE(j["fps"].is_number_float());
}

// Lengths and prefixes count UTF-8 characters, so "čšž" (six bytes) has 3. Asking for more
// characters than the text has returns it unchanged.
TEST(Text, ZnakyNieBajty) {
  EXPECT_EQ(znakov("čšž"), 3u);
  EXPECT_EQ(znaky_prvych("čšž", 2), "čš");
  EXPECT_EQ(znaky_prvych("ab", 5), "ab");
}

}  // namespace
