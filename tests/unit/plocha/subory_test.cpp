// The file exchange: names, sizes, the MIME table and the free-name rule on
// their own; listing, downloads and uploads through the session loop on a
// scripted link, with the consent scope, the limits and every refusal.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/sha.h>

#include <functional>
#include <random>

#include "jadro/text.hpp"
#include "plocha/pripajanie.hpp"
#include "plocha/protokol.hpp"
#include "plocha/stav.hpp"
#include "plocha/subory.hpp"
#include "pomocka_plochy.hpp"

namespace {

using namespace plocha;
using nlohmann::json;
using test::Relacia;
namespace fs = std::filesystem;

// Hashes the bytes with SHA-256 and hex-encodes the 32-byte digest; it gives the digest an
// upload's "subor_koniec" carries and the value downloaded data is checked against.
std::string sha_hex(const std::string& d) {
  unsigned char h[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(d.data()), d.size(), h);
  return jadro::hex_zakoduj(std::span<const std::uint8_t>(h, sizeof h));
}

// Deterministic filler: an mt19937 with a fixed seed, each byte taking the low 8 bits of one draw,
// so the same seed always yields the same payload and a failing run can be repeated.
std::string nahodne(std::size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(g());
  return s;
}

// The extension is matched without regard to case ("a.JPG", "log.Log"); a bare "pdf" is taken as
// its own extension, while "bez", a trailing dot and an unknown "gz" fall back to
// application/octet-stream.
TEST(SuboryCiste, MimeAVelkost) {
  const std::pair<const char*, const char*> mime[] = {
      {"a.JPG", "image/jpeg"},       {"b.jpeg", "image/jpeg"},   {"c.png", "image/png"},
      {"x.tar.gz", "application/octet-stream"},                  {"pdf", "application/pdf"},
      {"log.Log", "text/plain"},     {"t.htm", "text/html"},     {"v.mp4", "video/mp4"},
      {"s.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"bez", "application/octet-stream"},                       {"koniec.", "application/octet-stream"},
  };
  for (const auto& [n, t] : mime) EXPECT_EQ(mime_urci(n), t) << n;
  // Sizes below 1024 are whole bytes; from 1024 they are kB with one decimal and a comma; the unit
  // changes at the binary threshold, so 1048575 bytes still read "1024,0 kB" and 1048576 reads
  // "1,0 MB".
  const std::pair<std::uint64_t, const char*> velkosti[] = {
      {0, "0 B"}, {1023, "1023 B"}, {1024, "1,0 kB"}, {1536, "1,5 kB"}, {1048575, "1024,0 kB"},
      {1048576, "1,0 MB"}, {209715200, "200,0 MB"}};
  for (const auto& [b, t] : velkosti) EXPECT_EQ(velkost_sformatuj(b), t) << b;
}

// Cleaning keeps only the last path component, drops bidi overrides, zero-width characters, soft
// hyphens, control characters and reserved punctuation, and trims dots and spaces at both ends; a
// name left with nothing yields an empty string.
TEST(SuboryCiste, CistenieNazvu) {
  const std::pair<std::string, std::string> pripady[] = {
      {"../x", "x"},
      {"/etc/x", "x"},
      {"C:\\Users\\jan\\..report?.pdf", "report.pdf"},
      {"a\u202Eb.txt", "ab.txt"},           // a bidi override hides where the extension is
      {"z\u200Bw\u00ADj.txt", "zwj.txt"},   // zero-width and soft hyphen
      {"  ..  . skrytý\t.txt ", "skrytý.txt"},
      {"\"*:<>?|x|", "x"},
      {". . ..", ""},
      {"..", ""},
      {"\x01\x1f\x7f\u0085", ""},
      {"Žltý kôň.pdf", "Žltý kôň.pdf"},
  };
  for (const auto& [z, na] : pripady) EXPECT_EQ(nazov_suboru_vycisti(z), na) << z;
  // At most 255 characters, and at most 255 bytes cut at a character boundary.
  EXPECT_EQ(nazov_suboru_vycisti(std::string(300, 'a')), std::string(255, 'a'));
  // 200 "č" are 400 bytes; a cut at 255 bytes would split the 128th letter, so the result stops at
  // 127 letters (254 bytes) and must still be valid UTF-8.
  std::string dlhy;
  for (int i = 0; i < 200; ++i) dlhy += "č";
  const auto c = nazov_suboru_vycisti(dlhy);
  EXPECT_EQ(c.size(), 254u);
  EXPECT_TRUE(jadro::utf8_platne(c));
}

// Gives the free-name search a real folder "p" under the temporary home, opened as a directory
// descriptor, because volne_meno_najdi works relative to a descriptor rather than a path.
class SuboryPriecinok : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    priecinok = koren / "p";
    fs::create_directories(priecinok);
    dfd = ::open(priecinok.c_str(), O_RDONLY | O_DIRECTORY);
  }
  // Closes the descriptor opened in SetUp before the base class tears down the temporary home.
  void TearDown() override {
    ::close(dfd);
    DocasnyDomov::TearDown();
  }
  fs::path priecinok;
  int dfd = -1;
};

