// The session from its start to its end on a scripted link: the start's
// answers, admission with and without the person at the computer, the end
// sequence, reconnects and the time limits on a scaled clock.
#include <signal.h>

#include "plocha/pripajanie.hpp"
#include "plocha/pruh.hpp"
#include "plocha/stav.hpp"
#include "pomocka_plochy.hpp"
#include "podpora/podpora.hpp"

namespace {

using namespace plocha;
using test::Relacia;
using test::RelaciaRealnyCas;

// The keep-alive frame, matched by exact text in the sent frames.
const std::string zije = R"({"t":"zije"})";

// Start is refused for a 31-character id, a 33-character id (`id` + "0") and a 32-character id
// with the non-hex 'g'. It is also refused for an empty token and without the screen-capture hook,
// in which case nothing runs. Without the control hook it starts image-only, accepting an id
// padded with spaces and a newline, partly upper-case, and a base with a trailing slash. A second
// start reports it is already running.
TEST_F(Relacia, OdpovedeStartu) {
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", "0123456789abcdef0123456789abcde", std::nullopt),
            "plocha: neplatná relácia");
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id + "0", std::nullopt), "plocha: neplatná relácia");
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", "0123456789abcdef0123456789abcdeg", std::nullopt),
            "plocha: neplatná relácia");
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "", id, std::nullopt), "plocha: zariadenie nie je spárované");
  // The permission hooks are replaced with lambdas so each refusal can be forced in turn.
  auto& nap = plocha::plocha(*app).napojenia;
  nap.snimanie_mozne = [] { return false; };
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt),
            "plocha: chýba oprávnenie Nahrávanie obrazovky — Nastavenia systému → Súkromie a bezpečnosť → "
            "Nahrávanie obrazovky → povoliť Tellavora");
  EXPECT_FALSE(plocha::plocha_bezi(*app));
  nap.snimanie_mozne = [] { return true; };
  nap.ovladanie_mozne = [] { return false; };
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api/", "tok", "  0123456789ABCDEF0123456789abcdef\n", std::nullopt),
            "plocha: pripájam — len obraz, chýba oprávnenie Prístupnosť");
  EXPECT_TRUE(plocha::plocha_bezi(*app));
  nap.ovladanie_mozne = [] { return true; };
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: už beží");
  ASSERT_TRUE(caka_na([&] { return !pripajac.pokusy().empty(); }));
  // The recorded attempt is the start from the call above, with the trailing slash dropped and
  // https turned into wss.
  EXPECT_EQ(pripajac.pokusy()[0],
            (std::pair<std::string, std::string>{"wss://api/api/pair/plocha?r=" + id, "tok"}));
}

// Spaces and trailing slashes are trimmed. https maps to wss and http to ws, and any other scheme
// is kept. A support id switches the path to /api/pair/podpora/plocha and adds id= before r=.
TEST_F(Relacia, AdresyRelacie) {
  EXPECT_EQ(relacia_adresa_zostav(" https://a.b// ", id, std::nullopt), "wss://a.b/api/pair/plocha?r=" + id);
  EXPECT_EQ(relacia_adresa_zostav("http://127.0.0.1:8080", id, std::nullopt),
            "ws://127.0.0.1:8080/api/pair/plocha?r=" + id);
  EXPECT_EQ(relacia_adresa_zostav("ftp://x", id, std::nullopt), "ftp://x/api/pair/plocha?r=" + id);
  EXPECT_EQ(relacia_adresa_zostav("https://a.b/", id, std::string("123456789")),
            "wss://a.b/api/pair/podpora/plocha?id=123456789&r=" + id);
}

