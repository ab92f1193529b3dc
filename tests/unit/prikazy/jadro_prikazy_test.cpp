/*
 * Tests of the core commands, each run through the PrikazyTest fixture: `spusti` starts the app
 * with given settings, `zavolaj` calls one command, and `uspech`/`odmietnute` check the answer.
 * Beyond the answer, most tests also check the saved settings read back with `nastavenia_nacitaj`,
 * the exact list of shell events, and the journal text. That way a refused command is shown to
 * have no side effect. A successful one is shown to persist, notify and log exactly once.
 */
#include <algorithm>
// The core commands: their answers, refusals, events and journal lines.
#include <gtest/gtest.h>

#include "jadro/dennik.hpp"
#include "jadro/pin.hpp"
#include "konfig.hpp"
#include "pomocka_prikazy.hpp"

namespace {

using test::odmietnute;
using test::uspech;

class JadroPrikazy : public test::PrikazyTest {
 protected:
  // Paired, kiosk-on settings with one permanent grant, used to see what `odpoj` keeps and that a
  // refused call leaves everything equal.
  static jadro::Nastavenia sparovane() {
    jadro::Nastavenia n;
    n.api_url = "https://api.x/";
    n.token = "tok";
    n.url = "https://kiosk.x";
    n.domeny = {"kiosk.x"};
    n.kiosk = true;
    n.znacka = "dorsavita";
    n.nazov = "Recepcia";
    n.id = 12;
    n.ukazka = true;
    n.podpora_id = "123456789";
    n.podpora_tajomstvo = "t";
    n.podpora_trvale.push_back(test::pristup(3, "i", "firma"));
    return n;
  }
  // The default PIN the app accepts until `nastav_pin` changes it.
  std::string pin = konfig::pin_predvoleny;
};

TEST_F(JadroPrikazy, OdpojChcePinAZrusiParovanie) {
  spusti(sparovane());
  // A wrong PIN leaves the pairing and sends no event.
  EXPECT_TRUE(odmietnute(zavolaj("odpoj", {{"pin", "0000"}}), "PIN nesedí"));
  EXPECT_TRUE(app->jadro().nastavenia_ziskaj().sparovane());
  EXPECT_EQ(shell->udalosti(), std::vector<std::string>{});

  // The PIN is accepted with surrounding space and tab, so input is trimmed. Unpairing turns the
  // kiosk off but keeps `api_url` and the permanent grant.
  EXPECT_TRUE(uspech(zavolaj("odpoj", {{"pin", " " + pin + "\t"}}), "Odpojené"));
  const auto n = jadro::nastavenia_nacitaj();
  EXPECT_FALSE(n.sparovane());
  EXPECT_FALSE(n.kiosk);
  EXPECT_EQ(n.api_url, "https://api.x/");
  EXPECT_EQ(n.podpora_trvale.size(), 1u);
  EXPECT_EQ(shell->udalosti(), std::vector<std::string>{"stav"});
  EXPECT_NE(dennik().find("ručne: odpojiť\n"), std::string::npos);
}

TEST_F(JadroPrikazy, Obnov) {
  EXPECT_TRUE(uspech(zavolaj("obnov"), nullptr));
  EXPECT_NE(dennik().find("ručne: obnoviť\n"), std::string::npos);
}

// With the kiosk off, `ukonci` exits whatever PIN text is sent, even an empty one. With it on,
// only the right PIN exits, whether paired or not.
TEST_F(JadroPrikazy, UkonciPytaPinLenSoZapnutymKioskom) {
  struct Pripad {
    bool kiosk;
    bool token;
    std::string pin;
    bool konci;
  };
  for (const auto& p : std::vector<Pripad>{{false, true, "nie je pin", true},
                                           {false, false, "", true},
                                           {true, false, "0000", false},  // unpaired: the setting alone decides
                                           {true, true, "0000", false},
                                           {true, true, konfig::pin_predvoleny, true}}) {
    // Counts exit requests with status 0 in the shell's record; the shell outlives each app, so
    // the count is taken before each case.
    const auto ukoncenia = [&] {
      const auto z = shell->zaznam();
      return std::count(z.begin(), z.end(), std::string("ukoncenie:0"));
    };
    const auto pred = ukoncenia();
    jadro::Nastavenia n;
    n.kiosk = p.kiosk;
    if (p.token) n.token = "tok";
    spusti(n);
    const auto o = zavolaj("ukonci", {{"pin", p.pin}});
    if (p.konci) {
      EXPECT_TRUE(uspech(o, nullptr)) << p.pin;
      EXPECT_EQ(ukoncenia(), pred + 1) << "the exit request carries status 0";
    } else {
      EXPECT_TRUE(odmietnute(o, "PIN nesedí"));
      EXPECT_EQ(ukoncenia(), pred);
    }
    // Dropping the app lets the next case start a fresh one with its own settings.
    app.reset();
  }
}

// On a paired device `ukazka` only answers with a sentence and emits no event. `stav` then reports
// demo mode off although the stored flag is true.
TEST_F(JadroPrikazy, UkazkaLenNaNesparovanom) {
  spusti(sparovane());
  EXPECT_TRUE(uspech(zavolaj("ukazka"), "Zariadenie je spárované — ukážka nie je potrebná"));
  EXPECT_EQ(shell->udalosti(), std::vector<std::string>{});
  EXPECT_FALSE(zavolaj("stav").hodnota.at("ukazka").get<bool>());  // stored true, but paired
  app.reset();

  spusti();
  EXPECT_TRUE(uspech(zavolaj("ukazka"), "Ukážka"));
  EXPECT_TRUE(jadro::nastavenia_nacitaj().ukazka);
  EXPECT_TRUE(zavolaj("stav").hodnota.at("ukazka").get<bool>());
  EXPECT_EQ(shell->udalosti(), std::vector<std::string>{"stav"});
  EXPECT_NE(dennik().find("ukážkový režim zapnutý\n"), std::string::npos);
}

TEST_F(JadroPrikazy, NastavPin) {
  hodiny_nastav(1e-9);
  struct Pripad {
    std::string stary, novy, odpoved;
    bool ok;
  };
  // The old PIN is checked first: a wrong one is refused and counted even when the new one is
  // invalid too. Then new PINs of 3 and 9 digits, a letter, non-ASCII digits and an empty one are
  // refused. Last, spaces, a no-break space and a newline are trimmed to 4321.
  const std::vector<Pripad> pripady = {
      {"0000", "12a4", "Starý PIN nesedí", false},  // counted although the new one is invalid as well
      {pin, "123", "PIN má 4 až 8 číslic", false},
      {pin, "123456789", "PIN má 4 až 8 číslic", false},
      {pin, "12a4", "PIN má 4 až 8 číslic", false},
      {pin, "12\u0663\u0664", "PIN má 4 až 8 číslic", false},  // Arabic-Indic digits are not ASCII
      {pin, "", "PIN má 4 až 8 číslic", false},
      {pin, "\u00a0 4321 \n", "PIN zmenený", true},
  };
  spusti();
  for (const auto& p : pripady) {
    const auto o = zavolaj("nastav_pin", {{"stary", p.stary}, {"novy", p.novy}});
    if (p.ok) {
      EXPECT_TRUE(uspech(o, p.odpoved));
    } else {
      EXPECT_TRUE(odmietnute(o, p.odpoved)) << p.novy;
    }
    if (&p == &pripady.front()) {
      EXPECT_EQ(app->jadro().beh_klonuj().pin_chyby, 1u);
    }
  }
  EXPECT_TRUE(uspech(zavolaj("over_pin", {{"pin", "4321"}}), true));
  EXPECT_TRUE(uspech(zavolaj("over_pin", {{"pin", pin}}), false));
  EXPECT_TRUE(zavolaj("stav").hodnota.at("ma_vlastny_pin").get<bool>());
  // Two "zlý PIN" lines: the wrong old PIN of the first case and the `over_pin` with the replaced
  // default PIN.
  EXPECT_EQ(test::pocet_vyskytov(dennik(), "zlý PIN"), 2u);

  // The lock-out sentence passes through unchanged.
  for (int i = 0; i < 5; ++i) zavolaj("over_pin", {{"pin", "0000"}});
  // After further wrong attempts, `nastav_pin` is refused with the lock-out sentence even though
  // 4321 is correct.
  EXPECT_TRUE(odmietnute(zavolaj("nastav_pin", {{"stary", "4321"}, {"novy", "5555"}}),
                         "Priveľa zlých pokusov — skús znova o 30 s"));
}

TEST_F(JadroPrikazy, PriecinokDat) {
  EXPECT_TRUE(uspech(zavolaj("priecinok_dat"), data.string()));
  ::setenv("TELLAVORA_DATA_DIR", (koren / "d\xff").c_str(), 1);
  // A 0xFF byte in the path is not valid UTF-8 and comes back as U+FFFD.
  EXPECT_TRUE(uspech(zavolaj("priecinok_dat"), (koren / "d\uFFFD").string()));
}

// An empty log gives an empty answer. Lines are joined with "\n" and no trailing newline.
TEST_F(JadroPrikazy, DennikPosledne) {
  EXPECT_TRUE(uspech(zavolaj("dennik_posledne"), ""));

  std::string desat, ocakavane;
  for (int i = 1; i <= 10; ++i) {
    desat += "riadok " + std::to_string(i) + "\n";
    ocakavane += (i > 1 ? "\n" : "") + std::string("riadok ") + std::to_string(i);
  }
  test::zapis(data / "dennik.log", desat);
  EXPECT_TRUE(uspech(zavolaj("dennik_posledne"), ocakavane));

  std::string vela;
  ocakavane.clear();
  for (int i = 1; i <= 75; ++i) {
    vela += "r" + std::to_string(i) + "\r\n";
    // Of 75 CRLF lines only the last 60 (16 to 75) come back, with the CR removed.
    if (i > 15) ocakavane += (i > 16 ? "\n" : "") + std::string("r") + std::to_string(i);
  }
  test::zapis(data / "dennik.log", vela);
  EXPECT_TRUE(uspech(zavolaj("dennik_posledne"), ocakavane));
}

TEST_F(JadroPrikazy, SimOdomkniAOknoViditelne) {
  spusti({}, false);
  EXPECT_TRUE(uspech(zavolaj("sim_odomkni"), false));
  // With no `main` window the window counts as visible.
  EXPECT_TRUE(uspech(zavolaj("okno_viditelne"), true));  // no window `main`
  shell->okna["main"] = std::make_unique<test::ZaznamoveOkno>();
  EXPECT_TRUE(uspech(zavolaj("okno_viditelne"), true));
  shell->okna["main"]->skry();
  EXPECT_TRUE(uspech(zavolaj("okno_viditelne"), false));
}

TEST_F(JadroPrikazy, ZalohaZmazOznamiStavAjPoOdmietnuti) {
  // The name is trimmed before lookup ("  ranná " becomes "ranná"), and a `stav` event is sent
  // even when the backup does not exist.
  EXPECT_TRUE(odmietnute(zavolaj("zaloha_zmaz", {{"nazov", "  ranná "}}), "záloha „ranná“ neexistuje"));
  EXPECT_EQ(shell->udalosti(), std::vector<std::string>{"stav"});
}

// A wrong PIN refuses the wipe: settings, the backup file and the journal are untouched.
TEST_F(JadroPrikazy, VymazVsetkoSoZlymPinomNicNezmaze) {
  spusti(sparovane());
  test::zapis(data / "zalohy.json", "[]");
  EXPECT_TRUE(odmietnute(zavolaj("vymaz_vsetko", {{"pin", "0000"}}), "PIN nesedí"));
  EXPECT_EQ(app->jadro().nastavenia_ziskaj(), sparovane());
  EXPECT_TRUE(test::fs::exists(data / "zalohy.json"));
  EXPECT_EQ(dennik().find("ručne: vymazať"), std::string::npos);
}

// A custom PIN is set first, so the wipe is shown to take effect and to restore the default PIN.
TEST_F(JadroPrikazy, VymazVsetkoVratiAppkuDoStavuPoInstalacii) {
  auto n = sparovane();
  spusti(n);
  ASSERT_TRUE(uspech(zavolaj("nastav_pin", {{"stary", pin}, {"novy", "9876"}}), "PIN zmenený"));
  test::zapis(data / "zalohy.json", "[]");
  test::zapis(data / "pruh.json", "{}");
  const auto autostart = koren / "home/.config/autostart" / (std::string(konfig::identifikator) + ".desktop");
  test::zapis(autostart, "[Desktop Entry]\n");

  EXPECT_TRUE(uspech(zavolaj("vymaz_vsetko", {{"pin", "9876"}}), "Všetko vymazané — appka je ako po inštalácii"));
  // Settings are reset both in memory and on disk. The backup list is deleted, while `pruh.json`
  // and the autostart entry stay.
  EXPECT_EQ(app->jadro().nastavenia_ziskaj(), jadro::Nastavenia{});
  EXPECT_EQ(jadro::nastavenia_nacitaj(), jadro::Nastavenia{});
  EXPECT_FALSE(test::fs::exists(data / "zalohy.json"));
  EXPECT_TRUE(test::fs::exists(data / "pruh.json"));
  EXPECT_TRUE(test::fs::exists(autostart));  // the login item stays
  EXPECT_NE(dennik().find("ručne: vymazať všetky dáta\n"), std::string::npos);
  EXPECT_EQ(shell->udalosti(), std::vector<std::string>{"stav"});

  const auto s = zavolaj("stav").hodnota;
  EXPECT_FALSE(s.at("sparovane").get<bool>());
  EXPECT_FALSE(s.at("ma_vlastny_pin").get<bool>());
  EXPECT_EQ(s.at("zalohy"), nlohmann::ordered_json::array());
  // The default PIN works again and the custom one is refused.
  EXPECT_TRUE(uspech(zavolaj("over_pin", {{"pin", pin}}), true));
  EXPECT_TRUE(uspech(zavolaj("over_pin", {{"pin", "9876"}}), false));
}

}  // namespace