// A free name comes back unchanged; a taken one gets " (n)" before its last extension, n starting
// at 2 and rising past names also taken; "archive.tar.gz" shows that only the last dot counts, and
// a name without a dot gets the suffix at its end.
TEST_F(SuboryPriecinok, VolneMeno) {
  EXPECT_EQ(volne_meno_najdi(dfd, "report.pdf"), "report.pdf");
  test::zapis(priecinok / "report.pdf", "1");
  EXPECT_EQ(volne_meno_najdi(dfd, "report.pdf"), "report (2).pdf");
  test::zapis(priecinok / "report (2).pdf", "2");
  EXPECT_EQ(volne_meno_najdi(dfd, "report.pdf"), "report (3).pdf");
  test::zapis(priecinok / "archive.tar.gz", "");
  EXPECT_EQ(volne_meno_najdi(dfd, "archive.tar.gz"), "archive.tar (2).gz");
  test::zapis(priecinok / "bez", "");
  EXPECT_EQ(volne_meno_najdi(dfd, "bez"), "bez (2)");
  // A link that points nowhere still takes the name.
  fs::create_symlink(koren / "nikde", priecinok / "odkaz.txt");
  EXPECT_EQ(volne_meno_najdi(dfd, "odkaz.txt"), "odkaz (2).txt");
  // A long name gives way in its stem so that the result fits 255 bytes.
  const std::string dlhy = std::string(251, 'd') + ".txt";
  test::zapis(priecinok / dlhy, "");
  const auto m = volne_meno_najdi(dfd, dlhy);
  EXPECT_EQ(m.size(), 255u);
  EXPECT_TRUE(m.ends_with("d (2).txt")) << m;
}

// A session admitted with the given scope, the folder in TELLAVORA_SUBORY_DIR.
class Subory : public Relacia {
 protected:
  // Points the exchange folder at koren/prenosy before any session starts; the folder itself is
  // not created here, which the listing test relies on.
  void SetUp() override {
    Relacia::SetUp();
    priecinok = koren / "prenosy";
    ::setenv("TELLAVORA_SUBORY_DIR", priecinok.c_str(), 1);
  }
  // Unsets the folder variable after the base TearDown so the next test starts from the default
  // location.
  void TearDown() override {
    Relacia::TearDown();
    ::unsetenv("TELLAVORA_SUBORY_DIR");
  }

  // The default scope grants files; the settings frame carries the consent, technician "T" and the
  // scope, and the wait for phase "pripojeny" makes every later request reach an admitted session.
  void spusti_relaciu(const std::string& rozsah = R"({"obraz":true,"ovladanie":true,"subory":true})") {
    soket = pripajac.pridaj_soket();
    ASSERT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: pripájam");
    soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true,"technik":"T","rozsah":)" + rozsah + "}");
    ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
  }

  // The JSON messages of the given kind sent so far.
  std::vector<json> spravy(const std::string& t) {
    std::vector<json> r;
    for (const auto& o : soket->odoslane()) {
      // Parsing without exceptions turns non-JSON frames into discarded values, which fail
      // is_object and are skipped.
      auto j = json::parse(o, nullptr, false);
      if (j.is_object() && j.value("t", "") == t) r.push_back(j);
    }
    return r;
  }
  // Waits for the n-th message of a kind.
  json cakaj_spravu(const std::string& t, std::size_t n = 1) {
    // Returns a null json when the wait times out, so a missing message fails the comparison
    // instead of indexing past the vector.
    EXPECT_TRUE(caka_na([&] { return spravy(t).size() >= n; })) << t << " #" << n;
    auto v = spravy(t);
    return v.size() >= n ? v[n - 1] : json();
  }
  json chyba(const std::string& id, const std::string& dovod) {
    return {{"dovod", dovod}, {"id", id}, {"t", "subor_chyba"}};
  }

  // Sends a file to the device in chunks of the given size.
  void nahraj(const std::string& id, const std::string& nazov, const std::string& data, std::size_t kus = 65536,
              std::optional<std::string> sha = std::nullopt) {
    // Upload order: the start announces id, name and size; each chunk is a binary frame of "F",
    // the 8-character id and the data; the end carries the SHA-256, by default of the data itself,
    // so a test can pass a wrong digest. For 10 MiB in 100000-byte pieces that is 105 chunk
    // frames; empty data sends none.
    soket->posli(json{{"t", "subor_zaciatok"}, {"id", id}, {"nazov", nazov}, {"velkost", data.size()}}.dump());
    for (std::size_t i = 0; i < data.size(); i += kus) soket->ramec({Ramec::Druh::binarny, "F" + id + data.substr(i, kus)});
    soket->posli(json{{"t", "subor_koniec"}, {"id", id}, {"sha256", sha.value_or(sha_hex(data))}}.dump());
  }

  // The data of the 'F' frames of a download.
  std::string stiahnute(const std::string& id) {
    // Keeps only frames longer than the 9-byte header that start with "F" and the given id, and
    // joins their data in arrival order.
    std::string d;
    for (const auto& b : soket->binarne())
      if (b.size() > 9 && b[0] == 'F' && b.substr(1, 8) == id) d += b.substr(9);
    return d;
  }

  std::vector<std::string> v_priecinku() {
    std::vector<std::string> r;
    // The error_code form makes a missing folder yield an empty list rather than throw; sorting
    // makes the comparison independent of directory order.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(priecinok, ec)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  fs::path priecinok;
  std::shared_ptr<test::FalosnySoket> soket;
};