// Without a settings frame within 3 s, the session admits itself without consent. An End from the
// bar then runs the full end sequence: frames, socket close, helper process reaped, state and info
// cleared, kiosk locked, menu items reset and support notified.
TEST_F(Relacia, BezNastaveniaPriznaPo3sAUkoncenieVratiZariadenie) {
  auto soket = pripajac.pridaj_soket();
  const auto pred = hodiny->unix_s();
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: pripájam");
  ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
  const auto odoslane = soket->odoslane();
  ASSERT_GE(odoslane.size(), 2u);
  EXPECT_TRUE(odoslane[0].starts_with(R"({"android":0,"h":982,)")) << odoslane[0];
  EXPECT_EQ(odoslane[1], zije);
  EXPECT_TRUE(v_denniku("vzdialená plocha: pripojená (012345…)"));
  EXPECT_TRUE(v_denniku("vzdialená plocha: server neposlal nastavenie — bez súhlasu obsluhy (starší server)"));
  EXPECT_TRUE(v_denniku("vzdialená plocha: technik pripojený, kiosk odomknutý"));
  // The unlock reaches at least 3660 s past the moment before the start, the hour plus 60 s.
  EXPECT_GE(odomknute_do(), pred + 3660);
  const int bdenie = bdenie_pid(*app);
  EXPECT_GT(bdenie, 0);
  auto info = plocha::relacia_info_skopiruj(*app);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->relacia, id);
  EXPECT_TRUE(info->potvrdene);

  // Several "zije" come, 10 s apart.
  ASSERT_TRUE(caka_na([&] {
    const auto o = soket->odoslane();
    return std::count(o.begin(), o.end(), zije) >= 2;
  }));

  // The end from the bar.
  EXPECT_TRUE(pruh_stav_json(plocha_stav_zostav(*app))["faza"] == "pripojeny");
  // `plocha_ukonci` answers true, and `plocha_bezi` is already false on return. The rest of the
  // end sequence is awaited below.
  EXPECT_TRUE(plocha_ukonci(*app).hodnota.get<bool>());
  EXPECT_FALSE(plocha::plocha_bezi(*app));
  ASSERT_TRUE(caka_na([&] {
    return bdenie_pid(*app) == 0 && plocha::relacia_koniec_cas(*app) != 0 && !plocha::relacia_info_skopiruj(*app);
  }));
  ASSERT_TRUE(caka_na([&] { return v_denniku("vzdialená plocha: koniec (ukončené na zariadení)"); }));
  const auto o = soket->odoslane();
  ASSERT_GE(o.size(), 3u);
  // The last three frames come in a fixed order: the event for the technician, "koniec", then the
  // close.
  EXPECT_EQ(o[o.size() - 3], R"({"s":"Obsluha ukončila vzdialenú podporu","t":"udalost"})");
  EXPECT_EQ(o[o.size() - 2], R"({"t":"koniec"})");
  EXPECT_EQ(o.back(), "<close>");
  EXPECT_EQ(odomknute_do(), 0);
  EXPECT_EQ(plocha_stav_kopia(*app), PlochaStav{});
  EXPECT_FALSE(plocha::relacia_info_skopiruj(*app));
  EXPECT_TRUE(v_denniku("vzdialená plocha: ukončená, kiosk zamknutý späť"));
  EXPECT_TRUE(v_denniku("vzdialená plocha: ukončená obsluhou z pruhu"));
  // Signal 0 only checks that the process exists. A failure means the helper's pid is gone, so it
  // was waited for.
  EXPECT_NE(::kill(bdenie, 0), 0);  // reaped
  // The End menu item is disabled (0) after the end, having been enabled (1) while connected.
  EXPECT_TRUE(caka_na([&] { return obsahuje(shell->zaznam(), "polozka_povol:plocha_koniec:0"); }));
  EXPECT_TRUE(obsahuje(shell->zaznam(), "polozka_povol:plocha_koniec:1"));
  // The menu-bar item told the connection and tells its end.
  EXPECT_TRUE(obsahuje(shell->zaznam(), "lista_text:Dorventis — technik je pripojený:Technik pripojený"));
  EXPECT_TRUE(obsahuje(shell->zaznam(), "lista_text:Dorventis:"));
  EXPECT_TRUE(podpora_upozornena());
}

