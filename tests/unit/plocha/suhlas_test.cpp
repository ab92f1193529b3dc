// The consent decision, the reading of the session settings and the
// cleaning of technician names.
#include <gtest/gtest.h>

#include "plocha/suhlas.hpp"

namespace {

using namespace plocha;
using namespace plocha::rozhodnutie;
using nlohmann::json;

// Wraps parsing and reading in one call. json::parse throws on malformed text, so every message
// below must be valid JSON, even where the test only wants defaults.
NastavenieRelacie citaj(const char* text) { return nastavenie_rozober(json::parse(text)); }

TEST(Nastavenie, CitaPolaAPredvolby) {
  // A message holding only its type yields the defaults. It is not valid, all three scope flags
  // are on, the idle time is 0 and there is no permanent grant.
  const auto n = citaj(R"({"t":"nastavenie"})");
  EXPECT_FALSE(n.plati());
  EXPECT_TRUE(n.obraz && n.ovladanie && n.subory);
  EXPECT_EQ(n.necinnost_s, 0u);
  EXPECT_FALSE(n.trvaly);

  // Values of the wrong JSON type are not coerced. The string "true" for potvrdene and the number
  // 1 for pritomnost both read as false, and user_id -1 leaves the owner absent rather than
  // wrapping to a large unsigned value.
  const auto m = citaj(R"({"t":"nastavenie","v":2,"rezim":"","potvrdenie":"ano","potvrdene":"true",
    "technik":"Jana","zaklad":"firma","necinnost_s":300,"pritomnost":1,
    "rozsah":{"obraz":0,"ovladanie":"yes"},
    "trvaly":{"id":7,"instancia":"x","rozsah":"firma","workspace_id":3,"user_id":-1},
    "trvaly_ponuka":{"technik":true,"firma":"ACME"}})");
  EXPECT_TRUE(m.plati());
  EXPECT_TRUE(m.obraz);  // 0 is not the boolean false
  EXPECT_FALSE(m.ovladanie);
  // Once a rozsah object is present, a flag it leaves out reads false, unlike the all-on defaults
  // of the bare message above.
  EXPECT_FALSE(m.subory);
  EXPECT_FALSE(m.potvrdene);
  EXPECT_FALSE(m.pritomnost);
  EXPECT_EQ(m.necinnost_s, 300u);
  ASSERT_TRUE(m.trvaly);
  EXPECT_EQ(m.trvaly->id, 7u);
  EXPECT_EQ(m.trvaly->workspace_id, 3u);
  EXPECT_FALSE(m.trvaly->user_id);
  EXPECT_TRUE(m.ponuka_technik);
  EXPECT_EQ(m.ponuka_firma, "ACME");

  // Validity needs either a version above 1 or a named mode. Version 1 with an empty mode fails,
  // while "obsluha" with no version passes.
  EXPECT_FALSE(citaj(R"({"v":1,"rezim":""})").plati());
  EXPECT_TRUE(citaj(R"({"rezim":"obsluha"})").plati());
  // 2.0 is a JSON float, and the expectation is that it does not count as version 2.
  EXPECT_FALSE(citaj(R"({"v":2.0})").plati());
  EXPECT_FALSE(citaj(R"({"rozsah":{"obraz":false}})").obraz);
  // A rozsah that is not an object is ignored, so obraz keeps its default true.
  EXPECT_TRUE(citaj(R"({"rozsah":[false]})").obraz);
}

// Grounds the server may name and the states a connection may be in.
struct Pripad {
  const char* nazov;
  const char* sprava;
  // Brace-initialised from three values. The case names read the first as already connected, the
  // second as waiting for the server, and the third as the request already showing.
  StavSpojenia stav;
  // The measured idle seconds, or empty when idle time cannot be measured.
  std::optional<std::uint64_t> necinnost;
  // Whether the permanent-grant claim matched a stored grant.
  bool zhoda;
  Rozhodnutie ocakavane;
};

// A failing case names itself.
void PrintTo(const Pripad& p, std::ostream* os) { *os << p.nazov; }

const std::optional<std::string> ziadna;
// Any case with this request showing expects Nic{}, except a counting message needing no consent
// (bez_suhlasu_trvaly), which still admits.
const std::optional<std::string> suhlas = std::string("suhlas");

class Rozhodnutia : public ::testing::TestWithParam<Pripad> {};

TEST_P(Rozhodnutia, Rozhodne) {
  const auto& p = GetParam();
  EXPECT_EQ(suhlas_rozhodni(citaj(p.sprava), p.stav, p.necinnost, p.zhoda), p.ocakavane) << p.sprava;
}

