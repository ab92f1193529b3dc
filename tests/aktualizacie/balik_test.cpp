// Unpacking and installing the application archive: a good archive replaces
// the program folder in one step and keeps the old one until the new program
// has started; a hostile or broken one is refused and the installed folder
// stays exactly as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>

#include "aktualizacie/balik.hpp"
#include "pomocka_aktualizacie.hpp"

namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;
using test::Polozka;

// A tar header (ustar) of one entry.
std::string hlavicka(const std::string& meno, char typ, std::size_t velkost, unsigned mod = 0644) {
  // The fields follow the ustar layout: name at 0, mode at 100, uid at 108, gid at 116, size at
  // 124, mtime at 136, checksum at 148, type flag at 156, magic at 257 and version at 263; every
  // byte not written stays zero.
  std::string h(512, '\0');
  auto pole = [&h](std::size_t od, const std::string& s) { std::copy(s.begin(), s.end(), h.begin() + od); };
  // Writes n as zero-padded octal with the given number of digits, for example mode 0644 as
  // "0000644". Only the digits are copied, so the byte after them stays the zero the header
  // started with and ends the field.
  auto osmickovo = [&pole](std::size_t od, std::size_t cislic, std::uint64_t n) {
    char b[32];
    std::snprintf(b, sizeof b, "%0*llo", static_cast<int>(cislic), static_cast<unsigned long long>(n));
    pole(od, b);
  };
  pole(0, meno);
  osmickovo(100, 7, mod);
  osmickovo(108, 7, 0);
  osmickovo(116, 7, 0);
  osmickovo(124, 11, velkost);
  osmickovo(136, 11, 0);
  h[156] = typ;
  pole(257, "ustar");
  pole(263, "00");
  // As tar defines the checksum, it is the sum of all 512 bytes with its own 8 bytes counted as
  // spaces. It is then written as 6 octal digits, a NUL at 154, and the space left at 155. The
  // largest sum, 512 × 255 = 130560, still fits in 6 octal digits.
  std::fill_n(h.begin() + 148, 8, ' ');
  unsigned sucet = 0;
  for (unsigned char c : h) sucet += c;
  osmickovo(148, 6, sucet);
  h[154] = '\0';
  return h;
}

// The bytes padded to whole tar blocks.
std::string bloky(std::string data) {
  // Rounds up to a multiple of 512: 6 bytes become 512, 512 stay 512 and 0 stay 0.
  data.resize((data.size() + 511) / 512 * 512, '\0');
  return data;
}

// One record of a pax extended header: its length counts itself.
std::string pax_zaznam(const std::string& kluc, const std::string& hodnota) {
  const std::string telo = " " + kluc + "=" + hodnota + "\n";
  // The decimal length prefix counts itself, so n grows until its digits plus the body equal it.
  // For a 5-byte body such as " a=b\n", n = 6 fits at once. For a 9-byte body, 10 gives 2 + 9 =
  // 11, so n becomes 11.
  std::size_t n = telo.size() + 1;
  while (std::to_string(n).size() + telo.size() != n) ++n;
  return std::to_string(n) + telo;
}

// The bytes as a .gz, as the updater gets an archive.
std::string gzip(const std::string& data) {
  // The raw format with the gzip filter wraps the bytes as one gzip stream with no tar structure
  // of its own, and one byte in the last block keeps the output unpadded. The buffer is the input
  // plus 64 kB of headroom, and pouzite receives the count written.
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_raw(a);
  archive_write_set_bytes_in_last_block(a, 1);
  std::vector<char> buf(data.size() + 65536);
  std::size_t pouzite = 0;
  archive_write_open_memory(a, buf.data(), buf.size(), &pouzite);
  archive_entry* e = archive_entry_new();
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
  archive_write_header(a, e);
  archive_write_data(a, data.data(), data.size());
  archive_entry_free(e);
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buf.data(), pouzite);
}

