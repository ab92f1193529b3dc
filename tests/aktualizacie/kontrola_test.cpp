// The check, the offer and the download against the loopback update
// service: a newer version is offered with one notification per version,
// deferred and offered again; it is downloaded, verified and installed; a
// refused download leaves the installed program as it was; nothing happens
// while a session holds the slot.
#include <gtest/gtest.h>

#include "pomocka_aktualizator.hpp"

namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

// Uses AktualizatorTest unchanged; each test drives it only through its helpers and members.
class Kontrola : public test::AktualizatorTest {};

TEST_F(Kontrola, PonukaRazOznamenaOdlozenaAZnovaPoTermine) {
  zverejni_dobru("0.8.5");
  hlavne_skry();
  // The first check offers 0.8.5 with the manifest's notes, date and channel, sends the
  // aktualizacia event, and fetches the manifest once with the installed 0.8.4 in the user agent.
  skontroluj(false);
  auto s = stav();
  EXPECT_EQ(s.faza, "ponuka");
  EXPECT_TRUE(s.ukaz);
  EXPECT_EQ(s.verzia, "0.8.5");
  EXPECT_EQ(s.poznamky, "- Opravy\n- Rýchlejší štart");
  EXPECT_EQ(s.datum, "2026-12-01T10:00:00Z");
  EXPECT_EQ(s.kanal, "stabilny");
  EXPECT_FALSE(s.dolezita);
  const auto udalosti = shell->udalosti();
  EXPECT_NE(std::count(udalosti.begin(), udalosti.end(), "aktualizacia"), 0);
  EXPECT_TRUE(v_denniku(" aktualizácie: nová verzia 0.8.5 (kanál stabilny)\n"));
  const auto z = server.ziadosti("/aktualizacie/klient/latest.json");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].hlavicky.at("user-agent"), "Dorventis-aktualizacie/0.8.4");

  // One notification per version, while the main window is hidden.
  skontroluj(false);
  EXPECT_EQ(oznamenia(), (std::vector<std::string>{
                             "oznamenie:Dorventis — Nová verzia 0.8.5:Otvorte appku a vyberte Aktualizovať teraz alebo "
                             "Neskôr."}));
  // upozornene_na stores the version already announced, which is what the second check finds and
  // why no second notification is sent.
  EXPECT_EQ(aktualizacie::ulozene_nacitaj(*app).upozornene_na, "0.8.5");

  // Deferred: the periodic checks and passes keep it hidden until the deadline.
  const auto teraz_s = jadro::cas_zisti();
  // Deferring answers null and stores the version with a deadline 21,600 s (6 hours) ahead; the 60
  // s slack allows for the time the call takes.
  EXPECT_EQ(aktualizacie::aktualizacia_odloz(*app, false).hodnota, nullptr);
  const auto u = aktualizacie::ulozene_nacitaj(*app);
  EXPECT_EQ(u.odlozena_verzia, "0.8.5");
  EXPECT_GE(u.odlozene_do, teraz_s + 21'600);
  EXPECT_LE(u.odlozene_do, teraz_s + 21'600 + 60);
  EXPECT_TRUE(v_denniku(" aktualizácie: 0.8.5 odložená (neskôr)\n"));
  skontroluj(false);
  po_relacii();
  EXPECT_EQ(stav().faza, "ponuka");
  EXPECT_FALSE(stav().ukaz);

  // Moving the clock 21,601 s ahead passes the deadline by one second, so the next pass shows the
  // offer again without a new notification.
  hodiny->posun(21'601);
  po_relacii();
  EXPECT_TRUE(stav().ukaz);
  EXPECT_EQ(oznamenia().size(), 1u);  // announced before
}

// DORVENTIS_KANAL picks the channel's path. With "test", the manifest comes from
// …/test/latest.json, which answers 404 while only the stable channel has a release. Then the same
// 0.8.4 as installed reports current, and 0.9.0-rc.1 marked important is offered.
TEST_F(Kontrola, KanalANovsiaVerziaRozhodnuAdresuAVysledok) {
  ::setenv("DORVENTIS_KANAL", "test", 1);
  zverejni_dobru("0.8.5");  // on the stable channel only
  skontroluj(true);
  EXPECT_EQ(server.pocet("/aktualizacie/klient/test/latest.json"), 1u);
  EXPECT_EQ(stav().faza, "chyba");
  EXPECT_EQ(stav().chyba, "Nepodarilo sa skontrolovať aktualizácie (server aktualizácií odpovedal HTTP 404).");

  const auto a = test::balik_dobry("0.8.4");
  zverejni("0.8.4", a, test::podpis_b64(a), false, "test");
  skontroluj(true);
  EXPECT_EQ(stav().faza, "aktualne");
  EXPECT_EQ(stav().kanal, "test");
  EXPECT_TRUE(v_denniku(" aktualizácie: aktuálna verzia 0.8.4 (kanál test)\n"));

  const auto b = test::balik_dobry("0.9.0-rc.1");
  zverejni("0.9.0-rc.1", b, test::podpis_b64(b), true, "test");
  skontroluj(true);
  EXPECT_EQ(stav().faza, "ponuka");
  EXPECT_TRUE(stav().dolezita);
  EXPECT_TRUE(stav().ukaz);
  EXPECT_TRUE(oznamenia().empty());  // the main window is visible
}

TEST_F(Kontrola, TerazStiahneOveriANainstalujeDoPriecinka) {
  zverejni_dobru("0.8.5");
  skontroluj(true);
  // teraz ends in the installing phase at 100 %. The new folder is in place, the previous one is
  // kept, aktualizacia-hotova.json records the from and to versions with the notes, and a restart
  // is asked for.
  const auto o = teraz();
  EXPECT_TRUE(o.ok) << o.chyba;
  EXPECT_EQ(stav().faza, "instalujem");
  EXPECT_EQ(stav().percent, 100);
  EXPECT_EQ(test::citaj(instal / "verzia"), "0.8.5\n");
  EXPECT_TRUE(fs::exists(aktualizacie::zaloha_cesta(instal)));
  const auto h = aktualizacie::hotova_citaj(test::citaj(data / "aktualizacia-hotova.json"));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->z, "0.8.4");
  EXPECT_EQ(h->na, "0.8.5");
  EXPECT_EQ(h->poznamky, "- Opravy\n- Rýchlejší štart");
  EXPECT_TRUE(restart_ziadany());
  EXPECT_TRUE(aktualizacie::stahovanie_bezi(*app));  // held until the program ends
  for (const char* r : {" aktualizácie: sťahujem 0.8.5 z http://127.0.0.1:", " aktualizácie: stiahnuté a podpis overený: ",
                        " aktualizácie: inštalujem 0.8.4 → 0.8.5\n", " aktualizácie: nainštalované — reštart\n"}) {
    EXPECT_TRUE(v_denniku(r)) << r;
  }
  const auto z = server.ziadosti("/aktualizacie/klient/balik.tar.gz");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].hlavicky.at("accept"), "application/octet-stream");
}

