/*
 * Tests the journal writer and its helpers against the file `dennik.log` in the `data` folder that
 * the DocasnyDomov fixture provides. The cases cover how tvtok values are masked, the line layout
 * and file modes, and trimming once the file passes its bound. They also cover appends from
 * several threads, cutting overlong text at a character boundary, and how the data folder is
 * chosen from environment variables. Time formatting is checked with the time zone pinned to UTC.
 */
#include "jadro/dennik.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "jadro/text.hpp"
#include "pomocka.hpp"

namespace {

using test::citaj;

// The cases fix the masking rule: the value after a lower-case "tvtok=" becomes "…" up to the next
// "&", "#", space, no-break space or the end of the text. An empty value is masked too, and every
// occurrence is masked, not just the first.
TEST(TvtokZamaskuj, Pravidla) {
  struct Pripad {
    std::string text, ocakavane;
  };
  const std::vector<Pripad> pripady = {
      {"https://a.sk/x#tvtok=abc&y=1", "https://a.sk/x#tvtok=…&y=1"},
      {"https://a.sk/?tvtok=abc#frag", "https://a.sk/?tvtok=…#frag"},
      {"navigácia tvtok=abc def", "navigácia tvtok=… def"},
      {"tvtok=abc\u00a0zvyšok", "tvtok=…\u00a0zvyšok"},
      {"koniec tvtok=", "koniec tvtok=…"},
      {"tvtok=&a=1", "tvtok=…&a=1"},
      {"tvtok=a&tvtok=b", "tvtok=…&tvtok=…"},
      {"TVTOK=abc Tvtok=x", "TVTOK=abc Tvtok=x"},
      {"bez tokenu", "bez tokenu"},
  };
  for (const auto& p : pripady) EXPECT_EQ(jadro::tvtok_zamaskuj(p.text), p.ocakavane) << p.text;
}

class Dennik : public test::DocasnyDomov {};

// The expected line is 16 bytes of date and time, a space, the masked text and a line feed; index
// 4 is the dash after the year and index 13 the colon before the minutes.
TEST_F(Dennik, ZaznamMaCasMaskuAPrivatnePrava) {
  jadro::dennik_zapis("stránka https://x.sk/#tvtok=tajne");
  const auto obsah = citaj(data / "dennik.log");
  // Sizes are in bytes, so "á" counts twice and "…" three times.
  ASSERT_EQ(obsah.size(), 16 + 1 + std::string("stránka https://x.sk/#tvtok=…").size() + 1);
  EXPECT_EQ(obsah.substr(16), " stránka https://x.sk/#tvtok=…\n");
  EXPECT_EQ(obsah[4], '-');
  EXPECT_EQ(obsah[13], ':');
  EXPECT_EQ(test::mod(data), 0700u);
  EXPECT_EQ(test::mod(data / "dennik.log"), 0600u);
}

TEST_F(Dennik, HranicaOrezania) {
  // Each line is "YYYY-MM-DD HH:MM " + text + "\n"; fill the journal to an
  // exact size, then one more entry decides.
  const std::string riadok(99, 'x');  // 100 bytes with its line feed
  // The two targets mark the bound: a file that is exactly 400,000 bytes after the entry stays as
  // it is, while one more byte makes the write trim the file to 1,000 lines with the new entry
  // last.
  for (const std::size_t ciel : {std::size_t{400'000}, std::size_t{400'001}}) {
    SCOPED_TRACE(ciel);
    const std::string posledny = "posledny";
    // The entry takes 17 bytes of prefix, 8 of text and a line feed, 26 in all.
    const std::size_t zaznam = 17 + posledny.size() + 1;
    std::string obsah;
    while (obsah.size() + 100 <= ciel - zaznam) obsah += riadok + "\n";
    // This pads the file to exactly `ciel` minus 26 bytes. For 400,000 the loop stops at 3,999
    // lines (399,900 bytes), which leaves 74 bytes: 73 'y' and a line feed.
    obsah += std::string(ciel - zaznam - obsah.size() - 1, 'y') + "\n";
    test::zapis(data / "dennik.log", obsah);
    jadro::dennik_zapis(posledny);
    const auto po = citaj(data / "dennik.log");
    const auto riadky = jadro::riadky_rozdel(po);
    if (ciel == 400'000) {
      EXPECT_EQ(po.size(), 400'000u);
    } else {
      EXPECT_EQ(riadky.size(), 1000u);
      EXPECT_NE(riadky.back().find(posledny), std::string::npos);
      EXPECT_EQ(po.back(), '\n');
    }
  }
}

// There are 5,000 lines of 92 bytes, 460,000 in all, which is over the bound, so this write trims.
// The kept lines must lose their carriage returns.
TEST_F(Dennik, OrezanieZahodiCrPredLf) {
  std::string obsah;
  for (int i = 0; i < 5000; ++i) obsah += std::string(90, 'a') + "\r\n";
  test::zapis(data / "dennik.log", obsah);
  jadro::dennik_zapis("nový");
  const auto po = citaj(data / "dennik.log");
  EXPECT_EQ(po.find('\r'), std::string::npos);
  EXPECT_EQ(jadro::riadky_rozdel(po).size(), 1000u);
}

TEST_F(Dennik, SubezneZapisyAOrezanieNestratiaRiadky) {
  // Fill close to the bound so that trims happen while threads append.
  std::string obsah;
  while (obsah.size() < 399'000) obsah += std::string(399, 'z') + "\n";
  // The file is 399,200 bytes, so about 35 entries of some 23 bytes push it past 400,000, and
  // trims then run while other threads are still appending.
  test::zapis(data / "dennik.log", obsah);
  constexpr int vlakien = 8, zaznamov = 60;
  std::vector<std::thread> vlakna;
  for (int v = 0; v < vlakien; ++v) {
    vlakna.emplace_back([v] {
      for (int i = 0; i < zaznamov; ++i) jadro::dennik_zapis("v" + std::to_string(v) + "-" + std::to_string(i));
    });
  }
  for (auto& t : vlakna) t.join();
  const auto po = citaj(data / "dennik.log");
  for (int v = 0; v < vlakien; ++v) {
    for (int i = 0; i < zaznamov; ++i) {
      // The leading space and trailing line feed anchor the match, so "v1-1" cannot be found
      // inside "v1-10".
      EXPECT_NE(po.find(" v" + std::to_string(v) + "-" + std::to_string(i) + "\n"), std::string::npos);
    }
  }
}

// In the cases, 2 MB of 'a' becomes 3,997 'a' plus the 3-byte "…", 4,000 bytes in all, while 4,000
// bytes of input pass unchanged. When the cut would split a two-byte "ľ", it backs off, which
// gives 3,996 + 3 = 3,999 bytes. Masking happens before the cut, so a 2 MB tvtok value shrinks to
// "…" and " koniec" survives.
TEST_F(Dennik, DlhyTextSaSkratiNaHraniciZnaku) {
  struct Pripad {
    std::string text, zapisany;
  };
  auto opakuj = [](std::string_view s, int krat) {
    std::string v;
    for (int i = 0; i < krat; ++i) v += s;
    return v;
  };
  const std::string dva_mb(2'000'000, 'a');
  const std::vector<Pripad> pripady = {
      {dva_mb, std::string(3'997, 'a') + "…"},
      {std::string(4'000, 'b'), std::string(4'000, 'b')},
      // Two-byte characters: the cut backs off to the start of the one it
      // would split.
      {std::string(3'996, 'c') + opakuj("ľ", 1'000), std::string(3'996, 'c') + "…"},
      {opakuj("ľ", 3'000), opakuj("ľ", 1'998) + "…"},
      {"tvtok=" + dva_mb + " koniec", "tvtok=… koniec"},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.text.substr(0, 20));
    std::filesystem::remove(data / "dennik.log");
    jadro::dennik_zapis(p.text);
    const auto obsah = citaj(data / "dennik.log");
    ASSERT_GE(obsah.size(), 18u);
    // Drops the 17-byte prefix and the final line feed, leaving only the written text.
    const std::string text = obsah.substr(17, obsah.size() - 18);
    EXPECT_EQ(obsah.back(), '\n');
    EXPECT_TRUE(jadro::utf8_platne(text));
    EXPECT_LE(text.size(), jadro::dennik_max_textu);
    EXPECT_EQ(text.size(), p.zapisany.size());
    EXPECT_EQ(text, p.zapisany);
  }
}

TEST_F(Dennik, OrezanieDrziHranicuAjPriDlhychRiadkoch) {
  // Journals that an earlier trim could not bring under the bound: a 2 MB
  // line, long lines fewer than 1,000, bytes that are not UTF-8.
  struct Pripad {
    const char* nazov;
    std::string obsah;
    // Tells whether the new entry must end the file; it cannot when it lands on an unfinished line
    // that the trim drops.
    bool posledny_zostane = true;
  };
  std::string dlhe_riadky;
  while (dlhe_riadky.size() < 600'000) dlhe_riadky += "2025-01-01 10:00 " + std::string(5'000, 'd') + "\n";
  std::string neplatne;
  while (neplatne.size() < 450'000) neplatne += "2025-01-01 10:00 zl\xff\xfe\xc3 riadok\n";
  const std::vector<Pripad> pripady = {
      {"obrovsky riadok na konci", "2025-01-01 10:00 stary\n2025-01-01 10:00 " + std::string(2'000'000, 'x') + "\n"},
      // The entry lands at the end of the unfinished line and goes with it.
      {"obrovsky riadok bez konca riadku", std::string(2'000'000, 'y'), false},
      {"obrovsky riadok v strede",
       "2025-01-01 10:00 a\n" + std::string(2'000'000, 'z') + "\n2025-01-01 10:00 b\n"},
      {"dlhe riadky", dlhe_riadky},
      {"nie UTF-8", neplatne},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    test::zapis(data / "dennik.log", p.obsah);
    jadro::dennik_zapis("posledny");
    const auto po = citaj(data / "dennik.log");
    // Even when no line boundary brings the file under the bound, the trimmed result must fit
    // dennik_po_orezani_bajtov. It must also be valid UTF-8, hold no CR and have at most
    // dennik_max_riadkov lines.
    EXPECT_LE(po.size(), jadro::dennik_po_orezani_bajtov);
    EXPECT_EQ(po.ends_with(" posledny\n"), p.posledny_zostane);
    EXPECT_TRUE(jadro::utf8_platne(po));
    EXPECT_EQ(po.find('\r'), std::string::npos);
    EXPECT_LE(jadro::riadky_rozdel(po).size(), jadro::dennik_max_riadkov);
    // The next entry is appended, not another rewrite.
    jadro::dennik_zapis("dalsi");
    const auto dalej = citaj(data / "dennik.log");
    // The trimmed content must stay an unchanged prefix of the file.
    EXPECT_EQ(dalej.substr(0, po.size()), po);
    EXPECT_TRUE(dalej.ends_with(" dalsi\n"));
  }
}

TEST_F(Dennik, DlheZaznamyNeprepisujuDennikPriKazdomZapise) {
  // Entries of the longest text: after a trim, the next entries up to the
  // bound are plain appends, and the file never grows past the bound by
  // more than one entry.
  const std::string text(jadro::dennik_max_textu, 'e');
  std::string pred;
  int prepisov = 0, pridani_po_prepise = 0;
  for (int i = 0; i < 300; ++i) {
    jadro::dennik_zapis(text);
    const auto po = citaj(data / "dennik.log");
    // The file may pass dennik_max_bajtov by at most one full entry: the 17-byte prefix, the text
    // and a line feed.
    ASSERT_LE(po.size(), jadro::dennik_max_bajtov + 17 + text.size() + 1);
    // A write that keeps the previous content as its prefix and grows the file counts as an
    // append; anything else counts as a rewrite.
    if (po.starts_with(pred) && po.size() > pred.size()) {
      if (prepisov > 0) ++pridani_po_prepise;
    } else {
      ++prepisov;
      EXPECT_LE(po.size(), jadro::dennik_po_orezani_bajtov);
      // From the second rewrite on, at least 40 appends must separate two rewrites.
      if (prepisov > 1) {
        EXPECT_GE(pridani_po_prepise, 40) << "rewritten again after only a few entries";
      }
      pridani_po_prepise = 0;
    }
    pred = po;
  }
  EXPECT_GE(prepisov, 2) << "the journal went over the bound more than once";
}

TEST_F(Dennik, NeplatneUtf8SaZapiseOpravene) {
  // The bytes \xff\xfe must be repaired on the way in, so the whole file reads as valid UTF-8.
  jadro::dennik_zapis("server: \xff\xfe");
  EXPECT_TRUE(jadro::utf8_platne(citaj(data / "dennik.log")));
}

// A non-empty TELLAVORA_DATA_DIR is used as given, even when relative, and an empty one counts as
// unset. Otherwise an absolute XDG_DATA_HOME is used, and a relative one falls back to
// HOME/.local/share.
TEST_F(Dennik, PriecinokDat) {
  struct Pripad {
    const char* data_dir;  // null: unset
    const char* home;
    const char* xdg;
    std::string ocakavane;
  };
  const std::vector<Pripad> pripady = {
      {"/x/data", "/h", nullptr, "/x/data"},
      {"rel/data", "/h", nullptr, "rel/data"},
      {"", "/h", nullptr, "/h/.local/share/com.tellavora.brivalume"},
      {nullptr, "/h", "/xdg", "/xdg/com.tellavora.brivalume"},
      {nullptr, "/h", "relativne", "/h/.local/share/com.tellavora.brivalume"},
  };
  for (const auto& p : pripady) {
    // The environment is shared by the whole process, so each case sets or clears all three
    // variables and nothing carries over from the previous case.
    if (p.data_dir) ::setenv("TELLAVORA_DATA_DIR", p.data_dir, 1);
    else ::unsetenv("TELLAVORA_DATA_DIR");
    ::setenv("HOME", p.home, 1);
    if (p.xdg) ::setenv("XDG_DATA_HOME", p.xdg, 1);
    else ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(jadro::priecinok_dat_urci().string(), p.ocakavane);
  }
}

TEST(CasSformatuj, MiestnyCas) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(jadro::cas_sformatuj(0), "1970-01-01 00:00");
  // 1,765,716,720 is 46,320 s past that day's midnight, which is 12 h 52 min.
  EXPECT_EQ(jadro::cas_sformatuj(1'765'716'720), "2025-12-14 12:52");
  EXPECT_EQ(jadro::den_sformatuj(1'765'716'720), "2025-12-14");
  // The largest int64 cannot be formatted, and the expected result is an empty string.
  EXPECT_EQ(jadro::cas_sformatuj(std::numeric_limits<std::int64_t>::max()), "");
}

}  // namespace
