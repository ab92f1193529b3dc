/*
 * Tests the settings record and its file. nastavenia_text writes a fixed layout with two-space
 * indent and keys in a fixed order. nastavenia_precitaj accepts an object or a positional array
 * and rejects wrong types, repeated known keys, trailing text and bad bytes. nastavenia_nacitaj
 * and nastavenia_uloz read and replace tellavora.json in the data folder; anything unusable at
 * that path is moved to tellavora.json.poskodeny at the first save.
 */
#include "jadro/nastavenia.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "pomocka.hpp"

namespace {

using jadro::Nastavenia;
using jadro::TrvalyPristup;
using test::citaj;

// This is the exact text of the default record. It serves as the expected output of
// nastavenia_text and as what the file holds after a default save.
const char* const predvoleny_subor = R"({
  "api_url": "",
  "token": "",
  "url": "",
  "domeny": [],
  "kiosk": false,
  "znacka": "",
  "nazov": "",
  "id": 0,
  "pin_hash": "",
  "pin_sol": "",
  "posledna_diagnostika": "",
  "posledna_auto_zaloha": "",
  "url_po_sparovani": "",
  "priblizenie": 0.0,
  "ukazka": false,
  "podpora_id": "",
  "podpora_tajomstvo": "",
  "podpora_trvale": []
})";

TEST(NastaveniaText, PredvolenyZaznamBajtPoBajte) {
  EXPECT_EQ(jadro::nastavenia_text(Nastavenia{}), predvoleny_subor);
}

// A full record must read back equal. The token's quote, backslash and newline are escaped,
// non-ASCII text is written as is, an empty `user_id` is written as null, and `id` may be
// negative.
TEST(NastaveniaText, PlnyZaznamSaPrecitaRovnaky) {
  Nastavenia n;
  n.api_url = "https://x.sk";
  n.token = "tok\"en\\\n";
  n.domeny = {"a.sk", "b.sk"};
  n.kiosk = true;
  n.nazov = "Recepcia – ľavá";
  n.id = -42;
  n.priblizenie = 1.25;
  n.podpora_trvale = {TrvalyPristup{7, "i", "firma", std::nullopt, 9, "Ján", "Firma", "2026-01-01", "macos-heslo"}};
  const auto text = jadro::nastavenia_text(n);
  EXPECT_NE(text.find("  \"domeny\": [\n    \"a.sk\",\n    \"b.sk\"\n  ],"), std::string::npos);
  EXPECT_NE(text.find("\"nazov\": \"Recepcia – ľavá\""), std::string::npos);
  EXPECT_NE(text.find("      \"user_id\": null,\n      \"workspace_id\": 9,"), std::string::npos);
  EXPECT_NE(text.find("\"token\": \"tok\\\"en\\\\\\n\""), std::string::npos);
  EXPECT_EQ(jadro::nastavenia_precitaj(text), n);

  n.priblizenie = 2.0;
  // A whole-valued zoom keeps its fraction in the text as "2.0".
  EXPECT_NE(jadro::nastavenia_text(n).find("\"priblizenie\": 2.0,"), std::string::npos);
}

// The accepted cases show that unknown keys are skipped, even repeated or nested, and that an
// integer is accepted for the zoom. `id` may go down to the smallest int64. A `podpora_trvale`
// entry may be an object or a positional array, with its id up to the largest uint64.
TEST(NastaveniaPrecitaj, PlatneSubory) {
  struct Pripad {
    const char* text;
    std::function<void(const Nastavenia&)> over;
  };
  const std::vector<Pripad> pripady = {
      {"{}", [](const Nastavenia& n) { EXPECT_EQ(n, Nastavenia{}); }},
      {" {\"token\":\"t\",\"api_url\":\"a\",\"url\":\"u\"}\r\n\t ",
       [](const Nastavenia& n) {
         EXPECT_EQ(n.token, "t");
         EXPECT_EQ(n.url, "u");
         EXPECT_FALSE(n.kiosk);
       }},
      {"{\"novy_kluc\":{\"x\":[1,2,{\"y\":null}]},\"id\":5}", [](const Nastavenia& n) { EXPECT_EQ(n.id, 5); }},
      {"{\"novy\":1,\"novy\":2,\"id\":3}", [](const Nastavenia& n) { EXPECT_EQ(n.id, 3); }},
      // Unknown keys are skipped whatever they hold and however often they come.
      {"{\"\\u0001token\":\"x\",\"token\":\"t\"}", [](const Nastavenia& n) { EXPECT_EQ(n.token, "t"); }},
      {"{\"x\":{\"a\":1,\"a\":{\"token\":1,\"token\":2}},\"x\":[{\"b\":1,\"b\":2}],\"token\":\"t\"}",
       [](const Nastavenia& n) { EXPECT_EQ(n.token, "t"); }},
      {"{\"podpora_trvale\":[{\"id\":1,\"instancia\":\"i\",\"rozsah\":\"r\",\"x\":1,\"x\":2}]}",
       [](const Nastavenia& n) { EXPECT_EQ(n.podpora_trvale.size(), 1u); }},
      {"[\"https://a\",\"tok\",\"u\"]", [](const Nastavenia& n) { EXPECT_EQ(n.token, "tok"); }},
      {"{\"priblizenie\":2}", [](const Nastavenia& n) { EXPECT_EQ(n.priblizenie, 2.0); }},
      {"{\"id\":-9223372036854775808}",
       [](const Nastavenia& n) { EXPECT_EQ(n.id, std::numeric_limits<std::int64_t>::min()); }},
      {"{\"podpora_trvale\":[{\"rozsah\":\"technik\",\"id\":18446744073709551615,\"instancia\":\"i\"},"
       "[2,\"j\",\"firma\",null,5]]}",
       [](const Nastavenia& n) {
         ASSERT_EQ(n.podpora_trvale.size(), 2u);
         EXPECT_EQ(n.podpora_trvale[0].id, std::numeric_limits<std::uint64_t>::max());
         EXPECT_FALSE(n.podpora_trvale[0].user_id);
         EXPECT_EQ(n.podpora_trvale[1].workspace_id, 5u);
       }},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.text);
    const auto n = jadro::nastavenia_precitaj(p.text);
    ASSERT_TRUE(n.has_value());
    p.over(*n);
  }
}

