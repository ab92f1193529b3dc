// Telemetry through the watchdog loop on a clock 100 times faster: the first
// cycle sends one report with the 20 keys in byte order and this machine's
// facts, the next follows no sooner than 300 s, and the clock offset follows
// the server's Date header.
#include <gtest/gtest.h>

#include <ctime>

#include "pomocka_sprava.hpp"
#include "sprava/diagnostika.hpp"
#include "sprava/hliadka.hpp"
#include "sprava/telemetria.hpp"
#include "sprava/zariadenie.hpp"

namespace {

using namespace std::chrono_literals;

std::string http_datum(std::int64_t unix_s) {
  const std::time_t t = static_cast<std::time_t>(unix_s);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

class TelemetriaTest : public test::SpravaTest {
 protected:
  void SetUp() override {
    SpravaTest::SetUp();
    jadro::Nastavenia n;
    n.api_url = s.adresa();
    n.token = s.token();
    n.kiosk = true;
    zostav(n, 100.0);
  }
  devserver::Server s;
};

TEST_F(TelemetriaTest, PrvyCyklusPosleSpravuDalsiaAzPo300s) {
  // The server's clock is 1,000 s ahead of the device's.
  devserver::Odpoved o;
  o.telo = "{}";
  const auto pri_nastaveni = jadro::cas_zisti();
  o.hlavicky.emplace_back("Date", http_datum(pri_nastaveni + 1000));
  s.odpoved_nastav("/api/pair/me", o);
  jadro::dennik_zapis("prvý riadok");
  sprava::hliadka_spusti(*app);
  ASSERT_TRUE(pockaj([&] { return s.pocet("/api/pair/telemetria") >= 1; }));

  const auto prva = s.ziadosti("/api/pair/telemetria").front();
  EXPECT_EQ(prva.hlavicky.at("authorization"), "Bearer " + s.token());
  EXPECT_EQ(prva.hlavicky.at("content-type"), "application/json");
  const auto t = nlohmann::ordered_json::parse(prva.telo);
  std::vector<std::string> kluce;
  for (const auto& [k, v] : t.items()) kluce.push_back(k);
  const std::vector<std::string> ocakavane = {
      "android", "appka",      "dennik",   "diagnostika",     "ip",     "jadier",     "kiosk",
      "miesto_celkom_gb", "miesto_volne_gb", "model",    "obrazovka", "odchylka_s", "os",  "pamat_celkom_mb",
      "pasmo",   "platforma",  "uptime_s", "vyrobca",         "webview", "zalohy"};
  EXPECT_EQ(kluce, ocakavane);

  // This machine's own facts.
  EXPECT_FALSE(t["os"].get<std::string>().empty());
  EXPECT_EQ(t["android"], t["os"]);
  EXPECT_EQ(t["appka"], "0.8.4");
  EXPECT_EQ(t["platforma"], "linux");
  EXPECT_EQ(t["webview"], "WebKitGTK");
  EXPECT_GE(t["jadier"].get<std::int64_t>(), 1);
  EXPECT_GT(t["pamat_celkom_mb"].get<std::int64_t>(), 64);
  EXPECT_GT(t["miesto_celkom_gb"].get<double>(), 0.0);
  EXPECT_GE(t["miesto_celkom_gb"].get<double>(), t["miesto_volne_gb"].get<double>());
  EXPECT_GT(t["uptime_s"].get<std::int64_t>(), 0);
  EXPECT_EQ(t["kiosk"], true);
  EXPECT_EQ(t["obrazovka"], "");  // no window `main`
  EXPECT_EQ(t["zalohy"], "");
  EXPECT_TRUE(t["diagnostika"].is_null());
  if (const auto ip = sprava::ip_miestna_zisti()) {
    EXPECT_EQ(t["ip"], ip->to_string());
  } else {
    EXPECT_TRUE(t["ip"].is_null());
  }
  EXPECT_NE(t["dennik"].get<std::string>().find("prvý riadok"), std::string::npos);
  const auto odchylka = t["odchylka_s"].get<std::int64_t>();
  // The answer's date was 1,000 s ahead when it was set; the time until it was
  // read (100 s of this clock per real second, many on a busy machine) comes off.
  EXPECT_GE(odchylka, 1000 - (jadro::cas_zisti() - pri_nastaveni) - 1);
  EXPECT_LE(odchylka, 1000);
  EXPECT_EQ(app->jadro().beh_klonuj().odchylka_s, odchylka);

  // The next report: only after 300 s of the program's clock, while the
  // cycles go on every 30 s.
  ASSERT_TRUE(pockaj([&] { return s.pocet("/api/pair/telemetria") >= 2; }, 60s));
  const auto spravy = s.ziadosti("/api/pair/telemetria");
  const double medzera_s = std::chrono::duration<double>(spravy[1].kedy - spravy[0].kedy).count() * 100.0;
  EXPECT_GE(medzera_s, 299.0);
  std::size_t cykly = 0;
  for (const auto& z : s.ziadosti("/api/pair/me")) cykly += z.kedy > spravy[0].kedy && z.kedy < spravy[1].kedy;
  EXPECT_GE(cykly, 5u);
}

TEST_F(TelemetriaTest, NesparovaneNicAChybaServeraAjTakPeciatkuje) {
  app->jadro().nastavenia_zmen([](jadro::Nastavenia& n) { n.token.clear(); });
  spusti_void([this]() { return sprava::telemetria_posli(*app); });
  EXPECT_EQ(s.pocet("/api/pair/telemetria"), 0u);
  EXPECT_EQ(app->jadro().beh_klonuj().posledna_telemetria, 0);

  app->jadro().nastavenia_zmen([&](jadro::Nastavenia& n) {
    n.token = s.token();
    n.posledna_diagnostika = "IP 10.0.0.2";
  });
  devserver::Odpoved chyba;
  chyba.stav = 500;
  s.odpoved_nastav("/api/pair/telemetria", chyba);
  spusti_void([this]() { return sprava::telemetria_posli(*app); });
  ASSERT_EQ(s.pocet("/api/pair/telemetria"), 1u);
  EXPECT_EQ(nlohmann::json::parse(s.ziadosti("/api/pair/telemetria")[0].telo)["diagnostika"], "IP 10.0.0.2");
  EXPECT_NEAR(static_cast<double>(app->jadro().beh_klonuj().posledna_telemetria),
              static_cast<double>(jadro::cas_zisti()), 5.0);
}

TEST_F(TelemetriaTest, ObrazovkaJeMonitorHlavnehoOkna) {
  // `main` lies on the second monitor, not the primary one.
  platforma::OknoParametre p;
  p.label = "main";
  std::string chyba;
  auto* okno = static_cast<test::ZaznamoveOkno*>(shell->okno_vytvor(p, chyba));
  ASSERT_TRUE(okno) << chyba;
  const platforma::MonitorOkien hlavny{"A", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true};
  const platforma::MonitorOkien druhy{"B", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, 2.0, false};
  shell->monitory_zoznam = {hlavny, druhy};
  struct Pripad {
    std::optional<platforma::MonitorOkien> monitor;
    const char* obrazovka;
  };
  const Pripad pripady[] = {{druhy, "2560×1440"}, {hlavny, "1920×1080"}, {std::nullopt, ""}};
  for (const auto& c : pripady) {
    app->hlavne().vykonaj([&] { okno->na_monitore = c.monitor; });
    const auto pred = s.pocet("/api/pair/telemetria");
    spusti_void([this]() { return sprava::telemetria_posli(*app); });
    ASSERT_EQ(s.pocet("/api/pair/telemetria"), pred + 1);
    EXPECT_EQ(nlohmann::json::parse(s.ziadosti("/api/pair/telemetria").back().telo)["obrazovka"], c.obrazovka);
  }
}

}  // namespace
