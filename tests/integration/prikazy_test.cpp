// The remote commands end to end: the loopback server hands each command out
// in the assignment, one watchdog cycle runs it, and the report carries the
// command text as sent and the result text.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <boost/asio.hpp>

#include "fakes/zariadenie.hpp"
#include "jadro/pin.hpp"
#include "jadro/restart.hpp"
#include "kiosk/zamok.hpp"
#include "pomocka_sprava.hpp"
#include "sprava/hliadka.hpp"
#include "sprava/snimka.hpp"
#include "sprava/zariadenie.hpp"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using asio::ip::tcp;

// A shell that also notes when the program asked to exit.
class RestartShell : public test::ZnackovyShell {
 public:
  void ukoncenie_ziadaj(std::optional<int> kod) override {
    {
      std::lock_guard g(m_);
      ukoncenie_ = std::chrono::steady_clock::now();
    }
    ZnackovyShell::ukoncenie_ziadaj(kod);
  }
  std::optional<std::chrono::steady_clock::time_point> ukoncenie() {
    std::lock_guard g(m_);
    return ukoncenie_;
  }

 private:
  std::mutex m_;
  std::optional<std::chrono::steady_clock::time_point> ukoncenie_;
};

struct Rozmery {
  int sirka = 0, vyska = 0;
};

// Decodes a JPEG's header and pixels; nothing when it is no JPEG.
std::optional<Rozmery> jpeg_dekoduj(const std::string& jpeg) {
  tjhandle h = tjInitDecompress();
  int w = 0, v = 0, sub = 0, farby = 0;
  std::optional<Rozmery> r;
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
  if (tjDecompressHeader3(h, data, jpeg.size(), &w, &v, &sub, &farby) == 0) {
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(v) * 3);
    if (tjDecompress2(h, data, jpeg.size(), px.data(), w, 0, v, TJPF_RGB, 0) == 0) r = Rozmery{w, v};
  }
  tjDestroy(h);
  return r;
}

class PrikazyTest : public test::SpravaTest {
 protected:
  void SetUp() override {
    SpravaTest::SetUp();
    jadro::Nastavenia n;
    n.api_url = s.adresa();
    n.token = s.token();
    n.kiosk = true;
    // Waits of the program's clock run 100 times faster.
    hodiny = std::make_shared<jadro::ZrychleneHodiny>(100.0, static_cast<std::int64_t>(std::time(nullptr)));
    jadro::hodiny_nastav(hodiny);
    restart_shell = std::make_shared<RestartShell>();
    shell = restart_shell;
    app = std::make_unique<jadro::Aplikacia>(n, shell, hlavne.hlavne);
    std::string chyba;
    platforma::OknoParametre p;
    p.label = "main";
    okno = static_cast<test::ZaznamoveOkno*>(shell->okno_vytvor(p, chyba));
    programy->nainstalovane = {"AnyDesk"};
    sprava::Zariadenie z;
    z.obrazovka = obrazovka;
    z.system = std::make_shared<test::FalosnySystem>();
    z.programy = programy;
    z.miestna_ip = [] { return asio::ip::make_address_v4("127.0.0.1"); };
    sprava::zariadenie_nastav(*app, z);
  }

  // Hands the command out, runs one cycle, answers the report's result.
  std::string vykonaj(const std::string& prikaz) {
    const auto pred = s.pocet("/api/pair/prikaz-hotovo");
    s.prikaz_nastav(prikaz);
    spusti_void([this]() { return sprava::hliadka_dopytuj(*app); });
    const auto hotovo = s.ziadosti("/api/pair/prikaz-hotovo");
    if (hotovo.size() != pred + 1) return "<žiadne hlásenie>";
    const auto telo = nlohmann::json::parse(hotovo.back().telo);
    EXPECT_EQ(telo.size(), 2u);
    EXPECT_EQ(telo.at("prikaz"), prikaz);
    EXPECT_EQ(hotovo.back().hlavicky.at("authorization"), "Bearer " + s.token());
    return telo.at("vysledok").get<std::string>();
  }