// Each refusal, whether of the download (bad signature, foreign key, truncation, a stall) or of
// the installation (unsafe paths and links), must leave: the phase chyba with the offer shown, the
// slot released, the install folder's fingerprint unchanged, no completion record, nothing in /tmp
// and no restart.
TEST_F(Kontrola, OdmietnutyBalikNechaProgramNedotknuty) {
  const auto dobry = test::balik_dobry("0.8.5");
  auto s_polozkou = [](test::Polozka p) {
    return test::tar_gz({test::subor("dorventis/dorventis", test::program_ok, 0755),
                         test::subor("dorventis/verzia", "0.8.5"), p});
  };
  const auto hore = s_polozkou(test::subor("dorventis/../../von", "x"));
  const auto absolutna = s_polozkou(test::subor("/tmp/tv-von-akt", "x"));
  const auto odkaz = s_polozkou({test::Polozka::Druh::odkaz, "dorventis/von", "../../.."});
  struct Pripad {
    const char* nazov;
    std::string archiv;
    std::string podpis;
    bool zasekni;
    std::string odpoved;  // the command's refusal ("" = null, the error is in the status)
    std::string chyba;    // the status sentence
  };
  const std::string stiahnut = "Aktualizáciu sa nepodarilo stiahnuť alebo overiť (";
  const std::string instalacia = "Inštalácia zlyhala (";
  // Download refusals answer the command with the reason. Installation refusals answer ok with
  // null and carry the reason only in the status sentence.
  const std::vector<Pripad> pripady = {
      {"zlý podpis", dobry, test::podpis_b64(dobry + "x"), false, "podpis balíka nesedí",
       stiahnut + "podpis balíka nesedí). Skúste to neskôr."},
      {"cudzí kľúč", dobry, test::podpis_b64(dobry, "cudzi"), false, "podpis patrí inému kľúču",
       stiahnut + "podpis patrí inému kľúču). Skúste to neskôr."},
      {"skrátený", dobry.substr(0, dobry.size() - 100), test::podpis_b64(dobry), false, "podpis balíka nesedí",
       stiahnut + "podpis balíka nesedí). Skúste to neskôr."},
      {"zasekne sa", dobry, test::podpis_b64(dobry), true, "sťahovanie sa prerušilo alebo zaseklo",
       stiahnut + "sťahovanie sa prerušilo alebo zaseklo). Skúste to neskôr."},
      {"../", hore, test::podpis_b64(hore), false, "", instalacia + "balík obsahuje nedovolenú cestu: dorventis/../../von"},
      {"absolútna cesta", absolutna, test::podpis_b64(absolutna), false, "",
       instalacia + "balík obsahuje nedovolenú cestu: /tmp/tv-von-akt"},
      {"odkaz von", odkaz, test::podpis_b64(odkaz), false, "",
       instalacia + "balík obsahuje odkaz mimo priečinka: dorventis/von"},
  };
  const auto predtym = test::odtlacok(instal);
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.nazov);
    zverejni("0.8.5", p.archiv, p.podpis);
    // Each case sets the download behaviour again, so the stall of one case does not carry into
    // the next.
    server.aktualizacie().stahovanie_nastav(p.zasekni ? devserver::AktualizacieApi::Stahovanie::zasekni
                                                      : devserver::AktualizacieApi::Stahovanie::cele);
    skontroluj(true);
    ASSERT_EQ(stav().faza, "ponuka");
    const auto o = teraz();
    EXPECT_EQ(o.ok, p.odpoved.empty());
    EXPECT_EQ(o.chyba, p.odpoved);
    EXPECT_EQ(stav().faza, "chyba");
    EXPECT_TRUE(stav().ukaz);
    EXPECT_TRUE(stav().chyba.starts_with(p.chyba)) << stav().chyba;
    EXPECT_FALSE(aktualizacie::stahovanie_bezi(*app));
    EXPECT_EQ(test::odtlacok(instal), predtym);
    EXPECT_FALSE(fs::exists(data / "aktualizacia-hotova.json"));
    EXPECT_FALSE(fs::exists("/tmp/tv-von-akt"));
    EXPECT_FALSE(restart_ziadany());
  }
  // After the last case, the status sentence ends with the hint to download the new version by
  // hand.
  EXPECT_TRUE(stav().chyba.ends_with(". Stiahnite novú verziu z tellavora.sk/stiahnut."));
}