TEST_F(Subory, Zoznam) {
  spusti_relaciu();
  soket->posli(R"({"t":"subory_zoznam"})");
  // The first listing comes before the folder exists: an empty array, and the folder must still
  // not exist afterwards.
  EXPECT_EQ(cakaj_spravu("subory"), (json{{"polozky", json::array()}, {"t", "subory"}}));
  EXPECT_FALSE(fs::exists(priecinok));  // listing creates nothing

  // Hidden files, a leftover receipt file, a subfolder and a symbolic link are created only to be
  // left out of the listing; only the two regular visible files appear.
  test::zapis(priecinok / "stary.txt", "12345");
  test::zapis(priecinok / "novy.pdf", "1");
  test::zapis(priecinok / ".skryty", "x");
  test::zapis(priecinok / ".0a1b2c3d.tellavora-prijem", "x");
  fs::create_directories(priecinok / "podpriecinok");
  fs::create_symlink(priecinok / "stary.txt", priecinok / "odkaz.txt");
  // Sets both access and modification time to the given second, so "zmenene" in the listing is
  // predictable.
  auto cas = [&](const char* n, std::int64_t s) {
    const timespec t[2] = {{s, 0}, {s, 0}};
    ::utimensat(AT_FDCWD, (priecinok / n).c_str(), t, 0);
  };
  cas("stary.txt", 1741079702);  // 2025-03-04T09:15:02Z
  cas("novy.pdf", 1741166102);
  soket->posli(R"({"t":"subory_zoznam"})");
  const auto z = cakaj_spravu("subory", 2);
  EXPECT_EQ(z, json::parse(R"({"polozky":[{"nazov":"novy.pdf","velkost":1,"zmenene":"2025-03-05T09:15:02Z"},)"
                           R"({"nazov":"stary.txt","velkost":5,"zmenene":"2025-03-04T09:15:02Z"}],"t":"subory"})"));
}

// 600000 bytes go in chunks of at most 262144: 262144 + 262144 + 75712; each binary frame is 9
// header bytes longer than its data.
TEST_F(Subory, StiahnutieVKusoch) {
  const std::string data = nahodne(600000, 1);
  test::zapis(priecinok / "a.bin", data);
  test::zapis(priecinok / "prazdny.txt", "");
  spusti_relaciu();
  soket->posli(R"({"t":"subor_stiahni","nazov":"a.bin"})");
  const auto z = cakaj_spravu("subor_zaciatok");
  const std::string sid = z.value("id", "");
  EXPECT_EQ(sid.size(), 8u);
  EXPECT_EQ(z, (json{{"id", sid}, {"mime", "application/octet-stream"}, {"nazov", "a.bin"}, {"t", "subor_zaciatok"}, {"velkost", 600000}}));
  const auto k = cakaj_spravu("subor_koniec");
  EXPECT_EQ(k, (json{{"id", sid}, {"sha256", sha_hex(data)}, {"t", "subor_koniec"}}));
  std::vector<std::size_t> dlzky;
  for (const auto& b : soket->binarne()) dlzky.push_back(b.size() - 9);
  EXPECT_EQ(dlzky, (std::vector<std::size_t>{262144, 262144, 75712}));
  EXPECT_EQ(stiahnute(sid), data);
  // 600000 / 1024 = 585.9375, shown as "585,9 kB"; the same text goes to the technician as an
  // event, to the journal, to the person as a notification and into the session state.
  const std::string text = "Technik stiahol súbor a.bin (585,9 kB)";
  EXPECT_EQ(cakaj_spravu("udalost"), (json{{"s", text}, {"t", "udalost"}}));
  EXPECT_TRUE(v_denniku("vzdialená plocha: technik sťahuje a.bin"));
  EXPECT_TRUE(v_denniku("vzdialená plocha: " + text));
  EXPECT_TRUE(caka_na([&] { return obsahuje(shell->zaznam(), "oznamenie:Dorventis — vzdialená podpora:" + text); }));
  EXPECT_EQ(plocha_stav_kopia(*app).udalost, text);

  // An empty file: the start and at once the end with the digest of nothing.
  soket->posli(R"({"t":"subor_stiahni","nazov":"prazdny.txt"})");
  // An empty file still gets a start, here with text/plain from ".txt", and an end carrying the
  // digest of no bytes.
  const auto z2 = cakaj_spravu("subor_zaciatok", 2);
  EXPECT_EQ(z2.value("mime", ""), "text/plain");
  EXPECT_EQ(cakaj_spravu("subor_koniec", 2),
            (json{{"id", z2.value("id", "")}, {"sha256", sha_hex("")}, {"t", "subor_koniec"}}));
}