// A worked example for unattended mode with necinnost_s 300. Measured idle 299 asks for consent.
// Measured 300 admits as BezObsluhy{300}, and 5000 admits as BezObsluhy{5000}, carrying the
// measured time rather than the threshold. A threshold of 0 asks for consent even at 99999.
const Pripad pripady[] = {
    // An older server's message (no version above 1, no mode).
    {"stary_bez_suhlasu", R"({"v":1})", {false, false, ziadna}, {}, false, Prijat{}},
    {"stary_suhlas_potvrdeny", R"({"potvrdenie":"ano","potvrdene":true})", {false, false, ziadna}, {}, false, Prijat{}},
    {"stary_suhlas", R"({"potvrdenie":"ano"})", {false, false, ziadna}, {}, false, Opytat{"suhlas"}},
    {"stary_suhlas_uz_pripojeny", R"({"potvrdenie":"ano"})", {true, false, ziadna}, {}, false, Prijat{}},
    {"stary_suhlas_ziadost_vidno", R"({"potvrdenie":"ano"})", {false, false, suhlas}, {}, false, Nic{}},
    // A counting message that needs no consent is admitted whatever the ground.
    {"bez_suhlasu_obsluha", R"({"v":2,"rezim":"obsluha"})", {false, false, ziadna}, {}, false, Prijat{}},
    {"bez_suhlasu_trvaly", R"({"v":2,"rezim":"trvaly"})", {false, true, suhlas}, {}, false, Prijat{}},
    {"potvrdene_bez_obsluhy", R"({"rezim":"bez_obsluhy","potvrdenie":"ano","potvrdene":true})", {false, true, ziadna}, {}, false, Prijat{}},
    {"v2_prazdny_rezim_potvrdene", R"({"v":2,"rezim":"","potvrdenie":"ano","potvrdene":true})", {false, false, ziadna}, {}, false, Prijat{}},
    {"v2_prazdny_rezim", R"({"v":2,"rezim":"","potvrdenie":"ano","potvrdene":false})", {false, false, ziadna}, {}, false, Opytat{"suhlas"}},
    // Presence check.
    {"pritomnost", R"({"v":2,"rezim":"bez_obsluhy","potvrdenie":"ano","pritomnost":true})", {true, false, ziadna}, 999, false, Opytat{"pritomnost"}},
    {"pritomnost_ziadost_vidno", R"({"v":2,"potvrdenie":"ano","pritomnost":true})", {true, false, suhlas}, {}, false, Nic{}},
    // Permanent grant.
    {"trvaly_zhoda", R"({"rezim":"trvaly","potvrdenie":"ano","trvaly":{"id":9}})", {false, false, ziadna}, {}, true, Trvaly{9}},
    {"trvaly_nezhoda", R"({"rezim":"trvaly","potvrdenie":"ano","trvaly":{"id":9}})", {false, false, ziadna}, {}, false, Opytat{"suhlas"}},
    {"trvaly_id_nula", R"({"rezim":"trvaly","potvrdenie":"ano","trvaly":{"id":0}})", {false, false, ziadna}, {}, true, Opytat{"suhlas"}},
    {"trvaly_bez_naroku", R"({"rezim":"trvaly","potvrdenie":"ano"})", {false, false, ziadna}, {}, true, Opytat{"suhlas"}},
    {"trvaly_caka_server", R"({"rezim":"trvaly","potvrdenie":"ano","trvaly":{"id":9}})", {false, true, ziadna}, {}, true, Opytat{"suhlas"}},
    {"trvaly_ziadost_vidno", R"({"rezim":"trvaly","potvrdenie":"ano","trvaly":{"id":9}})", {false, false, suhlas}, {}, true, Nic{}},
    // Unattended mode and the idle time.
    {"bez_obsluhy_necinny", R"({"rezim":"bez_obsluhy","potvrdenie":"ano","necinnost_s":300})", {false, false, ziadna}, 300, false, BezObsluhy{300}},
    {"bez_obsluhy_dlho_necinny", R"({"rezim":"bez_obsluhy","potvrdenie":"ano","necinnost_s":300})", {true, false, ziadna}, 5000, false, BezObsluhy{5000}},
    {"bez_obsluhy_malo", R"({"rezim":"bez_obsluhy","potvrdenie":"ano","necinnost_s":300})", {false, false, ziadna}, 299, false, Opytat{"suhlas"}},
    {"bez_obsluhy_nemeratelne", R"({"rezim":"bez_obsluhy","potvrdenie":"ano","necinnost_s":300})", {false, false, ziadna}, {}, false, Opytat{"suhlas"}},
    {"bez_obsluhy_nula", R"({"rezim":"bez_obsluhy","potvrdenie":"ano","necinnost_s":0})", {false, false, ziadna}, 99999, false, Opytat{"suhlas"}},
    {"bez_obsluhy_caka_server", R"({"rezim":"bez_obsluhy","potvrdenie":"ano","necinnost_s":1})", {false, true, ziadna}, 500, false, Opytat{"suhlas"}},
    {"bez_obsluhy_caka_ziadost", R"({"rezim":"bez_obsluhy","potvrdenie":"ano","necinnost_s":1})", {false, true, suhlas}, 500, false, Nic{}},
    {"bez_obsluhy_ziadost_vidno", R"({"rezim":"bez_obsluhy","potvrdenie":"ano","necinnost_s":1})", {false, false, suhlas}, 500, false, Nic{}},
    // Any other ground.
    {"obsluha", R"({"rezim":"obsluha","potvrdenie":"ano"})", {true, false, ziadna}, 999, true, Opytat{"suhlas"}},
    {"obsluha_ziadost_vidno", R"({"rezim":"obsluha","potvrdenie":"ano"})", {false, false, suhlas}, {}, false, Nic{}},
};