// Rejected cases include null where a string or number is expected, fractional or exponent ids,
// ids past the int64 range and a known key given twice. They also include trailing text and any
// top level that is not an object or array.
TEST(NastaveniaPrecitaj, NeplatneSubory) {
  const std::vector<std::string> pripady = {
      "",
      "{",
      "{\"token\":null}",
      "{\"kiosk\":\"true\"}",
      "{\"id\":5.0}",
      "{\"id\":1e2}",
      "{\"id\":9223372036854775808}",
      "{\"priblizenie\":null}",
      "{\"token\":\"a\",\"token\":\"b\"}",
      "{\"token\":\"a\",\"x\":1,\"token\":\"a\",\"token\":\"a\"}",
      "{\"domeny\":[],\"domeny\":{\"a\":[1,{\"b\":2}]}}",
      "{\"domeny\":[\"a\",1]}",
      "{\"domeny\":\"a\"}",
      "{} x",
      "{}{}",
      "42",
      "\"text\"",
      "null",
      "true",
      "[\"\",\"\",\"\",[],false,\"\",\"\",0,\"\",\"\",\"\",\"\",\"\",0.0,false,\"\",\"\",[],\"navyse\"]",
      "{\"podpora_trvale\":[{\"id\":1,\"instancia\":\"i\"}]}",
      "{\"podpora_trvale\":[{\"id\":-1,\"instancia\":\"i\",\"rozsah\":\"firma\"}]}",
      "{\"podpora_trvale\":[{\"id\":1.5,\"instancia\":\"i\",\"rozsah\":\"firma\"}]}",
      "{\"podpora_trvale\":[{\"id\":1,\"id\":2,\"instancia\":\"i\",\"rozsah\":\"firma\"}]}",
      "{\"podpora_trvale\":[[1,\"i\"]]}",
      "{\"podpora_trvale\":[[1,\"i\",\"r\",null,null,\"\",\"\",\"\",\"\",\"navyse\"]]}",
      "{\"podpora_trvale\":[{\"id\":1,\"instancia\":\"i\",\"rozsah\":\"r\",\"user_id\":-3}]}",
      "{\"podpora_trvale\":[{\"id\":1,\"instancia\":\"i\",\"rozsah\":\"r\",\"technik\":null}]}",
      "{\"token\":\"\xff\"}",
      "\xef\xbb\xbf{}",
  };
  for (const auto& p : pripady) EXPECT_FALSE(jadro::nastavenia_precitaj(p).has_value()) << p;
}

class NastaveniaSubor : public test::DocasnyDomov {};

// With no file the defaults come back, and the data folder must not be created.
TEST_F(NastaveniaSubor, ChybajuciSuborDaPredvolbyANicNevytvori) {
  EXPECT_EQ(jadro::nastavenia_nacitaj(), Nastavenia{});
  EXPECT_FALSE(std::filesystem::exists(data));
}