// Every frame containing "subor_koniec" fails to send, so the first download delivers its single
// data frame but never completes.
TEST_F(Subory, NeuspesneOdoslanieKoncaNieJeStiahnutie) {
  test::zapis(priecinok / "a.txt", "abc");
  spusti_relaciu();
  soket->zlyhaj_na("\"subor_koniec\"");
  soket->posli(R"({"t":"subor_stiahni","nazov":"a.txt"})");
  ASSERT_TRUE(caka_na([&] { return soket->binarne().size() == 1; }));
  // The session goes on; a second download starts once the first one's end
  // has been tried.
  for (int i = 0; i < 50 && spravy("subor_zaciatok").size() < 2; ++i) {
    const auto pred = spravy("subor_chyba").size();
    soket->posli(R"({"t":"subor_stiahni","nazov":"a.txt"})");
    caka_na([&] { return spravy("subor_zaciatok").size() == 2 || spravy("subor_chyba").size() > pred; });
  }
  ASSERT_EQ(spravy("subor_zaciatok").size(), 2u);
  ASSERT_TRUE(caka_na([&] { return soket->binarne().size() == 2; }));
  // A listing round trip acts as a barrier: anything the failed download would have announced has
  // been sent by the time "subory" arrives.
  soket->posli(R"({"t":"subory_zoznam"})");
  cakaj_spravu("subory");
  // A download whose end failed to send is told to no one: no event, no journal line, no
  // notification.
  EXPECT_TRUE(spravy("udalost").empty());
  EXPECT_FALSE(v_denniku("Technik stiahol"));
  for (const auto& z : shell->zaznam()) EXPECT_EQ(z.find("Technik stiahol"), std::string::npos) << z;
}

// Calls the handler directly on a fresh transfer set, without a session; a refused request has no
// transfer, so its error carries the placeholder id "00000000".
TEST_F(Subory, OdmietnuteStiahnutia) {
  test::zapis(priecinok / "existuje.txt", "x");
  test::zapis(priecinok / ".bash_history", "x");
  fs::create_directories(priecinok / "a");
  test::zapis(priecinok / "a/b", "x");
  fs::create_symlink(priecinok / "existuje.txt", priecinok / "odkaz.txt");
  fs::create_symlink("/etc/passwd", priecinok / "heslo");
  PrenosySuborov p;
  auto ziadaj = [&](const json& m) { return subory_obsluz(*app, p, "subor_stiahni", m); };
  auto chyba = [](const char* t) { return std::vector<std::string>{sprava_zostav(subor_chyba_zostav("00000000", t))}; };
  // Path separators, hidden names, control characters, an empty, non-string or missing name are
  // invalid; a folder and both symbolic links, even one to an existing file, count as absent.
  const std::pair<json, const char*> pripady[] = {
      {{{"nazov", "../x"}}, "neplatný názov súboru"},
      {{{"nazov", ".bash_history"}}, "neplatný názov súboru"},
      {{{"nazov", "a/b"}}, "neplatný názov súboru"},
      {{{"nazov", "a\\b"}}, "neplatný názov súboru"},
      {{{"nazov", "x\x07"}}, "neplatný názov súboru"},
      {{{"nazov", ""}}, "neplatný názov súboru"},
      {{{"nazov", 5}}, "neplatný názov súboru"},
      {{}, "neplatný názov súboru"},
      {{{"nazov", "nie.txt"}}, "súbor neexistuje"},
      {{{"nazov", "a"}}, "súbor neexistuje"},
      {{{"nazov", "odkaz.txt"}}, "súbor neexistuje"},
      {{{"nazov", "heslo"}}, "súbor neexistuje"},
  };
  for (const auto& [m, t] : pripady) EXPECT_EQ(ziadaj(m), chyba(t)) << m.dump();

  // The largest file goes; one byte more does not.
  ::truncate((priecinok / "existuje.txt").c_str(), 209715200);
  const auto ok = ziadaj({{"nazov", "existuje.txt"}});
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_NE(ok[0].find(R"("velkost":209715200)"), std::string::npos);
  // While one download is running a second is refused; cancelling it by its id clears the sending
  // flag and frees the slot.
  EXPECT_EQ(ziadaj({{"nazov", "existuje.txt"}}), chyba("iný súbor sa práve posiela"));
  prenos_zrus(p, json::parse(ok[0])["id"].get<std::string>());
  EXPECT_FALSE(p.odosielanie);
  ::truncate((priecinok / "existuje.txt").c_str(), 209715201);
  EXPECT_EQ(ziadaj({{"nazov", "existuje.txt"}}), chyba("súbor je väčší ako 200 MB"));
}

