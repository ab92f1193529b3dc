// Signatures of update archives: both kinds minisign writes, checked against
// the key of the build; any other key, any changed byte is refused.
#include <gtest/gtest.h>

#include "aktualizacie/minisign.hpp"
#include "pomocka_aktualizacie.hpp"

namespace {

using aktualizacie::podpis_over_base64;

// With both minisign forms, a signature by the test key verifies. A signature by the cudzi key,
// one flipped bit in the middle, and ten bytes cut off the end are each refused with the message
// shown.
TEST(Podpis, ObeFormyMinisignuPlatiLenSVlastnymKlucom) {
  const std::string archiv = test::balik_dobry("0.8.5");
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "pre-hashed");
    EXPECT_EQ(podpis_over_base64(archiv, test::podpis_b64(archiv, "test", legacy), test::kluc_b64()), std::nullopt);
    EXPECT_EQ(podpis_over_base64(archiv, test::podpis_b64(archiv, "cudzi", legacy), test::kluc_b64()),
              "podpis patrí inému kľúču");
    std::string zmeneny = archiv;
    zmeneny[zmeneny.size() / 2] ^= 1;
    EXPECT_EQ(podpis_over_base64(zmeneny, test::podpis_b64(archiv, "test", legacy), test::kluc_b64()),
              "podpis balíka nesedí");
    EXPECT_EQ(podpis_over_base64(archiv.substr(0, archiv.size() - 10), test::podpis_b64(archiv, "test", legacy),
                                 test::kluc_b64()),
              "podpis balíka nesedí");
  }
}

TEST(Podpis, DoveryhodnyKomentarJeViazanyNaPodpis) {
  const std::string archiv = test::balik_dobry("0.8.5");
  const std::string subor = test::podpis_subor(archiv);
  // The untrusted comment is not signed; the trusted one is.
  std::string nedoveryhodny = subor;
  // Puts the x right after "untrusted comment: " at the start of the file; the signature still
  // verifies.
  nedoveryhodny.insert(std::string("untrusted comment: ").size(), "x");
  EXPECT_EQ(aktualizacie::podpis_over_base64(archiv, test::base64(nedoveryhodny), test::kluc_b64()), std::nullopt);
  std::string doveryhodny = subor;
  // 18 is the length of "\ntrusted comment: ", so the x lands at the start of the trusted
  // comment's text, which its own signature covers.
  doveryhodny.insert(doveryhodny.find("\ntrusted comment: ") + 18, "x");
  EXPECT_EQ(aktualizacie::podpis_over_base64(archiv, test::base64(doveryhodny), test::kluc_b64()),
            "podpis komentára nesedí");
}

TEST(Podpis, NeplatneTvary) {
  const std::string archiv = "abc";
  struct Pripad {
    std::string podpis_b64;
    std::string kluc_b64;
    std::string chyba;
  };
  const std::string dobry = test::podpis_b64(archiv);
  // Two malformed signature files, text that is not Base64, and two unusable keys, one of them
  // empty; each case must give its own message.
  const std::vector<Pripad> pripady = {
      {"@@@", test::kluc_b64(), "podpis nie je v tvare Base64"},
      {test::base64("untrusted comment: x\n"), test::kluc_b64(), "podpis má neplatný tvar"},
      {test::base64("untrusted comment: x\nRWQ=\ntrusted comment: t\nAAAA\n"), test::kluc_b64(),
       "podpis má neplatný tvar"},
      {dobry, test::base64("untrusted comment: x\nRWQ=\n"), "verejný kľúč aktualizácií je neplatný"},
      {dobry, "", "verejný kľúč aktualizácií je neplatný"},
  };
  for (const auto& p : pripady) {
    // The expected message also serves as the trace label.
    SCOPED_TRACE(p.chyba);
    EXPECT_EQ(aktualizacie::podpis_over_base64(archiv, p.podpis_b64, p.kluc_b64), p.chyba);
  }
}

}  // namespace