// On the program's own time: the frames before the settings must all be
// handled within the 3 s the session waits for its settings, also on a
// loaded machine (a forty-fold clock leaves 75 ms for them).
TEST_F(RelaciaRealnyCas, SuhlasObsluhyPovoli) {
  auto soket = pripajac.pridaj_soket();
  ASSERT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt), "plocha: pripájam");
  ASSERT_TRUE(caka_na([&] { return !soket->odoslane().empty(); }));
  // Input before admission: one note only; the clipboard: every time.
  soket->posli(R"({"t":"tap","x":0.5,"y":0.5})");
  soket->posli(R"({"t":"tap","x":0.5,"y":0.5})");
  soket->posli(R"({"t":"subory_zoznam"})");
  // Each clipboard frame gets its own note, two in all.
  soket->posli(R"({"t":"schranka","s":"x"})");
  soket->posli(R"({"t":"schranka_ziadost"})");
  // The technician name carries a BEL control character, which the state and journal show
  // stripped: "Ján Technik".
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdenie":"ano","technik":"Ján\u0007 Technik"})");
  ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "ziadost"; }));
  const auto s = plocha_stav_kopia(*app);
  EXPECT_EQ(s.druh, "suhlas");
  EXPECT_EQ(s.technik, "Ján Technik");
  // The request expires 60 s after it arrived, within 2 s of tolerance.
  EXPECT_NEAR(static_cast<double>(s.ziadost_do), static_cast<double>(hodiny->unix_s() + 60), 2);
  EXPECT_TRUE(v_denniku("vzdialená plocha: Ján Technik — žiada súhlas obsluhy"));
  EXPECT_EQ(odomknute_do(), 0);
  auto o = soket->odoslane();
  EXPECT_EQ(std::count(o.begin(), o.end(), R"({"s":"čaká sa na súhlas obsluhy","t":"chyba"})"), 1);
  EXPECT_EQ(std::count(o.begin(), o.end(), R"({"s":"schránka ide len po súhlase obsluhy a s ovládaním","t":"chyba"})"), 2);

  // The first Allow is taken; the second returns false because the request is already answered.
  EXPECT_TRUE(plocha_odpoved(*app, true).hodnota.get<bool>());
  EXPECT_FALSE(plocha_odpoved(*app, true).hodnota.get<bool>());
  ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
  ASSERT_TRUE(caka_na([&] { return obsahuje(soket->odoslane(), R"({"ok":true,"t":"potvrdenie"})"); }));
  EXPECT_EQ(plocha_stav_kopia(*app).ziadost_do, 0);
  EXPECT_EQ(plocha_stav_kopia(*app).druh, "");
  EXPECT_GT(odomknute_do(), hodiny->unix_s() + 3600);
  EXPECT_TRUE(v_denniku("vzdialená plocha: obsluha klikla Povoliť"));
  EXPECT_TRUE(v_denniku("vzdialená plocha: obsluha povolila prístup"));

  // Control outside the scope: one note, again after the scope changes.
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true,"rozsah":{"obraz":true}})");
  soket->posli(R"({"t":"klaves","k":"a"})");
  soket->posli(R"({"t":"klaves","k":"b"})");
  const std::string mimo = R"({"s":"ovládanie nie je v rozsahu súhlasu — technik len vidí obrazovku","t":"chyba"})";
  ASSERT_TRUE(caka_na([&] { return obsahuje(soket->odoslane(), mimo); }));
  // A new settings frame resets the note, so the next key outside the scope notes again, making
  // two.
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdene":true,"rozsah":{"obraz":false}})");
  soket->posli(R"({"t":"klaves","k":"c"})");
  ASSERT_TRUE(caka_na([&] {
    const auto o = soket->odoslane();
    return std::count(o.begin(), o.end(), mimo) == 2;
  }));
}

