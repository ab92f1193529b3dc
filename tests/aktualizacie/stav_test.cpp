// The update status, its commands, the stored preferences, the channel and
// the self-test mode, the manifest and the installation record as read, and
// the report of the last installation at start.
#include <gtest/gtest.h>

#include "pomocka_aktualizator.hpp"

namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;
using aktualizacie::Ulozene;

// Reading the stored preferences is strict: each malformed case (a null odlozena_verzia, a string
// odlozene_do, a duplicate key, trailing text after the object, a numeric kanal, an array, empty
// text) yields a default Ulozene as a whole rather than the fields that happened to parse.
TEST(Ulozene, CitanieJePrisne) {
  // Fields in order kanal, odlozena_verzia, odlozene_do, upozornene_na; odlozene_do is a time in
  // seconds, as the postponement test compares it with cas_zisti() plus a period.
  const Ulozene plne{"test", "0.8.5", 1'700'000'000, "0.8.5"};
  struct Pripad {
    const char* text;
    Ulozene ocakavane;
  };
  // The second case shows that only kanal may be null (read as unset) and that missing fields fall
  // back to 0 and empty strings without making the text invalid.
  const std::vector<Pripad> pripady = {
      {R"({"kanal":"test","odlozena_verzia":"0.8.5","odlozene_do":1700000000,"upozornene_na":"0.8.5"})", plne},
      {R"({"kanal":null,"odlozena_verzia":"0.8.5"})", {std::nullopt, "0.8.5", 0, ""}},
      {R"({"ine":1})", {}},
      {R"({"kanal":"test","odlozena_verzia":null})", {}},
      {R"({"kanal":"test","odlozene_do":"1"})", {}},
      {R"({"kanal":"test","kanal":"test"})", {}},
      {R"({"kanal":"test"} x)", {}},
      {R"({"kanal":1})", {}},
      {R"([])", {}},
      {"", {}},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(aktualizacie::ulozene_citaj_text(p.text), p.ocakavane);
  }
  // A default Ulozene is written with kanal as null, two-space indentation, keys in field order
  // and no trailing newline.
  EXPECT_EQ(aktualizacie::ulozene_text({}),
            "{\n  \"kanal\": null,\n  \"odlozena_verzia\": \"\",\n  \"odlozene_do\": 0,\n  \"upozornene_na\": \"\"\n}");
  // Writing then reading the full value must give it back unchanged.
  EXPECT_EQ(aktualizacie::ulozene_citaj_text(aktualizacie::ulozene_text(plne)), plne);
}

// The installation record: from-version, to-version, notes and time, written compactly in that key
// order.
TEST(Hotova, ZaznamInstalacie) {
  const aktualizacie::Hotova h{"0.8.3", "0.8.4", "- a", 1'700'000'000};
  EXPECT_EQ(aktualizacie::hotova_text(h), R"({"z":"0.8.3","na":"0.8.4","poznamky":"- a","cas":1700000000})");
  EXPECT_EQ(aktualizacie::hotova_citaj(aktualizacie::hotova_text(h)), h);
  // An unknown key is ignored and a missing poznamky becomes empty, yet z, na and cas are
  // required.
  EXPECT_EQ(aktualizacie::hotova_citaj(R"({"z":"a","na":"b","cas":1,"ine":2})"),
            (aktualizacie::Hotova{"a", "b", "", 1}));
  // Refused: no cas, a numeric na, a fractional cas (1.5), a null poznamky, and text after the
  // object.
  for (const char* zly : {R"({"z":"a","na":"b"})", R"({"z":"a","na":1,"cas":1})", R"({"z":"a","na":"b","cas":1.5})",
                          R"({"z":"a","na":"b","cas":1,"poznamky":null})", R"({"z":"a","na":"b","cas":1} x)"}) {
    EXPECT_EQ(aktualizacie::hotova_citaj(zly), std::nullopt) << zly;
  }
}

TEST(Manifest, VerzieAPolozkaPlatformy) {
  struct Pripad {
    const char* a;
    const char* b;
    bool novsia;
  };
  // Components compare as numbers (0.10.0 beats 0.9.9), a pre-release ranks below its release,
  // numeric pre-release parts compare as numbers (rc.10 beats rc.9), build metadata adds nothing
  // (0.8.4+b1 is not newer), and an invalid version such as 1.0 or 01.0.0 is never newer.
  for (const auto& p : std::vector<Pripad>{{"0.8.5", "0.8.4", true},
                                           {"0.10.0", "0.9.9", true},
                                           {"0.8.4", "0.8.4", false},
                                           {"0.8.3", "0.8.4", false},
                                           {"0.8.5-rc.1", "0.8.4", true},
                                           {"0.8.4-rc.1", "0.8.4", false},
                                           {"0.8.4-rc.10", "0.8.4-rc.9", true},
                                           {"0.8.4+b1", "0.8.4", false},
                                           {"1.0", "0.8.4", false},
                                           {"01.0.0", "0.8.4", false}}) {
    EXPECT_EQ(aktualizacie::verzia_novsia(p.a, p.b), p.novsia) << p.a << " > " << p.b;
  }
  // Only the linux-x86_64 entry is taken, so the darwin values m and s must not appear; absent
  // notes read as empty.
  const auto r = aktualizacie::manifest_citaj(
      R"({"version":"0.8.5","platforms":{"darwin-aarch64":{"url":"m","signature":"s"},"linux-x86_64":{"url":"u","signature":"p"}}})",
      "0.8.4");
  ASSERT_TRUE(r.vydanie);
  EXPECT_EQ(r.vydanie->url, "u");
  EXPECT_EQ(r.vydanie->podpis, "p");
  EXPECT_EQ(r.vydanie->poznamky, "");
  // A manifest with no entry for this platform is an error, not a silent "no update".
  EXPECT_EQ(aktualizacie::manifest_citaj(R"({"version":"0.8.5","platforms":{"darwin-aarch64":{"url":"m","signature":"s"}}})",
                                         "0.8.4")
                .chyba,
            "manifest neobsahuje balík pre linux-x86_64");
  EXPECT_EQ(aktualizacie::manifest_citaj(R"({"version":"x"})", "0.8.4").chyba, "manifest obsahuje neplatnú verziu x");
  // The same version as the running one gives neither a release nor an error: the program is up to
  // date.
  const auto ziadna = aktualizacie::manifest_citaj(R"({"version":"0.8.4"})", "0.8.4");
  EXPECT_FALSE(ziadna.vydanie);
  EXPECT_FALSE(ziadna.chyba);
  // The manifest lives under the base address, then the channel, then latest.json.
  EXPECT_EQ(aktualizacie::manifest_adresa("https://a/aktualizacie/klient", "test"),
            "https://a/aktualizacie/klient/test/latest.json");
}

// A version is a semantic version in full or the manifest is refused: the
// version is not covered by the signature and reaches the journal.
TEST(Manifest, VerziaJeCelaSemantickaVerzia) {
  struct Pripad {
    const char* verzia;
    bool platna;
  };
  // Leading zeros are refused in core numbers and numeric pre-release parts but accepted in build
  // metadata (1.0.0+001); identifiers may hold hyphens and mix digits with letters; empty
  // identifiers, a second plus, underscores, non-ASCII letters, control characters and surrounding
  // whitespace are all refused.
  const std::vector<Pripad> pripady = {
      {"0.8.5", true},
      {"10.20.30", true},
      {"1.0.0-x", true},
      {"1.0.0-0a", true},
      {"1.0.0-x-y.1", true},
      {"1.0.0--", true},
      {"1.0.0+001", true},
      {"1.0.0-rc.1+build.5", true},
      {"1.0.0-x\nfalošný riadok", false},
      {"1.0.0\n", false},
      {"1.0.0\r", false},
      {" 1.0.0", false},
      {"1.0.0 ", false},
      {"v1.0.0", false},
      {"", false},
      {"1.0", false},
      {"1.0.0.0", false},
      {"01.0.0", false},
      {"1.00.0", false},
      {"1.0.01", false},
      {"-1.0.0", false},
      {"1.0.0-", false},
      {"1.0.0+", false},
      {"1.0.0-01", false},
      {"1.0.0-rc.01", false},
      {"1.0.0-a..b", false},
      {"1.0.0+b..1", false},
      {"1.0.0+a+b", false},
      {"1.0.0-a_b", false},
      {"1.0.0-ü", false},
      {"1.0.0+ü", false},
      {"1.0.0-x\u007f", false},
      {"1.0.0-x\u200e", false},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.verzia);
    // Built with nlohmann::json and dumped, so a newline or invisible character in the version
    // reaches the parser as an escaped JSON string rather than breaking the document.
    const nlohmann::json manifest = {{"version", p.verzia},
                                     {"platforms", {{"linux-x86_64", {{"url", "u"}, {"signature", "p"}}}}}};
    const auto r = aktualizacie::manifest_citaj(manifest.dump(), "0.8.4");
    EXPECT_EQ(r.vydanie.has_value(), p.platna);
    EXPECT_EQ(r.chyba.has_value(), !p.platna);
    // The value_or prefix lets this check pass when there is no error, so it only pins the wording
    // of an error that exists.
    EXPECT_TRUE(r.chyba.value_or("manifest obsahuje neplatnú verziu ").starts_with("manifest obsahuje neplatnú verziu "))
        << r.chyba.value_or("");
  }
}

class Stav : public test::AktualizatorTest {};

// A stored channel wins over DORVENTIS_KANAL whenever both are set; the variable counts only when
// nothing is stored, and with neither the channel is stabilny.
TEST_F(Stav, KanalASkuska) {
  struct Pripad {
    const char* premenna;  // nullptr: unset
    const char* ulozeny;
    const char* kanal;
  };
  for (const auto& p : std::vector<Pripad>{{nullptr, nullptr, "stabilny"},
                                           {"test", nullptr, "test"},
                                           {"stabilny", "test", "test"},
                                           {"TEST", "stabilny", "stabilny"},
                                           {nullptr, "test", "test"}}) {
    SCOPED_TRACE(std::string(p.premenna ? p.premenna : "-") + "/" + (p.ulozeny ? p.ulozeny : "-"));
    if (p.premenna) {
      ::setenv("DORVENTIS_KANAL", p.premenna, 1);
    } else {
      ::unsetenv("DORVENTIS_KANAL");
    }
    // A fresh Ulozene in each case, so a case without a stored channel saves kanal as unset
    // instead of keeping the previous case's.
    Ulozene u;
    if (p.ulozeny) u.kanal = p.ulozeny;
    aktualizacie::ulozene_uloz(*app, u);
    EXPECT_EQ(aktualizacie::kanal_zisti(*app), p.kanal);
  }
  // The preferences file is written readable by its owner only.
  EXPECT_EQ(test::mod(data / "aktualizacie.json"), 0600u);
  // The self-test mode is on only for exactly "1"; "true", "01" and an empty value all leave it
  // off.
  for (const auto& [hodnota, zapnuta] : std::vector<std::pair<const char*, bool>>{
           {"1", true}, {"true", false}, {"01", false}, {"", false}}) {
    ::setenv("DORVENTIS_SKUSKA_AKTUALIZACIA", hodnota, 1);
    EXPECT_EQ(aktualizacie::skuska_je(), zapnuta) << hodnota;
  }
  ::unsetenv("DORVENTIS_SKUSKA_AKTUALIZACIA");
}

TEST_F(Stav, OdlozenieAZatvorenie) {
  struct Pripad {
    bool dolezita;
    bool zajtra;
    std::int64_t perioda;
    std::string faza_pred;
    std::string faza_po;
  };
  // Postponing an ordinary release lasts 21,600 s (6 h), an important one 3,600 s (1 h), and
  // "tomorrow" 86,400 s even for an important one; a failed phase returns to the offer, other
  // phases stay.
  for (const auto& p : std::vector<Pripad>{{false, false, 21'600, "ponuka", "ponuka"},
                                           {true, false, 3'600, "chyba", "ponuka"},
                                           {true, true, 86'400, "aktualne", "aktualne"}}) {
    SCOPED_TRACE(p.perioda);
    aktualizacie::aktualizacia_stav_zmen(*app, [&](aktualizacie::AktualizaciaStav& s) {
      s.faza = p.faza_pred;
      s.verzia = "0.8.5";
      s.dolezita = p.dolezita;
      s.ukaz = true;
    });
    const auto pred = jadro::cas_zisti();
    EXPECT_EQ(aktualizacie::aktualizacia_odloz(*app, p.zajtra).hodnota, nullptr);
    const auto u = aktualizacie::ulozene_nacitaj(*app);
    EXPECT_EQ(u.odlozena_verzia, "0.8.5");
    // The upper bound leaves 60 s of slack for time passing between pred and the postponement.
    EXPECT_GE(u.odlozene_do, pred + p.perioda);
    EXPECT_LE(u.odlozene_do, pred + p.perioda + 60);
    EXPECT_EQ(stav().faza, p.faza_po);
    EXPECT_FALSE(stav().ukaz);
  }
  // Only the third case postponed "tomorrow", so this line comes from it.
  EXPECT_TRUE(v_denniku(" aktualizácie: 0.8.5 odložená (zajtra)\n"));

  // Closing turns the up-to-date and error phases into nothing while an offer or a download in
  // progress keeps its phase; in every case the view is hidden and the installed-version report is
  // cleared.
  for (const auto& [pred, po] : std::vector<std::pair<std::string, std::string>>{
           {"ponuka", "ponuka"}, {"aktualne", "nic"}, {"chyba", "nic"}, {"stahujem", "stahujem"}}) {
    aktualizacie::aktualizacia_stav_zmen(*app, [&](aktualizacie::AktualizaciaStav& s) {
      s.faza = pred;
      s.ukaz = true;
      s.aktualizovane_na = "0.8.4";
      s.aktualizovane_poznamky = "x";
    });
    EXPECT_EQ(aktualizacie::aktualizacia_zavri(*app).hodnota, nullptr);
    EXPECT_EQ(stav().faza, po);
    EXPECT_FALSE(stav().ukaz);
    EXPECT_EQ(stav().aktualizovane_na, "");
    EXPECT_EQ(stav().aktualizovane_poznamky, "");
  }
}

TEST_F(Stav, HlasenieInstalacieZaStartu) {
  struct Pripad {
    std::string zaznam;
    bool ostane;           // the record stays on disk
    std::string faza;
    std::string aktualizovane_na;
    std::string riadok;
  };
  // The fixture's install folder carries version 0.8.4, so the first record matches the running
  // program, the second names a version that is not running, and the third has no cas and is
  // unreadable.
  const std::vector<Pripad> pripady = {
      {R"({"z":"0.8.3","na":"0.8.4","poznamky":"- a","cas":1})", false, "nic", "0.8.4",
       " aktualizácie: aktualizované z 0.8.3 na 0.8.4\n"},
      {R"({"z":"0.8.4","na":"0.8.5","cas":1})", false, "chyba", "",
       " aktualizácie: inštalácia 0.8.4 → 0.8.5 sa nedokončila (beží 0.8.4)\n"},
      {R"({"z":"0.8.4","na":"0.8.5"})", true, "nic", "", ""},
  };
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.zaznam);
    // Each case builds a new application so the state and notifications of the previous case do
    // not carry over.
    zostav({}, 40.0);
    auto a = aktualizacie::aktualizator_zostav();
    a.program = instal / "dorventis";
    aktualizacie::aktualizator_nastav(*app, a);
    // The kept old folder is made beforehand so the check below can see whether it was removed.
    fs::create_directories(aktualizacie::zaloha_cesta(instal));
    test::zapis(data / "aktualizacia-hotova.json", p.zaznam);
    std::string chyba;
    platforma::OknoParametre o;
    o.label = "main";
    // A hidden main window: the report must still go out as a notification and must not raise the
    // update view.
    o.viditelne = false;
    shell->okno_vytvor(o, chyba);
    auto v = aktualizacie::spatne_volania_zostav();
    v.zaklad_url = server.adresa() + "/aktualizacie/klient";
    aktualizacie::aktualizacia_hotova_over(*app, v);
    // A readable record is consumed whether the installation finished or not; an unreadable one is
    // left on disk.
    EXPECT_EQ(fs::exists(data / "aktualizacia-hotova.json"), p.ostane);
    const bool hotovo = !p.aktualizovane_na.empty();
    // The kept old folder goes once the new program has reported itself.
    EXPECT_EQ(fs::exists(aktualizacie::zaloha_cesta(instal)), !hotovo);
    EXPECT_EQ(stav().aktualizovane_poznamky, hotovo ? "- a" : "");
    // The desktop notification is sent only when the installation is confirmed.
    EXPECT_EQ(oznamenia(), hotovo ? std::vector<std::string>{"oznamenie:Dorventis — Aktualizované na 0.8.4:Appka sa "
                                                             "aktualizovala a beží ďalej."}
                                  : std::vector<std::string>{});
    EXPECT_EQ(stav().faza, p.faza);
    EXPECT_FALSE(stav().ukaz);
    EXPECT_EQ(stav().aktualizovane_na, p.aktualizovane_na);
    if (!p.riadok.empty()) {
      EXPECT_TRUE(v_denniku(p.riadok));
    }
  }
}

}  // namespace