TEST_F(Subory, PrijatieAMenaPodlaPravidiel) {
  fs::create_directories(priecinok);
  test::zapis(priecinok / "existuje.txt", "pôvodný");
  spusti_relaciu();
  // "../x" and "/etc/x" both clean to "x", so the second becomes "x (2)"; the bidi override is
  // dropped, and an existing name is kept for the old file while the new one gets " (2)".
  nahraj("0000000a", "../x", "1");
  nahraj("0000000b", "/etc/x", "2");
  nahraj("0000000c", "a\u202Eb", "3");
  nahraj("0000000d", "existuje.txt", "nový");
  ASSERT_TRUE(caka_na([&] { return spravy("subor_ok").size() == 4; }));
  const auto ok = spravy("subor_ok");
  const std::pair<const char*, const char*> cakane[] = {
      {"0000000a", "x"}, {"0000000b", "x (2)"}, {"0000000c", "ab"}, {"0000000d", "existuje (2).txt"}};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(ok[i], (json{{"cesta", std::string("Stiahnuté › Tellavora › ") + cakane[i].second},
                           {"id", cakane[i].first},
                           {"nazov", cakane[i].second},
                           {"t", "subor_ok"}}));
  EXPECT_EQ(v_priecinku(), (std::vector<std::string>{"ab", "existuje (2).txt", "existuje.txt", "x", "x (2)"}));
  // The old file keeps its content, nothing lands outside the folder, and received files get mode
  // 0600.
  EXPECT_EQ(test::citaj(priecinok / "existuje.txt"), "pôvodný");
  EXPECT_EQ(test::citaj(priecinok / "existuje (2).txt"), "nový");
  EXPECT_EQ(test::citaj(priecinok / "x (2)"), "2");
  EXPECT_FALSE(fs::exists(koren / "x"));
  EXPECT_EQ(test::mod(priecinok / "ab"), 0600u);
  // "nový" is 5 bytes in UTF-8, since "ý" takes two; the last event belongs to the last upload,
  // and the person's notification also shows the folder path.
  const std::string text = "Prijatý súbor existuje (2).txt (5 B)";
  EXPECT_EQ(spravy("udalost").back(), (json{{"s", text}, {"t", "udalost"}}));
  EXPECT_TRUE(v_denniku("vzdialená plocha: " + text));
  EXPECT_TRUE(caka_na([&] {
    return obsahuje(shell->zaznam(), "oznamenie:Dorventis — vzdialená podpora:" + text + " — Stiahnuté › Tellavora › ");
  }));
}

TEST_F(Subory, DesatMegabajtovObomaSmermi) {
  // A 10 MiB round trip: up in 100000-byte chunks, then down again; digests are compared instead
  // of the full data.
  const std::string data = nahodne(10 * 1048576, 7);
  spusti_relaciu();
  nahraj("0a1b2c3d", "veľký.bin", data, 100000);
  const auto ok = cakaj_spravu("subor_ok");
  EXPECT_EQ(ok.value("nazov", ""), "veľký.bin");
  EXPECT_EQ(sha_hex(test::citaj(priecinok / "veľký.bin")), sha_hex(data));

  soket->posli(R"({"t":"subor_stiahni","nazov":"veľký.bin"})");
  const auto z = cakaj_spravu("subor_zaciatok");
  const auto k = cakaj_spravu("subor_koniec");
  EXPECT_EQ(k.value("sha256", ""), sha_hex(data));
  EXPECT_EQ(sha_hex(stiahnute(z.value("id", ""))), sha_hex(data));
  // Event #2, since #1 is the upload's "Prijatý súbor"; 10485760 bytes are exactly "10,0 MB".
  EXPECT_EQ(cakaj_spravu("udalost", 2).value("s", ""), "Technik stiahol súbor veľký.bin (10,0 MB)");
}

