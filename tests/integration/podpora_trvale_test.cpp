// Permanent support access against the loopback server with a recording
// administrator confirmation: every refusal with its sentence and nothing
// changed, a grant stored with the login item and the support tasks, the
// revoke also while the server cannot be reached, and a grant made while a
// poll is on its way.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "jadro/json.hpp"
#include "platforma/linux/autostart.hpp"
#include "podpora/klient.hpp"
#include "podpora_trvale_pomocka.hpp"

namespace {

using namespace std::chrono_literals;
using test::PodporaTrvaleTest;

// Builds a server answer from a status and a body; the refusal table and the grant tests install
// it on the grant endpoint to check how the device reads each answer.
devserver::Odpoved odpoved(int stav, std::string telo) {
  devserver::Odpoved o;
  o.stav = stav;
  o.telo = std::move(telo);
  return o;
}

// TEST_F needs a fixture class under the test's name; this one adds nothing to the shared
// permanent-access fixture.
class PodporaTrvale : public PodporaTrvaleTest {};

// Every row tries one grant that must fail. It checks that the settings and the support events are
// unchanged, and that the owner prompts, grant requests and journal lines grew only as the row's
// flags say. All rows share one app and server, so each pass first restores what the previous row
// changed.
TEST_F(PodporaTrvale, OdmietnutiaNicNemenia) {
  pripraveny();
  s.podpora().relacia_nastav(podpora_id, "r1", "Jana");
  // One refusal: the scope asked for, the session facts the device sees, a step run just before
  // the grant, the sentence expected back, and how far the attempt got.
  struct Pripad {
    const char* nazov;
    std::string rozsah;
    std::optional<jadro::RelaciaInfo> info;
    std::function<void()> priprav;
    std::string veta;
    bool opytany;     // the owner was asked
    bool poziadavka;  // the grant request was sent
  };
  // Rows refused by the session facts or by the server's own rules need no preparation.
  const auto bez_prikazu = [] {};
  // povolena gives a confirmed session with base "obsluha"; changing one field gives each local
  // refusal.
  auto nepotvrdena = povolena("r1", "Jana");
  nepotvrdena.potvrdene = false;
  auto bez_obsluhy = povolena("r1", "Jana");
  bez_obsluhy.zaklad = "bez_obsluhy";
  // Returns a preparation that pins the grant endpoint's answer. The status and body are captured
  // by value, so each row keeps its own answer.
  auto serverom = [this](int stav, std::string telo) {
    return [this, stav, telo] { s.odpoved_nastav("/api/pair/podpora/trvaly", odpoved(stav, telo)); };
  };
  // The flags show the order of checks. Scope spelling, a missing session, an unconfirmed one, a
  // base other than "obsluha", no server offer and no company are refused before the owner is
  // asked, and nothing is sent. A cancelled confirmation asks the owner but sends nothing.
  // "bez_spojenia" asks but records no request, because the address points to port 1. A numeric
  // statusMessage and an id given as text or below zero are not accepted.
  const std::vector<Pripad> pripady = {
      {"rozsah", "Technik", povolena("r1", "Jana"), bez_prikazu, "Zlý rozsah", false, false},
      {"bez_relacie", "technik", std::nullopt, bez_prikazu,
       "Trvalý prístup sa dá povoliť len počas relácie s technikom", false, false},
      {"nepotvrdena", "technik", nepotvrdena, bez_prikazu, "Najprv technika povoľte tlačidlom Povoliť", false, false},
      {"nie_obsluha", "technik", bez_obsluhy, bez_prikazu, "Najprv technika povoľte tlačidlom Povoliť", false, false},
      {"bez_ponuky", "technik", povolena("r1", "Jana", false, "ACME"), bez_prikazu,
       "Server pri tejto relácii trvalý prístup neponúka", false, false},
      {"bez_firmy", "firma", povolena("r1", "Jana"), bez_prikazu,
       "Technik sa nepripojil za firmu — dá sa povoliť len jemu", false, false},
      {"zrusene_overenie", "technik", povolena("r1", "Jana"),
       [this] { spravca->odpoved_nastav({false, "Overenie bolo zrušené — trvalý prístup sa nepovolil."}); },
       "Overenie bolo zrušené — trvalý prístup sa nepovolil.", true, false},
      {"status_message", "technik", povolena("r1", "Jana"), serverom(403, R"({"statusMessage":"Zakázané"})"),
       "Zakázané", true, true},
      {"dovod", "technik", povolena("r1", "Jana"), serverom(403, R"({"dovod":"Limit prístupov"})"), "Limit prístupov",
       true, true},
      {"prazdne_telo", "technik", povolena("r1", "Jana"), serverom(403, ""), "Server trvalý prístup neuložil (HTTP 403)",
       true, true},
      {"status_message_cislo", "technik", povolena("r1", "Jana"),
       serverom(409, R"({"statusMessage":5,"dovod":"nie"})"), "Server trvalý prístup neuložil (HTTP 409)", true, true},
      {"nie_json", "technik", povolena("r1", "Jana"), serverom(200, "<html>"), "Nezrozumiteľná odpoveď servera", true, true},
      {"bez_pristupu", "technik", povolena("r1", "Jana"), serverom(200, R"({"ok":true})"), "Server nevrátil prístup",
       true, true},
      {"zaporne_cislo", "technik", povolena("r1", "Jana"), serverom(200, R"({"trvaly":{"id":-1}})"),
       "Server nevrátil číslo prístupu", true, true},
      {"cislo_textom", "technik", povolena("r1", "Jana"), serverom(200, R"({"trvaly":{"id":"7"}})"),
       "Server nevrátil číslo prístupu", true, true},
      // The server's own refusals.
      {"cudzia_relacia", "technik", povolena("r9", "Jana"), bez_prikazu, "Relácia tohto zariadenia neexistuje", true, true},
      {"server_bez_firmy", "firma", povolena("r1", "Jana", true, "ACME"), bez_prikazu,
       "Technik sa nepripojil za firmu", true, true},
      {"bez_spojenia", "technik", povolena("r1", "Jana"), [this] { api_nastav("http://127.0.0.1:1"); },
       "Nepodarilo sa spojiť so serverom", true, false},
  };
  // Per row: reset the session facts, the confirmation, the endpoint answer and the address, then
  // apply the row's step.
  for (const auto& p : pripady) {
    info_nastav(p.info);
    // Without this, the cancellation set by "zrusene_overenie" would carry into the rows after it.
    spravca->odpoved_nastav({true, "macos-heslo"});
    // With no pinned answer, the server applies its own rules; "cudzia_relacia" and
    // "server_bez_firmy" depend on that.
    s.odpoved_zrus("/api/pair/podpora/trvaly");
    // Undoes the unreachable address that "bez_spojenia" sets.
    api_nastav(s.adresa());
    p.priprav();
    // The snapshots are taken after the row's step, so they count only what the grant attempt
    // itself does.
    const auto pred = n();
    const auto vyzvy = spravca->vyzvy().size();
    const auto ziadosti = s.pocet("/api/pair/podpora/trvaly");
    const auto udalosti = pocet_podpora();
    // Counts the technician form of the journal line; the company form is checked once after the
    // loop.
    const auto riadky = v_denniku_krat(" podpora: majiteľ žiada trvalý prístup technikovi Jana — overenie systémom\n");

    const auto o = udel(p.rozsah);
    EXPECT_FALSE(o.ok) << p.nazov;
    EXPECT_EQ(o.chyba, p.veta) << p.nazov;
    EXPECT_EQ(n(), pred) << p.nazov;
    EXPECT_EQ(s.pocet("/api/pair/podpora/trvaly"), ziadosti + (p.poziadavka ? 1 : 0)) << p.nazov;
    EXPECT_EQ(pocet_podpora(), udalosti) << p.nazov;
    // The owner is asked, and the request journalled, only once the session
    // allows a grant.
    EXPECT_EQ(spravca->vyzvy().size(), vyzvy + (p.opytany ? 1 : 0)) << p.nazov;
    // "server_bez_firmy" asks the owner but journals the company form, so only "technik" rows that
    // reach the owner add this line.
    EXPECT_EQ(v_denniku_krat(" podpora: majiteľ žiada trvalý prístup technikovi Jana — overenie systémom\n"),
              riadky + (p.opytany && p.rozsah == "technik" ? 1 : 0))
        << p.nazov;
  }
  // Across every row nothing was stored, no login item exists, no grant was journalled, and the
  // server holds no grant.
  EXPECT_TRUE(n().podpora_trvale.empty());
  EXPECT_FALSE(platforma::autostart_existuje());
  EXPECT_FALSE(v_denniku("povolený"));
  EXPECT_TRUE(s.podpora().registracia(podpora_id)->trvale.empty());
  EXPECT_TRUE(v_denniku(" podpora: majiteľ žiada trvalý prístup celej firme ACME — overenie systémom\n"));
}

// pripraveny(true) leaves the support tasks not started, so the grant itself must start them.
TEST_F(PodporaTrvale, UdelenieUloziRozsahServeraZapneAutostartASpustiUlohy) {
  pripraveny(true);
  // The name carries quotes and a line break, and the company has 100 x's and a BEL. USER is given
  // a control character just below, so the prompt, journal and request must each clean their
  // inputs.
  const std::string technik = "Ján \"Šéf\"\nNovák";
  const std::string firma = "ACME " + std::string(100, 'x') + "\x07";
  s.podpora().relacia_nastav(podpora_id, "r1", technik, firma);
  info_nastav(povolena("r1", technik, true, firma));
  ::setenv("USER", "jano\x01", 1);
  const auto udalosti = pocet_podpora();

  const auto o = udel("technik");
  ASSERT_TRUE(o.ok) << o.chyba;
  ASSERT_EQ(n().podpora_trvale.size(), 1u);
  const auto g = n().podpora_trvale[0];
  // 1000 is the first number this server hands out; the company grant below gets 1001.
  EXPECT_EQ(g.id, 1000u);
  EXPECT_EQ(g.instancia, "dev-server");
  EXPECT_EQ(g.rozsah, "technik");
  // The user and workspace numbers come from the server's answer; the local session facts have
  // none.
  EXPECT_EQ(g.user_id, 101u);
  EXPECT_EQ(g.workspace_id, 501u);
  EXPECT_EQ(g.technik, technik);
  EXPECT_EQ(g.firma, firma);
  // The grant time must parse as an RFC 3339 timestamp.
  EXPECT_TRUE(podpora::rfc3339_citaj(g.udelene)) << g.udelene;
  EXPECT_EQ(g.overenie, "macos-heslo");
  EXPECT_EQ(o.hodnota, jadro::trvaly_pristup_json(g));
  // Reloading from disk gives the same settings, so the grant was saved, not only held in memory.
  EXPECT_EQ(jadro::nastavenia_nacitaj(), n());
  EXPECT_TRUE(platforma::autostart_existuje());
  EXPECT_GT(pocet_podpora(), udalosti);
  EXPECT_TRUE(podpora::podpora(*app).ulohy_spustene.load());

  // The line break goes, the quotes stay; the dialog's own rules are the
  // platform's.
  const std::string popis = "technikovi Ján \"Šéf\"Novák";
  // Only the line break is dropped from the name in the prompt; the quotes stay.
  EXPECT_EQ(spravca->vyzvy(), (std::vector<std::string>{"Dorventis: povoliť trvalý prístup " + popis +
                                                        " — pripojí sa kedykoľvek bez kódu a bez potvrdenia"}));
  EXPECT_TRUE(v_denniku(" podpora: majiteľ žiada trvalý prístup " + popis + " — overenie systémom\n")) << dennik();
  EXPECT_TRUE(v_denniku(" podpora: trvalý prístup #1000 povolený " + popis + " (overenie macos-heslo)\n"));
  const auto z = s.ziadosti("/api/pair/podpora/trvaly");
  ASSERT_EQ(z.size(), 1u);
  // The request carries the device id in the query and the secret as a bearer token. The body's
  // "ucet" is "jano" because the \x01 set in USER is stripped.
  EXPECT_EQ(z[0].metoda + " " + z[0].cesta, "POST /api/pair/podpora/trvaly?id=123456789");
  EXPECT_EQ(z[0].hlavicky.at("authorization"), "Bearer " + tajomstvo);
  EXPECT_EQ(z[0].hlavicky.at("content-type"), "application/json");
  EXPECT_EQ(z[0].telo, R"({"relacia":"r1","rozsah":"technik","overenie":"macos-heslo","ucet":"jano"})");
  EXPECT_EQ(s.podpora().registracia(podpora_id)->trvale, (std::vector<std::uint64_t>{1000}));

  // The company: its name from the server bounded in the prompt.
  ASSERT_TRUE(udel("firma").ok);
  // The company name in the prompt is cut to 60 characters: "ACME " plus 55 of the x's, so the BEL
  // at the end falls past the cut.
  const std::string popis_firmy = "celej firme ACME " + std::string(55, 'x');
  EXPECT_EQ(spravca->vyzvy().back(), "Dorventis: povoliť trvalý prístup " + popis_firmy +
                                         " — pripojí sa kedykoľvek bez kódu a bez potvrdenia");
  EXPECT_TRUE(v_denniku(" podpora: trvalý prístup #1001 povolený " + popis_firmy + " (overenie macos-heslo)\n"));
  ASSERT_EQ(n().podpora_trvale.size(), 2u);
  EXPECT_EQ(n().podpora_trvale[1].rozsah, "firma");
  // The support tasks poll the server, which lists both: nothing is dropped.
  ASSERT_TRUE(pockaj([&] { return s.pocet("/api/pair/podpora/me") >= 1; }));
  // That poll lists both 1000 and 1001, so the device keeps both.
  EXPECT_EQ(n().podpora_trvale.size(), 2u);
}

TEST_F(PodporaTrvale, OdpovedServeraRozhodujeANahradzaRovnakeCislo) {
  pripraveny();
  s.podpora().relacia_nastav(podpora_id, "r1", "Jana");
  info_nastav(povolena("r1", "Jana"));
  s.odpoved_nastav("/api/pair/podpora/trvaly", odpoved(200, R"({"trvaly":{"id":7}})"));
  auto o = udel("technik");
  ASSERT_TRUE(o.ok) << o.chyba;
  // Whatever the answer omits comes out as an empty string or null. The confirmation method is
  // still the local one.
  EXPECT_EQ(o.hodnota.dump(),
            R"({"id":7,"instancia":"","rozsah":"","user_id":null,"workspace_id":null,"technik":"","firma":"","udelene":"","overenie":"macos-heslo"})");
  EXPECT_TRUE(platforma::autostart_existuje());

  // The login item cannot be written: the grant stands, the journal says so.
  std::filesystem::remove(*platforma::autostart_cesta());
  std::filesystem::remove(platforma::autostart_cesta()->parent_path());
  test::zapis(platforma::autostart_cesta()->parent_path(), "nie je priečinok");
  // The same number 7 comes back with other fields: it must replace the stored grant, not be
  // added. A user_id of -1 is stored as absent.
  s.odpoved_nastav("/api/pair/podpora/trvaly",
                   odpoved(200, R"({"trvaly":{"id":7,"rozsah":"firma","user_id":-1,"workspace_id":3,"firma":"ACME"}})"));
  o = udel("technik");
  ASSERT_TRUE(o.ok) << o.chyba;
  ASSERT_EQ(n().podpora_trvale.size(), 1u);
  EXPECT_EQ(n().podpora_trvale[0].rozsah, "firma");
  EXPECT_EQ(n().podpora_trvale[0].user_id, std::nullopt);
  EXPECT_EQ(n().podpora_trvale[0].workspace_id, 3u);
  const auto d = dennik();
  const auto chyba = d.find(" podpora: automatický štart sa nezapol: ");
  const auto povoleny = d.rfind(" podpora: trvalý prístup #7 povolený technikovi Jana (overenie macos-heslo)\n");
  ASSERT_NE(chyba, std::string::npos) << d;
  ASSERT_NE(povoleny, std::string::npos) << d;
  // rfind finds the journal line of the second grant; the login item's failure is journalled
  // before it.
  EXPECT_LT(chyba, povoleny);
}

TEST_F(PodporaTrvale, ZrusenieAjBezServeraAAutostartSleduje) {
  pripraveny();
  jadro::TrvalyPristup a, b;
  a.id = 5;
  b.id = 6;
  // Two grants here and on the server, with the login item on.
  app->jadro().nastavenia_zmen([&](jadro::Nastavenia& m) { m.podpora_trvale = {a, b}; });
  s.podpora().trvale_nastav(podpora_id, {5, 6});
  ASSERT_EQ(platforma::autostart_nastav(true), std::nullopt);

  const auto udalosti = pocet_podpora();
  // Revoking 5 keeps the login item because grant 6 remains.
  EXPECT_EQ(zrus(5).hodnota, nullptr);
  EXPECT_EQ(n().podpora_trvale, (std::vector<jadro::TrvalyPristup>{b}));
  EXPECT_EQ(jadro::nastavenia_nacitaj(), n());
  EXPECT_TRUE(platforma::autostart_existuje());
  EXPECT_TRUE(v_denniku(" podpora: majiteľ zrušil trvalý prístup #5\n"));
  EXPECT_FALSE(v_denniku("nedostupný"));
  EXPECT_EQ(s.podpora().zrusene(),
            (std::vector<std::pair<std::uint64_t, std::string>>{{5, "majiteľ zrušil v Dorventise"}}));
  const auto z = s.ziadosti("/api/pair/podpora/trvaly/zrus");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].cesta, "/api/pair/podpora/trvaly/zrus?id=123456789");
  EXPECT_EQ(z[0].hlavicky.at("authorization"), "Bearer " + tajomstvo);
  EXPECT_EQ(z[0].telo, R"({"trvaly":5,"dovod":"majiteľ zrušil v Dorventise"})");
  EXPECT_GT(pocet_podpora(), udalosti);
  EXPECT_TRUE(podnet_cakal());

  // The server cannot be reached: the last grant goes here all the same,
  // and the login item with it.
  api_nastav("http://127.0.0.1:1");
  // With the server unreachable, the revoke still succeeds here. The last grant goes, so the login
  // item goes with it.
  EXPECT_EQ(zrus(6).hodnota, nullptr);
  EXPECT_TRUE(n().podpora_trvale.empty());
  EXPECT_FALSE(platforma::autostart_existuje());
  EXPECT_TRUE(v_denniku(" podpora: majiteľ zrušil trvalý prístup #6\n"));
  EXPECT_TRUE(v_denniku(" podpora: server teraz nedostupný — zrušenie sa dokončí pri najbližšom spojení\n"));
  EXPECT_TRUE(podnet_cakal());

  // The next poll that still finds it on the server revokes it there.
  api_nastav(s.adresa());
  // The next cycle still finds 6 on the server and revokes it there with its own reason.
  zapni_bez_uloh();
  cyklus();
  EXPECT_EQ(s.podpora().zrusene().back(), (std::pair<std::uint64_t, std::string>{6, "zariadenie prístup nemá"}));
  EXPECT_TRUE(s.podpora().registracia(podpora_id)->trvale.empty());

  // A grant not held here: saved unchanged, journalled, still revoked there.
  const auto ulozene = test::citaj(data / "tellavora.json");
  // An unknown number leaves the settings file unchanged byte for byte, yet it is still journalled
  // and sent to the server.
  EXPECT_EQ(zrus(77).hodnota, nullptr);
  EXPECT_EQ(test::citaj(data / "tellavora.json"), ulozene);
  EXPECT_TRUE(v_denniku(" podpora: majiteľ zrušil trvalý prístup #77\n"));
  EXPECT_EQ(s.podpora().zrusene().back().first, 77u);
}