// While a session is active, the offer waits hidden, teraz is refused without a download, and the
// status reports relacia. Once the session ends, the next pass shows the offer with exactly one
// notification.
TEST_F(Kontrola, PocasRelacieSaNicNeponukaNestahujeANeinstaluje) {
  zverejni_dobru("0.8.5");
  hlavne_skry();
  relacia = true;
  skontroluj(false);
  EXPECT_EQ(stav().faza, "ponuka");
  EXPECT_FALSE(stav().ukaz);
  EXPECT_TRUE(stav().relacia);
  EXPECT_TRUE(oznamenia().empty());
  EXPECT_TRUE(v_denniku(" aktualizácie: ponuka počká na koniec relácie\n"));
  EXPECT_EQ(teraz().chyba,
            "Počas relácie vzdialenej podpory sa neaktualizuje. Ponuka sa ukáže znova po jej skončení.");
  EXPECT_EQ(stav().faza, "ponuka");
  EXPECT_EQ(server.pocet("/aktualizacie/klient/balik.tar.gz"), 0u);
  EXPECT_EQ(aktualizacie::aktualizacia_stav(*app).hodnota.at("relacia"), true);

  relacia = false;
  po_relacii();
  EXPECT_TRUE(stav().ukaz);
  EXPECT_FALSE(stav().relacia);
  EXPECT_EQ(oznamenia().size(), 1u);

  // A session that begins during the download parks the verified archive.
  // The archive's second half is held until the session has begun.
  server.aktualizacie().stahovanie_nastav(devserver::AktualizacieApi::Stahovanie::pomale, 2min);
  // teraz runs on another thread because it blocks until the held half of the archive is released.
  // The session begins while the phase is stahujem.
  auto odpoved = std::async(std::launch::async, [this] { return teraz(); });
  ASSERT_TRUE(pockaj([&] { return stav().faza == "stahujem"; }));
  relacia = true;
  server.aktualizacie().stahovanie_uvolni();
  EXPECT_TRUE(odpoved.get().ok);
  // The verified archive is parked in caka_na_koniec: the folder still holds 0.8.4, and no restart
  // is asked for, even after a pass while the session lasts.
  EXPECT_EQ(stav().faza, "caka_na_koniec");
  EXPECT_EQ(test::citaj(instal / "verzia"), "0.8.4\n");
  EXPECT_TRUE(v_denniku(" aktualizácie: medzitým sa začala relácia — inštalácia počká na jej koniec\n"));
  po_relacii();
  EXPECT_EQ(test::citaj(instal / "verzia"), "0.8.4\n");
  EXPECT_FALSE(restart_ziadany());

  // Ending the session lets the next pass install the parked archive and ask for the restart.
  relacia = false;
  po_relacii();
  EXPECT_TRUE(v_denniku(" aktualizácie: relácia skončila — inštalujem stiahnutú aktualizáciu\n"));
  EXPECT_EQ(test::citaj(instal / "verzia"), "0.8.5\n");
  EXPECT_TRUE(restart_ziadany());
}