TEST_F(NastaveniaSubor, UlozenieJeSukromneACeleNahradene) {
  Nastavenia n;
  n.token = "abc";
  jadro::nastavenia_uloz(n);
  const auto cesta = data / "tellavora.json";
  EXPECT_EQ(test::mod(cesta), 0600u);
  EXPECT_EQ(test::mod(data), 0700u);
  // The inode is recorded so the next save can be shown to create a new file.
  struct stat pred {};
  ::stat(cesta.c_str(), &pred);

  // An existing file with wider permissions is replaced by a private one.
  ::chmod(cesta.c_str(), 0644);
  n.token = "def";
  jadro::nastavenia_uloz(n);
  struct stat po {};
  ::stat(cesta.c_str(), &po);
  // A different inode shows that the file was written anew and moved into place. A new file also
  // drops the 0644 mode that was set on the old one.
  EXPECT_NE(pred.st_ino, po.st_ino) << "replaced by rename, not rewritten in place";
  EXPECT_EQ(test::mod(cesta), 0600u);
  EXPECT_EQ(jadro::nastavenia_nacitaj().token, "def");
  std::size_t suborov = 0;
  // Only the settings file may remain in the folder.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(data)) ++suborov;
  EXPECT_EQ(suborov, 1u) << "no temporary file left behind";
}

// A truncated file loads as defaults and stays untouched until a save moves it to ".poskodeny" and
// writes the new record.
TEST_F(NastaveniaSubor, PoskodenySuborSaOdlozi) {
  const auto cesta = data / "tellavora.json";
  test::zapis(cesta, "{\"token\":\"pol");
  EXPECT_EQ(jadro::nastavenia_nacitaj(), Nastavenia{});
  EXPECT_EQ(citaj(cesta), "{\"token\":\"pol") << "left untouched until the first save";
  jadro::nastavenia_uloz(Nastavenia{});
  EXPECT_EQ(citaj(data / "tellavora.json.poskodeny"), "{\"token\":\"pol");
  EXPECT_EQ(citaj(cesta), predvoleny_subor);
}

TEST_F(NastaveniaSubor, NepouzitelnySuborSaRychloOdlozi) {
  // What stands at the path instead of a sound settings file. Each case
  // reads without waiting and in linear time; the record is the expected
  // one and the thing at the path is kept aside at the first save, or, when
  // accepted, replaced.
  const auto cesta = data / "tellavora.json";
  // Builds about 96 KiB of one key repeated, followed by "url":"u". A repeated known key is a
  // duplicate, so that file is rejected. A repeated unknown key is accepted, together with the
  // "token" that is inserted in front of it.
  auto opakovane = [](const std::string& kluc) {
    std::string t = "{";
    while (t.size() < 96 * 1024) t += "\"" + kluc + "\":\"hodnota\",";
    return t + "\"url\":\"u\"}";
  };
  Nastavenia s_tokenom;
  s_tokenom.token = "t";
  struct Pripad {
    const char* nazov;
    std::function<void()> priprav;
    Nastavenia ocakavane;
    bool odlozeny;
  };
  const std::vector<Pripad> pripady = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(cesta.c_str(), 0600), 0); }, Nastavenia{}, true},
      {"96 KB opakovaneho zname kluca", [&] { test::zapis(cesta, opakovane("token")); }, Nastavenia{}, true},
      {"96 KB opakovaneho neznameho kluca",
       [&] {
         auto text = opakovane("x");
         text.insert(1, "\"token\":\"t\",");
         test::zapis(cesta, text);
       },
       [] {
         Nastavenia n;
         n.token = "t";
         n.url = "u";
         return n;
       }(),
       false},
      {"priliz velky",
       [&] {
         // The `nazov` value alone is nastavenia_max_bajtov long, so the file is over the size
         // limit.
         test::zapis(cesta, "{\"token\":\"t\",\"nazov\":\"" + std::string(jadro::nastavenia_max_bajtov, 'n') + "\"}");
       },
       Nastavenia{}, true},
      {"symbolicky odkaz",
       [&] {
         // A symbolic link is rejected even when its target holds a valid record.
         test::zapis(koren / "inde.json", "{\"token\":\"t\"}");
         std::filesystem::create_symlink(koren / "inde.json", cesta);
       },
       Nastavenia{}, true},
      {"priecinok", [&] { std::filesystem::create_directories(cesta / "x"); }, Nastavenia{}, true},
      {"kluc \\u0001", [&] { test::zapis(cesta, "{\"\\u0001token\":null,\"token\":\"t\"}"); }, s_tokenom, false},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    // Each case starts from an empty data folder.
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    p.priprav();
    // symlink_status reports the thing itself and not a link target, so the set-aside check
    // compares the same kind of entry.
    const auto pred = std::filesystem::symlink_status(cesta);
    EXPECT_EQ(jadro::nastavenia_nacitaj(), p.ocakavane);
    jadro::nastavenia_uloz(Nastavenia{});
    const auto odlozeny = data / "tellavora.json.poskodeny";
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(odlozeny)), p.odlozeny);
    if (p.odlozeny) {
      EXPECT_EQ(std::filesystem::symlink_status(odlozeny).type(), pred.type()) << "the thing itself";
    }
    // Whatever stood at the path, a save of the defaults must leave exactly the default text
    // there.
    EXPECT_EQ(citaj(cesta), predvoleny_subor);
  }
}

}  // namespace