// Each instance is named after nazov, so every nazov must be unique and use only letters, digits
// and underscores, as gtest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Dovody, Rozhodnutia, ::testing::ValuesIn(pripady),
                         [](const auto& info) { return std::string(info.param.nazov); });

// Builds a stored grant with the fixed instance "inst". The overenie field has no counterpart in
// TrvalyNarok as built below, so matching cannot depend on it.
jadro::TrvalyPristup grant(std::uint64_t id, const char* rozsah, std::optional<std::uint64_t> user,
                           std::optional<std::uint64_t> ws) {
  jadro::TrvalyPristup g;
  g.id = id;
  g.instancia = "inst";
  g.rozsah = rozsah;
  g.user_id = user;
  g.workspace_id = ws;
  g.overenie = "iné";
  return g;
}

TEST(TrvalyPristup, PorovnavaIdInstanciuRozsahAVlastnika) {
  // Grant 3 uses an unrecognised scope, and grant 4 is a company grant without a workspace.
  // Identical claims for either are expected to fail.
  const std::vector<jadro::TrvalyPristup> ulozene = {grant(1, "technik", 5, std::nullopt), grant(2, "firma", std::nullopt, 8),
                                                     grant(3, "iny", 1, 1), grant(4, "firma", 1, std::nullopt)};
  // The instance defaults to the stored "inst", so a case only differs in instance when it passes
  // one explicitly.
  auto narok = [](std::uint64_t id, const char* rozsah, std::optional<std::uint64_t> user,
                  std::optional<std::uint64_t> ws, const char* inst = "inst") {
    return std::optional<TrvalyNarok>(TrvalyNarok{id, inst, rozsah, user, ws});
  };
  EXPECT_EQ(trvaly_pristup_porovnaj(std::nullopt, ulozene), Zhoda::ziadny_narok);
  EXPECT_EQ(trvaly_pristup_porovnaj(narok(1, "technik", 5, std::nullopt), ulozene), Zhoda::zhoda);
  EXPECT_EQ(trvaly_pristup_porovnaj(narok(1, "technik", 6, std::nullopt), ulozene), Zhoda::nezhoda);
  EXPECT_EQ(trvaly_pristup_porovnaj(narok(1, "technik", 5, std::nullopt, "ina"), ulozene), Zhoda::nezhoda);
  EXPECT_EQ(trvaly_pristup_porovnaj(narok(2, "firma", std::nullopt, 8), ulozene), Zhoda::zhoda);
  // The id and owner match grant 2, but the scope differs, so the scope is compared as well.
  EXPECT_EQ(trvaly_pristup_porovnaj(narok(2, "technik", std::nullopt, 8), ulozene), Zhoda::nezhoda);
  EXPECT_EQ(trvaly_pristup_porovnaj(narok(3, "iny", 1, 1), ulozene), Zhoda::nezhoda);
  // A company grant needs the workspace on both sides.
  EXPECT_EQ(trvaly_pristup_porovnaj(narok(4, "firma", 1, std::nullopt), ulozene), Zhoda::nezhoda);
  // Id 0 never matches, even with an owner that fits grant 1.
  EXPECT_EQ(trvaly_pristup_porovnaj(narok(0, "technik", 5, std::nullopt), ulozene), Zhoda::nezhoda);
  EXPECT_EQ(trvaly_pristup_porovnaj(narok(1, "technik", 5, std::nullopt), {}), Zhoda::nezhoda);
}

TEST(TextVycisti, RiadiaceZnakyDlzkaAOrez) {
  // Input that is empty, or made only of control characters and blanks, falls back to "technik".
  EXPECT_EQ(text_vycisti("\x01\x1f\t\n "), "technik");
  EXPECT_EQ(text_vycisti(""), "technik");
  // DEL and the two-byte C1 controls U+0085 and U+009F are dropped. The plain space between the
  // names stays, and the outer blanks are trimmed.
  EXPECT_EQ(text_vycisti("  Ján\x7f \xc2\x85Novák\xc2\x9f  "), "Ján Novák");
  std::string dlhy;
  for (int i = 0; i < 100; ++i) dlhy += "ž";
  // 100 two-byte "ž" make 200 bytes, and the result is the first 120 bytes. The limit therefore
  // counts characters (60), not bytes, and never splits a character.
  EXPECT_EQ(text_vycisti(dlhy), dlhy.substr(0, 120));
  // Dropped characters do not count towards the 60 kept ones.
  std::string s = std::string(10, '\x01') + std::string(59, 'a') + "bc";
  // The input is 71 bytes: 10 dropped controls, then 61 letters. The first 60 letters are kept, so
  // "c" falls off.
  EXPECT_EQ(text_vycisti(s), std::string(59, 'a') + "b");
  // Blanks count, and trimming comes after the cut.
  EXPECT_EQ(text_vycisti(std::string(59, 'a') + "  x"), std::string(59, 'a'));
}

}  // namespace
