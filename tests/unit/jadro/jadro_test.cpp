/*
 * Tests jadro::Jadro's mutators. Each settings mutator returns the new settings, and `zhoda`
 * checks that this copy equals both the shared state and the record read back from the file.
 * Runtime mutators are checked under an accelerated clock that is installed globally and removed
 * at the end. PIN hashing and salt generation close the file.
 */
#include "jadro/jadro.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "jadro/dennik.hpp"
#include "jadro/hodiny.hpp"
#include "jadro/pin.hpp"
#include "pomocka.hpp"

namespace {

using jadro::Nastavenia;
using jadro::TrvalyPristup;

using test::pristup;

class JadroTest : public test::DocasnyDomov {
 protected:
  // Every field gets a non-default value, so any field that a mutator clears or keeps shows up in
  // the comparison.
  static Nastavenia plne() {
    Nastavenia n;
    n.api_url = "https://api.x";
    n.token = "tok";
    n.url = "https://kiosk.x";
    n.domeny = {"kiosk.x"};
    n.kiosk = true;
    n.znacka = "dorsavita";
    n.nazov = "Recepcia";
    n.id = 12;
    n.pin_hash = "h";
    n.pin_sol = "s";
    n.posledna_diagnostika = "d";
    n.posledna_auto_zaloha = "2026-12-01";
    n.url_po_sparovani = "https://po.x";
    n.priblizenie = 1.5;
    n.ukazka = true;
    n.podpora_id = "123456789";
    n.podpora_tajomstvo = std::string(64, 'a');
    n.podpora_trvale = {pristup(1, "i", "technik")};
    return n;
  }
  // Each mutator's copy equals what the shared state and the file hold.
  static void zhoda(jadro::Jadro& j, const Nastavenia& kopia) {
    EXPECT_EQ(kopia, j.nastavenia_ziskaj());
    EXPECT_EQ(kopia, jadro::nastavenia_nacitaj());
  }
};

// Cancelling pairing must clear only the pairing fields; support credentials, PIN, brand, zoom and
// diagnostics stay.
TEST_F(JadroTest, ZrusenieParovaniaNechaPodporuPinAZnacku) {
  jadro::Jadro j(plne());
  const auto n = j.parovanie_zrus();
  Nastavenia ocakavane = plne();
  ocakavane.token.clear();
  ocakavane.url.clear();
  ocakavane.nazov.clear();
  ocakavane.url_po_sparovani.clear();
  ocakavane.domeny.clear();
  ocakavane.id = 0;
  ocakavane.kiosk = false;
  ocakavane.ukazka = false;
  EXPECT_EQ(n, ocakavane);
  zhoda(j, n);
}

TEST_F(JadroTest, TrvalyPristupNahradiRovnakeIdANaKoniec) {
  Nastavenia z;
  z.podpora_trvale = {pristup(1, "a", "technik"), pristup(2, "b", "firma"),
                      pristup(1, "c", "technik"), pristup(3, "d", "firma")};
  jadro::Jadro j(z);
  // Adding id 1 drops both earlier entries with id 1 and appends the new one at the end, so the
  // ids 1, 2, 1, 3 become 2, 3, 1.
  const auto n = j.trvaly_pristup_pridaj(pristup(1, "nove", "firma"));
  ASSERT_EQ(n.podpora_trvale.size(), 3u);
  EXPECT_EQ(n.podpora_trvale[0].id, 2u);
  EXPECT_EQ(n.podpora_trvale[1].id, 3u);
  EXPECT_EQ(n.podpora_trvale[2].instancia, "nove");
  zhoda(j, n);
}

TEST_F(JadroTest, OstatneMutatoryUkladaju) {
  jadro::Jadro j;
  zhoda(j, j.posledna_diagnostika_uloz("správa"));
  zhoda(j, j.url_po_sparovani_uloz("https://po"));
  const auto n = j.pin_zmen("5678");
  EXPECT_EQ(n.pin_hash, jadro::pin_hash_vypocitaj("5678", n.pin_sol));
  zhoda(j, n);
  // A PIN set by command must get a new salt, not reuse the previous one.
  const auto m = j.pin_zmen_na_prikaz("1111");
  EXPECT_NE(m.pin_sol, n.pin_sol);
  zhoda(j, m);
}

TEST_F(JadroTest, BehoveMutatory) {
  // The test expects this clock to read about 1,000,000 right away, which is the value
  // `posledny_poll` must show.
  auto hodiny = std::make_shared<jadro::ZrychleneHodiny>(1.0, 1'000'000);
  jadro::hodiny_nastav(hodiny);
  jadro::Jadro j;
  j.odpojenie_zaznamenaj();
  auto b = j.beh_klonuj();
  EXPECT_TRUE(b.online);
  EXPECT_EQ(b.posledna_chyba, "zariadenie odpojené v administrácii");
  EXPECT_NEAR(static_cast<double>(b.posledny_poll), 1'000'000.0, 1.0);

  j.odomknutie_nastav(0);
  EXPECT_NEAR(static_cast<double>(j.beh_klonuj().odomknute_do), static_cast<double>(jadro::cas_zisti()), 1.0);
  // An argument of 5 yields now + 300, so the argument is in minutes.
  j.odomknutie_nastav(5);
  EXPECT_NEAR(static_cast<double>(j.beh_klonuj().odomknute_do), static_cast<double>(jadro::cas_zisti() + 300), 1.0);
  // The largest uint64 must saturate at the largest int64 instead of overflowing.
  j.odomknutie_nastav(std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(j.beh_klonuj().odomknute_do, std::numeric_limits<std::int64_t>::max());
  // The clock is global, so it is removed to keep it out of later tests.
  jadro::hodiny_nastav(nullptr);
}

TEST(Pin, HashASol) {
  // SHA-256 over salt, ":", PIN.
  EXPECT_EQ(jadro::pin_hash_vypocitaj("1234", "abc"), "1755a2d5b309d75bede226f2b6cf858bb14287b917e76ad3b943de0dda4683fb");
  std::set<std::string> soli;
  for (int i = 0; i < 200; ++i) {
    // Every salt must be 16 ASCII letters or digits, and 200 draws must all differ.
    const auto s = jadro::pin_sol_vytvor();
    ASSERT_EQ(s.size(), 16u);
    for (char c : s) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128);
    soli.insert(s);
  }
  EXPECT_EQ(soli.size(), 200u);
}

}  // namespace