TEST_F(Relacia, MonitorAKoniecTechnika) {
  // The second monitor, index 1, sits at x 1000 and is 640x480.
  obrazovky->monitory_nastav(std::vector<platforma::MonitorSystemu>{{0, 0, 0, 1000, 800, true}, {9, 1000, 0, 640, 480, false}});
  auto soket = pripajac.pridaj_soket();
  plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
  soket->posli(R"({"t":"monitor","i":1})");
  // Index 5 is rejected. The message counts from one, "monitor 6", against the device's 2
  // monitors.
  soket->posli(R"({"t":"monitor","i":5})");
  // The reason's ESC character is stripped before it reaches the journal ("hotovo[31m").
  soket->posli(R"({"t":"koniec","dovod":"hotovo\u001b[31m"})");
  ASSERT_TRUE(caka_na([&] { return plocha::relacia_koniec_cas(*app) != 0; }));
  const auto o = soket->odoslane();
  EXPECT_TRUE(obsahuje(o, R"x({"s":"monitor 6 neexistuje (zariadenie má 2)","t":"chyba"})x"));
  EXPECT_TRUE(std::any_of(o.begin(), o.end(), [](const std::string& s) {
    return s.find(R"("monitor":1,)") != std::string::npos && s.find(R"("w":640})") != std::string::npos;
  }));
  EXPECT_EQ(o.back(), "<close>");
  EXPECT_TRUE(v_denniku("vzdialená plocha: monitor → Obrazovka 2 (640×480)"));
  EXPECT_TRUE(v_denniku("vzdialená plocha: koniec (hotovo[31m)"));
  // Sets the selected monitor back to 0 after the test.
  zvoleny_monitor_nastav(0);
}

TEST_F(Relacia, OdmietnutieServeraJeKonecne) {
  // A 403 refusal ends the session at once: one attempt and no outage line, so no retry.
  pripajac.pridaj({Pokus::Vysledok::odmietnute, nullptr, 403, ""});
  plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
  ASSERT_TRUE(caka_na([&] { return v_denniku("vzdialená plocha: koniec (server odmietol spojenie (403))"); }));
  EXPECT_FALSE(v_denniku("výpadok"));
  EXPECT_EQ(pripajac.pokusy().size(), 1u);
}

// The real clock, where a test must act within a wait of seconds.
class RelaciaPomaly : public Relacia {
 protected:
  double faktor() override { return 1.0; }
};

// Stopping during the 2 s wait before a retry ends the session without the second attempt.
TEST_F(RelaciaPomaly, ZastaveniePocasCakaniaNaNovyPokus) {
  plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
  ASSERT_TRUE(caka_na([&] { return v_denniku("nový pokus o 2 s"); }));
  EXPECT_TRUE(plocha::plocha_relacia_ukonci(*app));
  ASSERT_TRUE(caka_na([&] { return v_denniku("vzdialená plocha: koniec (ukončené na zariadení)"); }));
  EXPECT_EQ(pripajac.pokusy().size(), 1u);
}

// A start while a session is connected first runs the old one's whole end sequence. It then
// connects the new id with a new helper process.
TEST_F(Relacia, DruhaRelaciaNahradiPrvuPoJejKonci) {
  auto prvy = pripajac.pridaj_soket();
  plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
  ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
  const int bdenie = bdenie_pid(*app);
  auto druhy = pripajac.pridaj_soket();
  const std::string id2 = "ffffffffffffffffffffffffffffffff";
  EXPECT_EQ(plocha::plocha_spusti(*app, "https://api", "tok", id2, std::nullopt), "plocha: pripájam");
  ASSERT_TRUE(caka_na([&] { return !druhy->odoslane().empty(); }));
  // The first one ended with its whole end sequence before the second began.
  EXPECT_EQ(prvy->odoslane().back(), "<close>");
  EXPECT_TRUE(prvy->zruseny());
  EXPECT_NE(::kill(bdenie, 0), 0);
  EXPECT_TRUE(v_denniku("vzdialená plocha: ukončená, kiosk zamknutý späť"));
  auto info = plocha::relacia_info_skopiruj(*app);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->relacia, id2);
  EXPECT_TRUE(plocha::plocha_bezi(*app));
  ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
  EXPECT_GT(bdenie_pid(*app), 0);
}