// A second teraz during the download answers null, and a check leaves the phase at stahujem; the
// archive is requested only once.
TEST_F(Kontrola, KontrolaPocasStahovaniaNeprepiseFazu) {
  zverejni_dobru("0.8.5");
  skontroluj(true);
  // The archive's second half is held until the test has asked again.
  server.aktualizacie().stahovanie_nastav(devserver::AktualizacieApi::Stahovanie::pomale, 2min);
  auto odpoved = std::async(std::launch::async, [this] { return teraz(); });
  ASSERT_TRUE(pockaj([&] { return stav().faza == "stahujem"; }));
  EXPECT_TRUE(teraz().ok);  // a second request while one runs answers null
  skontroluj(true);
  EXPECT_EQ(stav().faza, "stahujem");
  server.aktualizacie().stahovanie_uvolni();
  EXPECT_TRUE(odpoved.get().ok);
  EXPECT_EQ(stav().faza, "instalujem");
  EXPECT_EQ(server.pocet("/aktualizacie/klient/balik.tar.gz"), 1u);
}

TEST_F(Kontrola, DruhaZiadostPocasInstalacieNicNezmeni) {
  // The new program's self-test start waits until the test lets it go, so
  // that the installation is held in the middle.
  const fs::path spustena = koren / "skuska-bezi";
  const fs::path pusti = koren / "skuska-pusti";
  // The script marks its start by creating spustena. It then checks for pusti every 0.02 s, up to
  // 1000 times (about 20 s), and exits with 75, which the installation accepts, as the first
  // request's result shows.
  const std::string program = "#!/bin/sh\n: > '" + spustena.string() + "'\ni=0\nwhile [ ! -e '" + pusti.string() +
                              "' ] && [ $i -lt 1000 ]; do sleep 0.02; i=$((i+1)); done\nexit 75\n";
  const auto archiv = test::balik_dobry("0.8.5", program);
  zverejni("0.8.5", archiv, test::podpis_b64(archiv));
  skontroluj(true);
  const auto predtym = test::odtlacok(instal);
  auto prva = std::async(std::launch::async, [this] { return teraz(); });
  const bool instaluje = pockaj([&] { return fs::exists(spustena); });
  EXPECT_EQ(stav().faza, "instalujem");
  auto druha = std::async(std::launch::async, [this] { return teraz(); });
  // Records whether the second request returned within 20 s while the first was still held. It is
  // taken before pusti is written, so the first installation cannot have finished by then.
  const bool druha_hned = instaluje && druha.wait_for(20s) == std::future_status::ready;
  // Releases the script before the assertions, so that a failing ASSERT does not leave the first
  // installation waiting.
  test::zapis(pusti, "");
  ASSERT_TRUE(instaluje);
  EXPECT_TRUE(druha_hned);
  const auto o = druha.get();
  EXPECT_TRUE(o.ok) << o.chyba;
  EXPECT_EQ(o.hodnota, nullptr);
  EXPECT_TRUE(prva.get().ok);
  EXPECT_EQ(server.pocet("/aktualizacie/klient/balik.tar.gz"), 1u);
  EXPECT_EQ(test::citaj(instal / "verzia"), "0.8.5\n");
  EXPECT_EQ(test::odtlacok(aktualizacie::zaloha_cesta(instal)), predtym);
  EXPECT_EQ(v_denniku_krat(" aktualizácie: inštalujem 0.8.4 → 0.8.5\n"), 1u);

  // Installed: the program is ending, and nothing starts again meanwhile.
  EXPECT_TRUE(teraz().ok);
  EXPECT_EQ(server.pocet("/aktualizacie/klient/balik.tar.gz"), 1u);
  EXPECT_EQ(test::odtlacok(aktualizacie::zaloha_cesta(instal)), predtym);
}