// A poll whose answer the server made before it stored a new grant (the
// grant is not in its list) arrives after the grant was stored here: the
// grant stays. The same answer read later drops it, as it should.
TEST_F(PodporaTrvale, UdeleniePocasPolluPrezije) {
  pripraveny();
  zapni_bez_uloh();
  // A second server whose poll handler blocks, so a poll can be held mid-flight.
  devserver::Server pomaly;
  devserver::PodporaApi::Registracia r;
  r.id = podpora_id;
  r.tajomstvo = tajomstvo;
  pomaly.podpora().registracia_pridaj(r);
  std::promise<void> prisiel;
  std::promise<void> pusti;
  std::shared_future<void> pustene = pusti.get_future().share();
  std::atomic<bool> prvy{true};
  // The first poll reports its arrival, and every poll waits for the release. The shared_future is
  // copied in so the server thread can wait on it.
  pomaly.podpora().poll_sleduj([&, pustene] {
    if (prvy.exchange(false)) prisiel.set_value();
    pustene.wait();
  });
  // The server's thread is let go whatever the test's outcome.
  struct Pusti {
    // If an ASSERT ends the test early, the destructor releases the blocked server thread so the
    // server can stop. hotovo prevents a second set_value, which would throw.
    std::promise<void>& p;
    bool hotovo = false;
    ~Pusti() {
      if (!hotovo) p.set_value();
    }
  } pusti_vzdy{pusti};

  api_nastav(pomaly.adresa());
  // One support cycle runs on the app's strand against the slow server, as a future the test can
  // wait on.
  auto cyklus_bezi = boost::asio::co_spawn(boost::asio::make_strand(app->prostredie().io()), podpora::podpora_cyklus(*app), boost::asio::use_future);
  // The poll has reached the slow server, whose answer lists no grant, made before the grant
  // exists.
  ASSERT_EQ(prisiel.get_future().wait_for(30s), std::future_status::ready);

  // The grant goes through the main server while that poll hangs.
  api_nastav(s.adresa());
  s.podpora().relacia_nastav(podpora_id, "r1", "Jana");
  info_nastav(povolena("r1", "Jana"));
  ASSERT_TRUE(udel("technik").ok);
  ASSERT_EQ(n().podpora_trvale.size(), 1u);

  pusti_vzdy.hotovo = true;
  pusti.set_value();
  ASSERT_EQ(cyklus_bezi.wait_for(30s), std::future_status::ready);
  // The stale list arrives after the grant was stored, and the grant survives.
  EXPECT_EQ(cyklus_bezi.get(), podpora::Pokracovanie::bezne);
  EXPECT_EQ(n().podpora_trvale.size(), 1u);
  EXPECT_FALSE(v_denniku("zrušený zo servera"));
  EXPECT_TRUE(pomaly.podpora().zrusene().empty());
  EXPECT_TRUE(platforma::autostart_existuje());

  // A fresh cycle against the slow server, which still lists no grant, now removes it.
  api_nastav(pomaly.adresa());
  cyklus();
  EXPECT_TRUE(n().podpora_trvale.empty());
  EXPECT_TRUE(v_denniku(" podpora: trvalý prístup [1000] zrušený zo servera — mažem\n")) << dennik();
}

}  // namespace

namespace {

// The unset case expects an empty string, and so does the \xff case: that byte is not valid UTF-8.
TEST(UcetZisti, PremennaUserBezRiadiacichZnakovNajviac80) {
  struct Pripad {
    const char* user;  // nullptr: unset
    std::string ucet;
  };
  // "ľ" plus 99 a's is 100 characters and 101 bytes. The expected "ľ" plus 79 a's shows the limit
  // of 80 counts characters, not bytes.
  const std::string dlhe = "ľ" + std::string(99, 'a');
  const Pripad pripady[] = {
      {nullptr, ""},
      {"jano\x01\x7f\xc2\x85", "jano"},
      {dlhe.c_str(), "ľ" + std::string(79, 'a')},
      {"\xff" "jano", ""},
  };
  // Each case sets or unsets USER before the call, since ucet_zisti reads the process environment.
  for (const auto& p : pripady) {
    if (p.user) {
      ::setenv("USER", p.user, 1);
    } else {
      ::unsetenv("USER");
    }
    EXPECT_EQ(podpora::ucet_zisti(), p.ucet) << (p.user ? p.user : "(unset)");
  }
}

}  // namespace