// A clock a thousand times slower: the loop's 25 ms tick takes 25 s.
class RelaciaSpomalena : public Relacia {
 protected:
  double faktor() override { return 0.001; }
};

// The technician's frame must wake the loop itself. The 10 s wait is shorter than one 25 s tick,
// so the note cannot come from the tick.
TEST_F(RelaciaSpomalena, SpravaTechnikaNecakaNaTik) {
  auto soket = pripajac.pridaj_soket();
  plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
  // The first round sends "zije"; the loop then waits for its tick.
  ASSERT_TRUE(caka_na([&] {
    const auto o = soket->odoslane();
    return std::find(o.begin(), o.end(), zije) != o.end();
  }));
  // Gives the loop time to settle into its tick wait before the frame arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  soket->posli(R"({"t":"tap","x":0.5,"y":0.5})");
  const std::string cakanie = R"({"s":"čaká sa na súhlas obsluhy","t":"chyba"})";
  EXPECT_TRUE(caka_na(
      [&] {
        const auto o = soket->odoslane();
        return std::find(o.begin(), o.end(), cakanie) != o.end();
      },
      std::chrono::seconds(10)));
}

// Rules of minutes and hours, on a faster clock.
class RelaciaRychlo : public Relacia {
 protected:
  double faktor() override { return 400.0; }
};

// No socket is queued, so every attempt fails with "sieť nedostupná". Retries come after 2, 5 and
// 10 s, then the session ends: four attempts, the first plus three retries.
TEST_F(RelaciaRychlo, VypadkyAzTriPokusy) {
  plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
  ASSERT_TRUE(caka_na([&] { return v_denniku("vzdialená plocha: koniec (spojenie sa nepodarilo obnoviť: sieť nedostupná)"); }));
  const auto d = dennik();
  EXPECT_NE(d.find("vzdialená plocha: výpadok (sieť nedostupná), nový pokus o 2 s"), std::string::npos);
  EXPECT_NE(d.find("nový pokus o 5 s"), std::string::npos);
  EXPECT_NE(d.find("nový pokus o 10 s"), std::string::npos);
  EXPECT_EQ(pripajac.pokusy().size(), 4u);
  // The slot is given back after the end sequence's journal line.
  EXPECT_TRUE(caka_na([&] { return !plocha::plocha_bezi(*app); }));
}

TEST_F(RelaciaRychlo, ObnoveniaSaNenulujuPoUspechu) {
  for (int i = 0; i < 4; ++i) {
    // Each queued socket connects and is then closed by a "koniec" frame. The retry count is not
    // reset by a connection that succeeded, so the fourth close still ends the session.
    auto s = pripajac.pridaj_soket();
    s->ramec({Ramec::Druh::koniec, ""});
  }
  plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
  ASSERT_TRUE(caka_na([&] { return v_denniku("vzdialená plocha: koniec (spojenie sa nepodarilo obnoviť: spojenie zatvorené)"); }));
  EXPECT_EQ(pripajac.pokusy().size(), 4u);
}

// A request left unanswered for 60 s is declined with ok:false and closed without reconnecting,
// and the state returns to its default.
TEST_F(RelaciaRychlo, ZiadostBezOdpovedeDo60sOdmietne) {
  auto soket = pripajac.pridaj_soket();
  plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"obsluha","potvrdenie":"ano","technik":"T"})");
  ASSERT_TRUE(caka_na([&] { return v_denniku("vzdialená plocha: koniec (obsluha odmietla vzdialený prístup)"); }));
  EXPECT_TRUE(v_denniku("vzdialená plocha: obsluha odmietla (alebo nepotvrdila do 60 s)"));
  const auto o = soket->odoslane();
  EXPECT_TRUE(obsahuje(o, R"({"ok":false,"t":"potvrdenie"})"));
  EXPECT_EQ(o.back(), "<close>");
  EXPECT_EQ(pripajac.pokusy().size(), 1u);
  EXPECT_TRUE(caka_na([&] { return plocha_stav_kopia(*app) == PlochaStav{}; }));
}