TEST_F(Subory, ChybyPrijatia) {
  spusti_relaciu();
  auto posli = [&](const json& j) { soket->posli(j.dump()); };
  // An upper-case id is refused as invalid and answered with the placeholder id, while the other
  // refusals echo the id they were given.
  posli({{"t", "subor_zaciatok"}, {"id", "0A1B2C3D"}, {"nazov", "a"}, {"velkost", 1}});
  EXPECT_EQ(cakaj_spravu("subor_chyba", 1), chyba("00000000", "neplatné id prenosu"));
  posli({{"t", "subor_zaciatok"}, {"id", "00000001"}, {"nazov", ". . .."}, {"velkost", 1}});
  EXPECT_EQ(cakaj_spravu("subor_chyba", 2), chyba("00000001", "neplatný názov súboru"));
  posli({{"t", "subor_zaciatok"}, {"id", "00000002"}, {"nazov", "a"}, {"velkost", 209715201}});
  EXPECT_EQ(cakaj_spravu("subor_chyba", 3), chyba("00000002", "súbor je väčší ako 200 MB"));
  posli({{"t", "subor_zaciatok"}, {"id", "00000003"}, {"nazov", "a"}});
  EXPECT_EQ(cakaj_spravu("subor_chyba", 4), chyba("00000003", "neplatná veľkosť súboru"));
  posli({{"t", "subor_zaciatok"}, {"id", "00000004"}, {"nazov", "a"}, {"velkost", 5}});
  posli({{"t", "subor_zaciatok"}, {"id", "00000004"}, {"nazov", "b"}, {"velkost", 5}});
  EXPECT_EQ(cakaj_spravu("subor_chyba", 5), chyba("00000004", "prenos s týmto id už beží"));
  // Fewer bytes than announced.
  soket->ramec({Ramec::Druh::binarny, "F00000004abc"});
  posli({{"t", "subor_koniec"}, {"id", "00000004"}, {"sha256", sha_hex("abc")}});
  EXPECT_EQ(cakaj_spravu("subor_chyba", 6), chyba("00000004", "neúplný súbor (3 z 5 B)"));
  EXPECT_TRUE(v_denniku("vzdialená plocha: súbor odmietnutý (neúplný súbor (3 z 5 B))"));
  // More bytes than announced: cancelled at once, the end is then unknown.
  posli({{"t", "subor_zaciatok"}, {"id", "00000005"}, {"nazov", "a"}, {"velkost", 2}});
  soket->ramec({Ramec::Druh::binarny, "F00000005abc"});
  EXPECT_EQ(cakaj_spravu("subor_chyba", 7), chyba("00000005", "prišlo viac dát, než bolo ohlásené"));
  posli({{"t", "subor_koniec"}, {"id", "00000005"}, {"sha256", sha_hex("ab")}});
  EXPECT_EQ(cakaj_spravu("subor_chyba", 8), chyba("00000005", "neznámy prenos"));
  // A wrong digest; a short chunk; an end without a text id.
  posli({{"t", "subor_zaciatok"}, {"id", "00000006"}, {"nazov", "a"}, {"velkost", 3}});
  soket->ramec({Ramec::Druh::binarny, "F00000006abc"});
  posli({{"t", "subor_koniec"}, {"id", "00000006"}, {"sha256", sha_hex("abd")}});
  EXPECT_EQ(cakaj_spravu("subor_chyba", 9), chyba("00000006", "kontrolný súčet SHA-256 nesedí"));
  // A frame of only the 9-byte header carries no data and is refused as a short chunk under the
  // placeholder id.
  soket->ramec({Ramec::Druh::binarny, "F00000007"});
  EXPECT_EQ(cakaj_spravu("subor_chyba", 10), chyba("00000000", "krátky kus"));
  // An end whose id is not a string is answered with an empty id.
  posli({{"t", "subor_koniec"}, {"id", 7}});
  EXPECT_EQ(cakaj_spravu("subor_chyba", 11), chyba("", "neznámy prenos"));
  // Nothing of the failed ones is left behind; an upper-case digest is fine.
  posli({{"t", "subor_zaciatok"}, {"id", "00000008"}, {"nazov", "ok.txt"}, {"velkost", 3}});
  soket->ramec({Ramec::Druh::binarny, "F00000008abc"});
  std::string velke = sha_hex("abc");
  std::transform(velke.begin(), velke.end(), velke.begin(), ::toupper);
  posli({{"t", "subor_koniec"}, {"id", "00000008"}, {"sha256", velke}});
  EXPECT_EQ(cakaj_spravu("subor_ok").value("nazov", ""), "ok.txt");
  EXPECT_EQ(v_priecinku(), std::vector<std::string>{"ok.txt"});
  // Only the refused ends were journalled, not the refused starts.
  EXPECT_FALSE(v_denniku("súbor odmietnutý (neplatné id prenosu)"));
}

// The receipt's temporary name is already taken by a link to a file outside the folder; the write
// fails with a "zápis: " reason, the outside file keeps its content and no final file appears.
TEST_F(Subory, DocasnySuborSaNevytvoriCezOdkaz) {
  fs::create_directories(priecinok);
  test::zapis(koren / "cudzi", "nedotknuté");
  fs::create_symlink(koren / "cudzi", priecinok / ".0a1b2c3d.tellavora-prijem");
  spusti_relaciu();
  nahraj("0a1b2c3d", "a.txt", "zlé");
  const auto c = cakaj_spravu("subor_chyba");
  EXPECT_EQ(c.value("id", ""), "0a1b2c3d");
  EXPECT_TRUE(c.value("dovod", "").starts_with("zápis: ")) << c;
  EXPECT_EQ(test::citaj(koren / "cudzi"), "nedotknuté");
  EXPECT_FALSE(fs::exists(priecinok / "a.txt"));
}