// A good release with one more file, "dorventis/riedky", stored sparse (GNU
// sparse 1.0 in pax): its header declares 1 byte, its map three data regions
// of 4 kB up to 2 MB in.
std::string balik_s_riedkym() {
  // The 'x' pax entry applies to the entry after it. With GNU sparse 1.0, that entry's data begins
  // with the map in decimal lines: the count 3, then the offset/length pairs 0/4096, 1048576/4096
  // and 2097152/4096, padded to a block. The 12,288 data bytes follow, while realsize declares the
  // file as 1 byte.
  std::string tar = hlavicka("dorventis/", '5', 0, 0755);
  for (const auto& [meno, obsah, mod] : {std::tuple{"dorventis/dorventis", test::program_ok, 0755u},
                                         std::tuple{"dorventis/verzia", std::string("0.8.5\n"), 0644u}})
    tar += hlavicka(meno, '0', obsah.size(), mod) + bloky(obsah);
  const std::string pax = pax_zaznam("GNU.sparse.major", "1") + pax_zaznam("GNU.sparse.minor", "0") +
                          pax_zaznam("GNU.sparse.name", "dorventis/riedky") + pax_zaznam("GNU.sparse.realsize", "1");
  tar += hlavicka("dorventis/PaxHeaders/riedky", 'x', pax.size()) + bloky(pax);
  std::string data = bloky("3\n0\n4096\n1048576\n4096\n2097152\n4096\n") + std::string(3 * 4096, 'A');
  tar += hlavicka("dorventis/GNUSparseFile.0/riedky", '0', data.size()) + data;
  // Two zero blocks end the archive.
  tar += std::string(1024, '\0');
  return gzip(tar);
}