  devserver::Server s;
  std::shared_ptr<RestartShell> restart_shell;
  test::ZaznamoveOkno* okno = nullptr;
  std::shared_ptr<test::FalosnaObrazovka> obrazovka = std::make_shared<test::FalosnaObrazovka>();
  std::shared_ptr<test::FalosneProgramy> programy = std::make_shared<test::FalosneProgramy>();
};

TEST_F(PrikazyTest, KazdyPrikazDostaneSvojVysledok) {
  asio::io_context io;
  tcp::acceptor otvoreny(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
  const auto port = std::to_string(otvoreny.local_endpoint().port());
  std::string zatvoreny;
  {
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    zatvoreny = std::to_string(a.local_endpoint().port());
  }
  struct Pripad {
    std::string prikaz;
    std::string vysledok;
  };
  const std::vector<Pripad> pripady = {
      {"tcp:127.0.0.1:" + port, "127.0.0.1:" + port + " spojenie prešlo"},
      {"tcp:127.0.0.1:" + zatvoreny, "127.0.0.1:" + zatvoreny + " spojenie neprešlo"},
      {"tcp:[127.0.0.1]:" + port, "127.0.0.1:" + port + " spojenie prešlo"},
      {"snimka", "snímka odoslaná"},
      {"sken_tlac:" + port, "port " + port + ": 127.0.0.1"},
      {"nastav_pin:12-34", "PIN nastavený"},
      {"nastav_pin:123", "PIN má 4 až 8 číslic"},
      {"zaloha_zmaz: chýba ", "záloha „chýba“ neexistuje"},
      {"cookies_zmaz", "cookies zmazané, prihlásenie odstránené"},
      {"obnov_stranku", "stránka obnovená"},
      {"cookies_obnov:chýba", "záloha „chýba“ neexistuje"},
      {"cookies_zaloha", "Kiosk nemá žiadne prihlásenie, ktoré by sa dalo zálohovať"},
      {"spusti_anydesk", "AnyDesk spustený"},
      {"spusti_teamviewer", "TeamViewer na Macu nie je nainštalovaný"},
      {"spusti_teamviewer_servis", "TeamViewer na Macu nie je nainštalovaný"},
      {"vzdialena_plocha:r-1", "plocha: neplatná relácia"},
      {"vzdialena_plocha_koniec", "plocha: nebežala"},
      {"zaloha_kopia_zmaz", "na macOS nie je servisná kópia"},
      {"foo:bar", "foo: na macOS nepodporované"},
      {"Snimka", "Snimka: na macOS nepodporované"},
      {":x", ": na macOS nepodporované"},
  };
  for (const auto& p : pripady) EXPECT_EQ(vykonaj(p.prikaz), p.vysledok) << p.prikaz;

  // The PIN: the report carried the digits as sent; the journal and the
  // interface's last command show it masked; the new PIN holds.
  EXPECT_TRUE(v_denniku(" príkaz nastav_pin:… → PIN nastavený\n")) << dennik();
  EXPECT_FALSE(v_denniku("12-34"));
  EXPECT_EQ(jadro::pin_skontroluj(app->jadro(), "1234"), std::nullopt);
  // The screenshot: one JPEG that decodes, within the limits.
  const auto snimky = s.ziadosti("/api/pair/snimka");
  ASSERT_EQ(snimky.size(), 1u);
  EXPECT_EQ(snimky[0].hlavicky.at("content-type"), "image/jpeg");
  EXPECT_LE(snimky[0].telo.size(), sprava::snimka_max_bajtov);
  const auto r = jpeg_dekoduj(snimky[0].telo);
  ASSERT_TRUE(r);
  EXPECT_LE(std::max(r->sirka, r->vyska), 1280);
  EXPECT_EQ(r->sirka * 1600, r->vyska * 2560);
  EXPECT_EQ(programy->spustene(), std::vector<std::string>{"/opt/AnyDesk/bin"});
}

TEST_F(PrikazyTest, PinVHlaseniPresneAkoPrisielAVRozhraniZamaskovany) {
  EXPECT_EQ(vykonaj("nastav_pin: 5678 "), "PIN nastavený");
  const auto b = app->jadro().beh_klonuj();
  EXPECT_EQ(b.posledny_prikaz, "nastav_pin:…");
  EXPECT_EQ(b.posledny_vysledok, "PIN nastavený");
  // The server saw its own text in the report and stopped sending it.
  spusti_void([this]() { return sprava::hliadka_dopytuj(*app); });
  EXPECT_EQ(s.pocet("/api/pair/prikaz-hotovo"), 1u);
}

TEST_F(PrikazyTest, DiagnostikaSaUlozi) {
  const std::string text = vykonaj("diagnostika");
  EXPECT_EQ(text.rfind("IP 127.0.0.1 · API DNS 127.0.0.1 · API " + std::to_string(s.port()) + " ✓ · API TLS ✗ ", 0),
            0u)
      << text;
  EXPECT_EQ(app->jadro().nastavenia_ziskaj().posledna_diagnostika, text);
}

TEST_F(PrikazyTest, CookiesZmazBezOknaNehlasiUspech) {
  okno->zatvorene = true;
  EXPECT_EQ(vykonaj("cookies_zmaz"), "bez okna");
}

TEST_F(PrikazyTest, SnimkaChybyAZlyhanieNahratia) {
  devserver::Odpoved o;
  o.stav = 413;
  s.odpoved_nastav("/api/pair/snimka", o);
  EXPECT_EQ(vykonaj("snimka"), "snímka: HTTP 413");
  obrazovka->chyba = "obrazovka nie je dostupná (žiadny displej X11)";
  EXPECT_EQ(vykonaj("snimka"), "obrazovka nie je dostupná (žiadny displej X11)");
  EXPECT_EQ(s.pocet("/api/pair/snimka"), 1u);
}

TEST_F(PrikazyTest, OdomknutieDocasneAZnovaZamknutie) {
  ASSERT_TRUE(kiosk::kiosk_zamknute(*app));
  okno->vymaz();
  const auto start = jadro::cas_zisti();
  EXPECT_EQ(vykonaj("odomkni_docasne:2"), "rozhranie odomknuté na 2 min");
  EXPECT_FALSE(kiosk::kiosk_zamknute(*app));
  const auto odomknute_do = app->jadro().beh_klonuj().odomknute_do;
  EXPECT_GE(odomknute_do, start + 120);
  EXPECT_LE(odomknute_do, jadro::cas_zisti() + 120);
  auto volania = okno->volania();
  ASSERT_FALSE(volania.empty());
  EXPECT_EQ(volania.front(), "cela_obrazovka:0");
  // 121 s later (1.21 s at this clock) the re-lock task applies the lock.
  EXPECT_TRUE(pockaj([&] {
    const auto v = okno->volania();
    return std::find(v.begin(), v.end(), "cela_obrazovka:1") != v.end();
  }));
  EXPECT_GE(jadro::cas_zisti(), start + 121);
  EXPECT_TRUE(kiosk::kiosk_zamknute(*app));
}

TEST_F(PrikazyTest, RestartAzPoHlaseni) {
  EXPECT_EQ(vykonaj("restart_aplikacie"), "reštartujem aplikáciu");
  const auto hlasenie = s.ziadosti("/api/pair/prikaz-hotovo").back().kedy;
  ASSERT_TRUE(pockaj([&] { return restart_shell->ukoncenie().has_value(); }));
  EXPECT_LT(hlasenie, *restart_shell->ukoncenie());
  EXPECT_TRUE(jadro::restart_ziadany());
  const auto u = restart_shell->zaznam();
  EXPECT_NE(std::find(u.begin(), u.end(), "ukoncenie:0"), u.end());
}

}  // namespace