// Without files in the scope, each file message is refused with the same reason.
TEST_F(Subory, MimoRozsahu) {
  test::zapis(priecinok / "a.txt", "x");
  spusti_relaciu(R"({"obraz":true,"ovladanie":true})");
  soket->posli(R"({"t":"subory_zoznam"})");
  soket->posli(R"({"t":"subor_stiahni","nazov":"a.txt"})");
  soket->posli(R"({"t":"subor_zaciatok","id":"0a1b2c3d","nazov":"b","velkost":1})");
  soket->posli(R"({"t":"subor_zaciatok","id":"0a1b2c3","nazov":"b","velkost":1})");
  soket->posli(R"({"t":"subor_zrus","id":"0a1b2c3d"})");
  soket->ramec({Ramec::Druh::binarny, "F0a1b2c3dx"});
  soket->posli(R"({"t":"subor_koniec","id":"ABCDEFGH"})");
  const std::string d = "súbory nie sú v rozsahu súhlasu";
  // Seven messages give five refusals: the cancel and the binary chunk get none; the
  // seven-character id becomes the placeholder while "ABCDEFGH" on the end is echoed as sent.
  ASSERT_TRUE(caka_na([&] { return spravy("subor_chyba").size() == 5; }));
  EXPECT_EQ(spravy("subor_chyba"), (std::vector<json>{chyba("00000000", d), chyba("00000000", d), chyba("0a1b2c3d", d),
                                                      chyba("00000000", d), chyba("ABCDEFGH", d)}));
  // Nothing was sent, written or listed.
  EXPECT_TRUE(soket->binarne().empty());
  EXPECT_FALSE(fs::exists(priecinok / "b"));
  EXPECT_TRUE(spravy("subory").empty());
}

// 3 of 10 announced bytes are received, so the temporary file exists with mode 0600 before the
// link drops.
TEST_F(Subory, VypadokSpojeniaZmazeDocasneSubory) {
  spusti_relaciu();
  soket->posli(R"({"t":"subor_zaciatok","id":"0a1b2c3d","nazov":"b.txt","velkost":10})");
  soket->ramec({Ramec::Druh::binarny, "F0a1b2c3dabc"});
  ASSERT_TRUE(caka_na([&] { return fs::exists(priecinok / ".0a1b2c3d.tellavora-prijem"); }));
  EXPECT_EQ(test::mod(priecinok / ".0a1b2c3d.tellavora-prijem"), 0600u);
  // A second socket is queued first, so that after the close frame the session reconnects on it;
  // by its first frame the temporary file is gone.
  auto druhy = pripajac.pridaj_soket();
  soket->ramec({Ramec::Druh::koniec, ""});
  ASSERT_TRUE(caka_na([&] { return !druhy->odoslane().empty(); }));
  EXPECT_TRUE(v_priecinku().empty());
  // The transfer does not survive: its end on the new connection is unknown.
  soket = druhy;
  // The new connection needs its own consent with file scope before the stale end is answered.
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true,"rozsah":{"subory":true}})");
  soket->posli(R"({"t":"subor_koniec","id":"0a1b2c3d","sha256":""})");
  EXPECT_EQ(cakaj_spravu("subor_chyba"), chyba("0a1b2c3d", "neznámy prenos"));
}

// How many of this process's descriptors are open on the path.
std::size_t popisovace_na(const fs::path& cesta) {
  // Compares each entry of /proc/self/fd with the canonical target; the error_code form lets an
  // entry that vanishes mid-scan read as a mismatch instead of throwing.
  const fs::path ciel = fs::canonical(cesta);
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(e.path(), ec) == ciel) ++n;
  }
  return n;
}

TEST_F(Subory, NaraziNajviacStyriPrijmyCezJedenPriecinok) {
  spusti_relaciu();
  auto ohlas = [&](const std::string& id) {
    soket->posli(json{{"t", "subor_zaciatok"}, {"id", id}, {"nazov", id + ".txt"}, {"velkost", 3}}.dump());
  };
  // Five starts: the fifth is refused, and only the first four get temporary files.
  for (const char* id : {"00000011", "00000012", "00000013", "00000014", "00000015"}) ohlas(id);
  EXPECT_EQ(cakaj_spravu("subor_chyba"), chyba("00000015", "naraz sa prijímajú najviac 4 súbory"));
  EXPECT_EQ(v_priecinku(), (std::vector<std::string>{".00000011.tellavora-prijem", ".00000012.tellavora-prijem",
                                                     ".00000013.tellavora-prijem", ".00000014.tellavora-prijem"}));
  // The four receipts share one descriptor of the folder.
  EXPECT_EQ(popisovace_na(priecinok), 1u);

  // Once one of them ends, another one may start.
  soket->ramec({Ramec::Druh::binarny, "F00000012abc"});
  soket->posli(json{{"t", "subor_koniec"}, {"id", "00000012"}, {"sha256", sha_hex("abc")}}.dump());
  EXPECT_EQ(cakaj_spravu("subor_ok").value("nazov", ""), "00000012.txt");
  ohlas("00000016");
  EXPECT_TRUE(caka_na([&] { return fs::exists(priecinok / ".00000016.tellavora-prijem"); }));
  // The listing round trip is a barrier: no further refusal arrived, and the folder is still held
  // by one descriptor.
  soket->posli(R"({"t":"subory_zoznam"})");
  cakaj_spravu("subory");
  EXPECT_EQ(spravy("subor_chyba").size(), 1u);
  EXPECT_EQ(popisovace_na(priecinok), 1u);
}