// Each test starts from a freshly created installed folder under koren/instal. zvysky lists,
// sorted, what lies beside it there, so that a kept previous folder or any leftover shows up in
// the expectations.
class Balik : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    priecinok = test::instalacia_zaloz(koren / "instal");
  }
  std::vector<std::string> zvysky() {
    std::vector<std::string> v;
    for (const auto& p : fs::directory_iterator(koren / "instal")) v.push_back(p.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  fs::path priecinok;
};

// Installs, rolls back with balik_vrat, installs again and then drops the kept folder. At each
// step the old folder's fingerprint, taken first, is compared with what should hold it.
TEST_F(Balik, DobryBalikVymeniPriecinokAPredoslyOdlozi) {
  const auto predtym = test::odtlacok(priecinok);
  ASSERT_EQ(aktualizacie::balik_nainstaluj(test::balik_dobry("0.8.5"), priecinok / "dorventis", "0.8.5", 20s),
            std::nullopt);
  EXPECT_EQ(test::citaj(priecinok / "verzia"), "0.8.5\n");
  EXPECT_FALSE(fs::exists(priecinok / "kniznica.dat"));  // the whole folder is replaced
  EXPECT_EQ(test::mod(priecinok / "dorventis"), 0755u);
  // The previous folder is kept unchanged under zaloha_cesta, which shows beside the new one as
  // dorventis.predosla.
  EXPECT_EQ(test::odtlacok(aktualizacie::zaloha_cesta(priecinok)), predtym);
  EXPECT_EQ(zvysky(), (std::vector<std::string>{"dorventis", "dorventis.predosla"}));

  // A failed start puts the old folder back; a successful one drops it.
  ASSERT_TRUE(aktualizacie::balik_vrat(priecinok));
  EXPECT_EQ(test::odtlacok(priecinok), predtym);
  EXPECT_EQ(zvysky(), (std::vector<std::string>{"dorventis"}));
  ASSERT_EQ(aktualizacie::balik_nainstaluj(test::balik_dobry("0.8.5"), priecinok / "dorventis", "0.8.5", 20s),
            std::nullopt);
  aktualizacie::zvysky_odstran(priecinok);
  EXPECT_EQ(zvysky(), (std::vector<std::string>{"dorventis"}));
  EXPECT_EQ(test::citaj(priecinok / "verzia"), "0.8.5\n");
}

// Links that resolve inside the folder are kept: a relative link, one that passes through lib/..
// back into the folder, and a hard link to another entry. Reading through each gives the target's
// content.
TEST_F(Balik, OdkazyVnutriPriecinkaSaZachovaju) {
  const std::string archiv =
      test::tar_gz({{Polozka::Druh::priecinok, "dorventis/lib", "", 0755},
                    test::subor("dorventis/dorventis", test::program_ok, 0755), test::subor("dorventis/verzia", "0.8.5"),
                    test::subor("dorventis/lib/a.so.1", "A"), {Polozka::Druh::odkaz, "dorventis/lib/a.so", "a.so.1"},
                    {Polozka::Druh::odkaz, "dorventis/spustit", "lib/../dorventis"},
                    {Polozka::Druh::pevny, "dorventis/lib/b.so", "dorventis/lib/a.so.1"}});
  ASSERT_EQ(aktualizacie::balik_nainstaluj(archiv, priecinok / "dorventis", "0.8.5", 20s), std::nullopt);
  EXPECT_EQ(fs::read_symlink(priecinok / "lib/a.so"), "a.so.1");
  EXPECT_EQ(test::citaj(priecinok / "lib/a.so"), "A");
  EXPECT_EQ(test::citaj(priecinok / "lib/b.so"), "A");
}

// Every case must be refused with a message that starts as given. The installed folder must keep
// the fingerprint taken once before the loop, with nothing left beside it and nothing written to
// /tmp/tv-von, so a change left by one case also fails the cases after it.
TEST_F(Balik, NebezpecnyAleboPoskodenyBalikSaOdmietneANicSaNezmeni) {
  auto s_programom = [](std::vector<Polozka> navyse) {
    std::vector<Polozka> p = {test::subor("dorventis/dorventis", test::program_ok, 0755),
                              test::subor("dorventis/verzia", "0.8.5")};
    p.insert(p.end(), navyse.begin(), navyse.end());
    return test::tar_gz(p);
  };
  const std::string dobry = test::balik_dobry("0.8.5");
  struct Pripad {
    const char* nazov;
    std::string archiv;
    std::string chyba;  // the beginning of the refusal
  };
  // The cases are paths that climb out or are absolute, an entry outside the dorventis folder,
  // links that lead out directly or through another link, a write through a link, device and fifo
  // entries, truncated and non-tar input, a version other than the announced one, a missing
  // program, and a program whose start exits with 1.
  const std::vector<Pripad> pripady = {
      {"../", s_programom({test::subor("dorventis/../../von", "x")}), "balík obsahuje nedovolenú cestu"},
      {"absolútna cesta", s_programom({test::subor("/tmp/tv-von", "x")}), "balík obsahuje nedovolenú cestu"},
      {"mimo priečinka", s_programom({test::subor("ine/subor", "x")}), "balík obsahuje cestu mimo priečinka"},
      {"odkaz von", s_programom({{Polozka::Druh::odkaz, "dorventis/von", "../../.."}}),
       "balík obsahuje odkaz mimo priečinka"},
      {"absolútny odkaz", s_programom({{Polozka::Druh::odkaz, "dorventis/etc", "/etc"}}),
       "balík obsahuje odkaz mimo priečinka"},
      {"zápis cez odkaz",
       s_programom({{Polozka::Druh::odkaz, "dorventis/tu", "."}, test::subor("dorventis/tu/x", "x")}),
       "balík zapisuje cez odkaz"},
      {"odkaz cez odkaz von",
       s_programom({{Polozka::Druh::odkaz, "dorventis/s", "."}, {Polozka::Druh::odkaz, "dorventis/von", "s/.."}}),
       "balík obsahuje odkaz mimo priečinka"},
      {"pevný odkaz von", s_programom({{Polozka::Druh::pevny, "dorventis/p", "/etc/passwd"}}),
       "balík obsahuje odkaz mimo priečinka"},
      {"zariadenie", s_programom({{Polozka::Druh::zariadenie, "dorventis/null", ""}}),
       "balík obsahuje zariadenie alebo iný zvláštny súbor"},
      {"fifo", s_programom({{Polozka::Druh::fifo, "dorventis/rura", ""}}),
       "balík obsahuje zariadenie alebo iný zvláštny súbor"},
      {"skrátený", dobry.substr(0, dobry.size() / 2), "balík "},
      {"nie je tar", "nič také", "balík"},
      {"iná verzia", test::balik_dobry("0.8.6"), "balík obsahuje verziu 0.8.6, ohlásená bola 0.8.5"},
      {"bez programu", test::tar_gz({test::subor("dorventis/verzia", "0.8.5")}), "balík neobsahuje program"},
      {"program sa nespustí", test::balik_dobry("0.8.5", "#!/bin/sh\nexit 1\n"), "nový program sa nespustil"},
  };
  const auto predtym = test::odtlacok(priecinok);
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    const auto chyba = aktualizacie::balik_nainstaluj(p.archiv, priecinok / "dorventis", "0.8.5", 20s);
    ASSERT_TRUE(chyba.has_value());
    EXPECT_TRUE(chyba->starts_with(p.chyba)) << *chyba;
    EXPECT_EQ(test::odtlacok(priecinok), predtym);
    EXPECT_EQ(zvysky(), (std::vector<std::string>{"dorventis"}));
    EXPECT_FALSE(fs::exists("/tmp/tv-von"));
  }
}