// An idle time of 600 s meets the 300 s asked for, so the reply admits unattended. Once the server
// confirms, the session runs unlocked. Local input then stops image and control and locks again.
// With no server answer in 10 s the person is asked, and with no answer from them in 60 s the
// session ends.
TEST_F(RelaciaRychlo, PritomnostZastaviRelaciuBezObsluhy) {
  auto soket = pripajac.pridaj_soket();
  obrazovky->necinnost_nastav(600.0);
  plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"bez_obsluhy","potvrdenie":"ano","necinnost_s":300,"technik":"T"})");
  ASSERT_TRUE(caka_na([&] {
    return obsahuje(soket->odoslane(), R"({"bez_obsluhy":true,"necinny_s":600,"ok":true,"t":"potvrdenie"})");
  }));
  EXPECT_TRUE(v_denniku("vzdialená plocha: režim bez obsluhy, miestna nečinnosť 600 s (treba 300 s)"));
  EXPECT_TRUE(v_denniku("vzdialená plocha: T — zariadenie 600 s nikto nepoužil, pripojenie bez obsluhy"));
  // The server confirms.
  soket->posli(R"({"t":"nastavenie","v":2,"rezim":"bez_obsluhy","zaklad":"bez_obsluhy","potvrdenie":"ano","potvrdene":true,"technik":"T"})");
  ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).faza == "pripojeny"; }));
  EXPECT_TRUE(plocha_stav_kopia(*app).bez_obsluhy);
  EXPECT_GT(odomknute_do(), 0);
  // Somebody touches the computer.
  obrazovky->necinnost_nastav(0.0);
  ASSERT_TRUE(caka_na([&] { return obsahuje(soket->odoslane(), R"({"t":"pritomnost"})"); }));
  EXPECT_TRUE(v_denniku("vzdialená plocha: miestny vstup počas relácie bez obsluhy — obraz a ovládanie zastavené"));
  EXPECT_EQ(odomknute_do(), 0);
  // No answer from the server in 10 s, none from the person in 60 s.
  ASSERT_TRUE(caka_na([&] { return plocha_stav_kopia(*app).druh == "pritomnost"; }));
  EXPECT_TRUE(v_denniku("vzdialená plocha: server neodpovedal do 10 s — pýtam sa obsluhy"));
  ASSERT_TRUE(caka_na([&] { return v_denniku("vzdialená plocha: koniec (obsluha ukončila reláciu)"); }));
}

// The one-hour limit counts from the session's start, across reconnects.
class RelaciaVelmiRychlo : public Relacia {
 protected:
  double faktor() override { return 3000.0; }
};

// A single socket stays connected until the 60-minute limit. At 3000× that is about 1.2 s, well
// inside the 30 s wait. The last two frames are the expiry event and the close.
TEST_F(RelaciaVelmiRychlo, HodinovyLimit) {
  auto soket = pripajac.pridaj_soket();
  plocha::plocha_spusti(*app, "https://api", "tok", id, std::nullopt);
  ASSERT_TRUE(caka_na([&] { return v_denniku("vzdialená plocha: koniec (relácia vypršala (60 min))"); }, std::chrono::seconds(30)));
  const auto o = soket->odoslane();
  ASSERT_GE(o.size(), 2u);
  EXPECT_EQ(o[o.size() - 2], R"x({"s":"Relácia vypršala (60 min)","t":"udalost"})x");
  EXPECT_EQ(o.back(), "<close>");
}

}  // namespace