// A download records a pending notification under its id; cancelling returns no frames, clears the
// sending flag and drops that notification, so a cancelled download is never announced.
TEST_F(Subory, ZrusenieStiahnutiaZabudneOznam) {
  test::zapis(priecinok / "a.txt", "abc");
  PrenosySuborov p;
  const auto z = subory_obsluz(*app, p, "subor_stiahni", {{"nazov", "a.txt"}});
  ASSERT_EQ(z.size(), 1u);
  const std::string id = json::parse(z[0])["id"];
  EXPECT_EQ(p.oznamy.count(id), 1u);
  EXPECT_TRUE(subory_obsluz(*app, p, "subor_zrus", {{"id", id}}).empty());
  EXPECT_FALSE(p.odosielanie);
  EXPECT_TRUE(p.oznamy.empty());
}

// What a program killed in the middle of a receipt leaves in the folder goes
// at the next connection; links, folders, other names and the files of
// receipts still running stay.
TEST_F(Subory, SpojenieOdstraniZvyskyPrijmov) {
  fs::create_directories(priecinok);
  test::zapis(koren / "cudzi", "nedotknuté");
  // A receipt of this program still running, on transfers made earlier.
  PrenosySuborov bezi;
  // A receipt started on its own transfer set before the session connects; the start returns no
  // frames and creates ".0a1b2c42.tellavora-prijem".
  EXPECT_TRUE(subory_obsluz(*app, bezi, "subor_zaciatok", {{"id", "0a1b2c42"}, {"nazov", "b.txt"}, {"velkost", 3}}).empty());

  struct Pripad {
    const char* nazov;
    std::function<void(const fs::path&)> vytvor;
    bool ostane;
  };
  const auto subor = [](const fs::path& c) { test::zapis(c, "ab"); };
  // Only regular files named a dot, 8 lower-case hex digits and ".tellavora-prijem" are removed; a
  // link, a folder, upper-case hex, no leading dot, 7 digits, a locked file and the running
  // receipt's file stay.
  const Pripad pripady[] = {
      {".0a1b2c3d.tellavora-prijem", subor, false},
      {".ffffffff.tellavora-prijem", subor, false},
      {".0a1b2c3e.tellavora-prijem", [&](const fs::path& c) { fs::create_symlink(koren / "cudzi", c); }, true},
      {".0a1b2c3f.tellavora-prijem", [](const fs::path& c) { fs::create_directories(c); }, true},
      {".0A1B2C3D.tellavora-prijem", subor, true},
      {"0a1b2c40.tellavora-prijem", subor, true},
      {".0a1b2c4.tellavora-prijem", subor, true},
      {".0a1b2c41.tellavora-prijem", subor, true},  // locked below: another run's receipt
      {".0a1b2c42.tellavora-prijem", nullptr, true},
  };
  for (const auto& p : pripady)
    if (p.vytvor) p.vytvor(priecinok / p.nazov);
  // An exclusive flock held by the test marks this file as another run's receipt in progress.
  const int zamknuty = ::open((priecinok / ".0a1b2c41.tellavora-prijem").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(zamknuty, 0);
  ASSERT_EQ(::flock(zamknuty, LOCK_EX), 0);

  spusti_relaciu();
  // symlink_status makes a left-behind link count as existing without following it.
  for (const auto& p : pripady)
    EXPECT_EQ(fs::exists(fs::symlink_status(priecinok / p.nazov)), p.ostane) << p.nazov;
  EXPECT_EQ(test::citaj(koren / "cudzi"), "nedotknuté");
  ::close(zamknuty);

  // The running receipt is whole.
  EXPECT_FALSE(subor_kus_prijmi(bezi, "F0a1b2c42abc"));
  const auto ok = subory_obsluz(*app, bezi, "subor_koniec", {{"id", "0a1b2c42"}, {"sha256", sha_hex("abc")}});
  ASSERT_FALSE(ok.empty());
  EXPECT_EQ(json::parse(ok[0]).value("t", ""), "subor_ok");
  EXPECT_EQ(test::citaj(priecinok / "b.txt"), "abc");
}

TEST_F(Subory, PredvolenyPriecinok) {
  ::unsetenv("TELLAVORA_SUBORY_DIR");
  // With the variable unset or empty, the folder is Downloads/Tellavora under HOME; without HOME
  // it is the relative "Tellavora", and a relative value of the variable is used as given.
  EXPECT_EQ(subory_priecinok_urci(), koren / "home/Downloads/Tellavora");
  ::setenv("TELLAVORA_SUBORY_DIR", "", 1);
  EXPECT_EQ(subory_priecinok_urci(), koren / "home/Downloads/Tellavora");
  // HOME is saved here so it can be restored after the unset case.
  const std::string h = std::getenv("HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(subory_priecinok_urci(), fs::path("Tellavora"));
  ::setenv("HOME", h.c_str(), 1);
  ::setenv("TELLAVORA_SUBORY_DIR", "rel/x", 1);
  EXPECT_EQ(subory_priecinok_urci(), fs::path("rel/x"));
}

}  // namespace