// Texts of the manifest reach the journal without their control characters:
// a line break in them cannot forge a journal line.
TEST_F(Kontrola, TextyManifestuNezalomiaDennik) {
  // The version carries a line break. The check fails as an invalid version, and the journal line
  // shows the text with the break removed.
  zverejni("1.0.0-x\nfalošný riadok 1", test::balik_dobry("1.0.0"), "p");
  skontroluj(true);
  EXPECT_EQ(stav().faza, "chyba");
  EXPECT_TRUE(v_denniku(" aktualizácie: kontrola zlyhala: manifest obsahuje neplatnú verziu 1.0.0-xfalošný riadok 1\n"));

  // A valid version with an address that carries a line break.
  const nlohmann::json manifest = {
      {"version", "0.8.5"},
      {"platforms",
       {{"linux-x86_64",
         {{"url", server.adresa() + "/aktualizacie/klient/balik.tar.gz\nfalošný riadok 2"}, {"signature", "p"}}}}}};
  devserver::Odpoved o;
  o.telo = manifest.dump();
  server.odpoved_nastav("/aktualizacie/klient/latest.json", o);
  skontroluj(true);
  ASSERT_EQ(stav().faza, "ponuka");
  EXPECT_FALSE(teraz().ok);
  EXPECT_TRUE(v_denniku(" aktualizácie: sťahujem 0.8.5 z " + server.adresa() +
                        "/aktualizacie/klient/balik.tar.gzfalošný riadok 2\n"));
  // No journal text has a line break directly followed by the injected text.
  EXPECT_FALSE(v_denniku("\nfalošný riadok"));
}

// Every change of the status is told with the event: the shell reads the
// percentage as each one arrives.
class ShellPriebehu : public test::ZnackovyShell {
 public:
  // Passes the event on, then calls pri_udalosti directly for aktualizacia events, on whatever
  // thread sent the event.
  void udalost_posli(std::string_view meno) override {
    ZnackovyShell::udalost_posli(meno);
    if (meno == "aktualizacia" && pri_udalosti) pri_udalosti();
  }
  std::function<void()> pri_udalosti;
};

// Replaces the application with one whose shell is ShellPriebehu, so that every aktualizacia event
// samples the status; nastav() then sets the fixture up again around the new application.
TEST_F(Kontrola, PriebehSaZverejniLenPriZmeneCelehoPercenta) {
  auto priebeh = std::make_shared<ShellPriebehu>();
  app = std::make_unique<jadro::Aplikacia>(jadro::Nastavenia{}, priebeh, hlavne.hlavne);
  shell = priebeh;
  nastav();
  std::mutex zamok;
  std::vector<int> percenta;
  // percenta is written from the event callback and read by the test, so both sides take zamok.
  priebeh->pri_udalosti = [&] {
    const auto s = stav();
    std::lock_guard g(zamok);
    if (s.faza == "stahujem") percenta.push_back(s.percent);
  };

  // With a length: 1,000,000 bytes whose signature fails; every published
  // value is a new whole percentage, up to 100.
  std::string velky(1'000'000, 'x');
  // The signature is of other bytes, so the whole body downloads and only then fails verification.
  zverejni("0.8.5", velky, test::podpis_b64("iné"));
  skontroluj(true);
  EXPECT_FALSE(teraz().ok);
  {
    std::lock_guard g(zamok);
    ASSERT_GE(percenta.size(), 2u);
    EXPECT_EQ(percenta.front(), 0);  // the download's start
    EXPECT_EQ(percenta.back(), 100);
    for (std::size_t i = 1; i < percenta.size(); ++i) EXPECT_GT(percenta[i], percenta[i - 1]);
    percenta.clear();
  }

  // Without a length the percentage stays 0; installing shows 100.
  const auto archiv = test::balik_dobry("0.8.5");
  zverejni("0.8.5", archiv, test::podpis_b64(archiv));
  devserver::Odpoved bez_dlzky;
  // A raw response with Connection: close and no Content-Length; the body ends when the connection
  // closes, so no percentage can be computed while downloading.
  bez_dlzky.casti = {{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + archiv, 0ms}};
  server.odpoved_nastav("/aktualizacie/klient/balik.tar.gz", bez_dlzky);
  skontroluj(true);
  EXPECT_TRUE(teraz().ok);
  {
    std::lock_guard g(zamok);
    // While downloading, only the start's 0 is published.
    EXPECT_EQ(percenta, std::vector<int>{0});
  }
  EXPECT_EQ(stav().faza, "instalujem");
  EXPECT_EQ(stav().percent, 100);
}

}  // namespace
