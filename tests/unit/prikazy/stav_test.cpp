// Every status answer keeps its record's key order.
#include <gtest/gtest.h>

#include "aktualizacie/aktualizacie.hpp"
#include "aplikacia/stav.hpp"
#include "plocha/pruh.hpp"
#include "podpora/podpora.hpp"
#include "pomocka_prikazy.hpp"

namespace {

using test::uspech;

class StavTest : public test::PrikazyTest {};

// Every field gets a distinct value, so both the values and the key order of the dump are checked.
// pin_chyby is set only to show that it stays out of the answer. Each backup becomes an object
// with nazov, vytvorene and pocet.
TEST(StavZariadenia, PoradieKlucov) {
  aplikacia::StavZariadenia s;
  s.sparovane = true;
  s.nazov = "Recepcia";
  s.id = -3;
  s.url = "https://kiosk.x";
  s.api = "https://api.x";
  s.kiosk = true;
  s.znacka = "dorsavita";
  s.verzia = "0.8.4";
  s.ip = "10.1.2.3";
  s.beh.online = true;
  s.beh.posledny_poll = 1;
  s.beh.posledna_chyba = "c";
  s.beh.posledny_prikaz = "p";
  s.beh.posledny_vysledok = "v";
  s.beh.posledna_telemetria = 2;
  s.beh.odchylka_s = -4;
  s.beh.odomknute_do = 5;
  s.beh.pin_chyby = 9;  // internal: not reported
  s.beh.aktualna_stranka = "https://x";
  s.zalohy = {{"ranná", "2026-12-14 08:00", 3}, {"automatická 1", "2026-12-13 23:59", 0}};
  s.ma_vlastny_pin = true;
  s.ukazka = false;
  EXPECT_EQ(aplikacia::stav_zariadenia_json(s).dump(),
            R"({"sparovane":true,"nazov":"Recepcia","id":-3,"url":"https://kiosk.x","api":"https://api.x",)"
            R"("kiosk":true,"znacka":"dorsavita","verzia":"0.8.4","ip":"10.1.2.3","beh":{"online":true,)"
            R"("posledny_poll":1,"posledna_chyba":"c","posledny_prikaz":"p","posledny_vysledok":"v",)"
            R"("posledna_telemetria":2,"odchylka_s":-4,"odomknute_do":5},"zalohy":[{"nazov":"ranná",)"
            R"("vytvorene":"2026-12-14 08:00","pocet":3},{"nazov":"automatická 1","vytvorene":"2026-12-13 23:59",)"
            R"("pocet":0}],"ma_vlastny_pin":true,"ukazka":false})");
}

// The stav command reads the running app. api_url comes back without surrounding spaces or
// trailing slashes, the name and the ukazka flag come from the settings, and posledna_chyba comes
// from the shared runtime state changed just before.
TEST_F(StavTest, StavZoZdielanehoStavu) {
  jadro::Nastavenia n;
  n.api_url = "  https://api.x/// ";
  n.nazov = "Vstup";
  n.ukazka = true;
  spusti(n);
  // beh_zmen edits the shared runtime state through a callback, and the next stav answer must
  // reflect the edit.
  app->jadro().beh_zmen([](jadro::Beh& b) { b.posledna_chyba = "timeout"; });
  auto o = zavolaj("stav").hodnota;
  // The address depends on the machine, so only its type is checked before it is blanked for the
  // exact comparison.
  ASSERT_TRUE(o.at("ip").is_string());
  o["ip"] = "";  // the machine's own address
  EXPECT_EQ(o.dump(),
            R"({"sparovane":false,"nazov":"Vstup","id":0,"url":"","api":"https://api.x","kiosk":false,)"
            R"("znacka":"","verzia":"0.8.4","ip":"","beh":{"online":false,"posledny_poll":0,)"
            R"("posledna_chyba":"timeout","posledny_prikaz":"","posledny_vysledok":"","posledna_telemetria":0,)"
            R"("odchylka_s":0,"odomknute_do":0},"zalohy":[],"ma_vlastny_pin":false,"ukazka":true})");
}

// Each neighbouring service's status answer is checked as exact text with its keys in order:
// support off with empty fields, the stored permanent grant with a missing workspace_id shown as
// null, no desktop session, and no update in progress.
TEST_F(StavTest, StavySusednychSluzieb) {
  jadro::Nastavenia n;
  // A permanent support grant stored in the settings, which podpora_trvale_stav must list field
  // for field.
  n.podpora_trvale.push_back({.id = 7,
                              .instancia = "i",
                              .rozsah = "technik",
                              .user_id = 11,
                              .workspace_id = std::nullopt,
                              .technik = "Ján",
                              .firma = "F",
                              .udelene = "2026-12-01T10:00:00Z",
                              .overenie = "macos-heslo"});
  spusti(n);
  // Compared as a parsed JSON value rather than as text.
  EXPECT_TRUE(uspech(zavolaj("podpora_stav"), nlohmann::ordered_json::parse(
      R"({"zapnute":false,"id":"","kod":"","kod_plati":0,"faza":"vypnute","chyba":"","technik":"","signal":false})")));
  EXPECT_EQ(zavolaj("podpora_trvale_stav").hodnota.dump(),
            R"({"trvale":[{"id":7,"instancia":"i","rozsah":"technik","user_id":11,"workspace_id":null,)"
            R"("technik":"Ján","firma":"F","udelene":"2026-12-01T10:00:00Z","overenie":"macos-heslo"}],)"
            R"("autostart":false,"relacia":null,"os":"linux"})");
  EXPECT_EQ(zavolaj("plocha_stav").hodnota.dump(),
            R"({"faza":"nic","druh":"","bez_obsluhy":false,"trvaly":false,"technik":"","ziadost_do":0,)"
            R"("udalost":"","udalost_at":0,"maly":false})");
  ::unsetenv("DORVENTIS_KANAL");
  // With the channel variable unset, the reported channel is stabilny.
  EXPECT_EQ(zavolaj("aktualizacia_stav").hodnota.dump(),
            R"({"faza":"nic","ukaz":false,"aktualna":"0.8.4","verzia":"","poznamky":"","datum":"",)"
            R"("dolezita":false,"percent":0,"chyba":"","kanal":"stabilny","aktualizovane_na":"",)"
            R"("aktualizovane_poznamky":"","relacia":false})");
}

}  // namespace