// An archive that would unpack past the bounds, or into less free space
// than its files need, is refused before its files are written; one whose
// data passes the sizes its headers declare, while it is written: the
// program folder stays as it was and nothing is left beside it.
TEST_F(Balik, BalikNadHranicamiAleboBezMiestaSaOdmietne) {
  const std::vector<Polozka> dobre = {{Polozka::Druh::priecinok, "dorventis/", "", 0755},
                                      test::subor("dorventis/dorventis", test::program_ok, 0755),
                                      test::subor("dorventis/verzia", "0.8.5\n")};
  // The program's bytes plus the 6 of "0.8.5\n"; the folder entry adds nothing.
  const std::uint64_t velkost = test::program_ok.size() + 6;  // the files' bytes
  auto s_polozkami = [&](std::vector<Polozka> navyse) {
    auto p = dobre;
    p.insert(p.end(), navyse.begin(), navyse.end());
    return test::tar_gz(p);
  };
  // Zeros pack into far fewer bytes than they unpack to.
  const std::string nafuknuty = s_polozkami({test::subor("dorventis/nuly", std::string(8192, '\0'))});
  // Two more entries on the three good ones make 5, one over the limit of 4 in its case.
  const std::string vela = s_polozkami({test::subor("dorventis/a", "a"), test::subor("dorventis/b", "b")});
  std::vector<fs::path> zistene;
  // Builds a free-space query that records each path it is asked about and answers a fixed byte
  // count. The good case checks that it was asked exactly once, for a path directly in the program
  // folder's parent.
  auto volne = [&zistene](std::uint64_t bajty) {
    return [&zistene, bajty](const fs::path& p) -> std::optional<std::uint64_t> {
      zistene.push_back(p);
      return bajty;
    };
  };
  struct Pripad {
    const char* nazov;
    std::string archiv;
    // As the cases' messages show, the fields are, in order: the unpacked size limit in bytes, the
    // limit on entries, and the free-space query.
    aktualizacie::HraniceBalika hranice;
    std::string chyba;  // "" = installed
  };
  // The last case sets size, entry count and free space exactly to what the good archive needs, so
  // each bound is inclusive. For example, needing velkost bytes with velkost free passes, while
  // velkost - 1 free fails in the third case.
  const std::vector<Pripad> pripady = {
      {"nad veľkosťou", nafuknuty, {4096, 16, volne(1u << 30)}, "balík by po rozbalení zabral viac ako 4096 B"},
      {"nad počtom položiek", vela, {1u << 20, 4, volne(1u << 30)}, "balík má priveľa položiek (dovolených je najviac 4)"},
      {"málo miesta", test::tar_gz(dobre), {1u << 20, 16, volne(velkost - 1)},
       "na disku nie je dosť miesta: balík potrebuje " + std::to_string(velkost) + " B, voľných je " +
           std::to_string(velkost - 1) + " B"},
      {"riedky súbor za ohlásenou veľkosťou", balik_s_riedkym(), {1u << 20, 16, volne(1u << 30)},
       "balík obsahuje súbor s dátami za jeho ohlásenou veľkosťou: dorventis/riedky"},
      {"presne na hraniciach", test::tar_gz(dobre), {velkost, dobre.size(), volne(velkost)}, ""},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    // The fingerprint is taken before each case, and a refused case must leave the folder as it
    // was.
    const auto predtym = test::odtlacok(priecinok);
    zistene.clear();
    const auto chyba = aktualizacie::balik_nainstaluj(p.archiv, priecinok / "dorventis", "0.8.5", 20s, p.hranice);
    if (p.chyba.empty()) {
      EXPECT_EQ(chyba, std::nullopt);
      EXPECT_EQ(test::citaj(priecinok / "verzia"), "0.8.5\n");
      ASSERT_EQ(zistene.size(), 1u);
      EXPECT_EQ(zistene[0].parent_path(), koren / "instal");  // the program folder's file system
      continue;
    }
    EXPECT_EQ(chyba, p.chyba);
    EXPECT_EQ(test::odtlacok(priecinok), predtym);
    EXPECT_EQ(zvysky(), (std::vector<std::string>{"dorventis"}));
  }
}

// With verzia removed, the folder does not count as one installed from an archive. The install is
// refused with that reason, and the folder keeps its fingerprint.
TEST_F(Balik, ProgramMimoNainstalovanehoPriecinkaSaNenahradza) {
  fs::remove(priecinok / "verzia");
  const auto predtym = test::odtlacok(priecinok);
  const auto chyba = aktualizacie::balik_nainstaluj(test::balik_dobry("0.8.5"), priecinok / "dorventis", "0.8.5", 20s);
  ASSERT_TRUE(chyba);
  EXPECT_NE(chyba->find("nebol nainštalovaný z balíka"), std::string::npos) << *chyba;
  EXPECT_EQ(test::odtlacok(priecinok), predtym);
}

}  // namespace
