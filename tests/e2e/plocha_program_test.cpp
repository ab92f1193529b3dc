// The real program under a private Xvfb with two RandR monitors, against the
// development server (in-process, loopback) acting as the technician: a
// support request opens the support session socket with the support secret;
// "info" lists the monitors with the primary first; a request for consent
// shows in the session bar, and a click on Allow in the bar's web view admits
// the technician; End in the bar gives the computer back (relocked, bar
// closed, keep-awake child gone, a fresh support code asked for). A session
// started while another runs replaces it only after the old one's end.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>

#include "plocha.hpp"
#include "podpora.hpp"
#include "pomocka.hpp"
#include "program.hpp"
#include "server.hpp"
#include "xvfb.hpp"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

const std::string titulok_pruhu = "Dorventis — vzdialená podpora";
// The bar's Allow and End buttons.
constexpr int povolit[] = {0x2f, 0x6b, 0xff};
constexpr int ukoncit[] = {0xc4, 0x31, 0x2b};

// Two monitors side by side on the Xvfb screen, the right one primary.
// Answers the left one's name atom (its identifier in "info").
Atom monitory_nastav() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return None;
  const Window koren = DefaultRootWindow(d);
  Atom vlavo = XInternAtom(d, "VLAVO", False);
  for (auto [meno, x, hlavny] : {std::tuple{"VLAVO", 0, false}, std::tuple{"VPRAVO", 700, true}}) {
    XRRMonitorInfo* m = XRRAllocateMonitor(d, 0);
    m->name = XInternAtom(d, meno, False);
    m->primary = hlavny;
    m->x = x;
    m->y = 0;
    m->width = 700;
    m->height = 900;
    m->mwidth = 185;
    m->mheight = 238;
    XRRSetMonitor(d, koren, m);
    XRRFreeMonitors(m);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return vlavo;
}

// The program's children of one kind (by the kernel's command name).
std::vector<pid_t> deti(pid_t rodic, const std::string& meno) {
  std::vector<pid_t> v;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string n = e.path().filename().string();
    if (n.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(e.path() / "stat");
    std::string stat;
    std::getline(f, stat);
    const auto a = stat.find('('), b = stat.rfind(')');
    if (a == std::string::npos || b == std::string::npos) continue;
    std::istringstream zvysok(stat.substr(b + 2));
    char stav = 0;
    pid_t ppid = 0;
    zvysok >> stav >> ppid;
    if (ppid == rodic && stat.substr(a + 1, b - a - 1) == meno) v.push_back(std::stoi(n));
  }
  return v;
}

std::string nova_relacia() {
  static std::mt19937_64 g(std::random_device{}());
  std::string r;
  for (int i = 0; i < 32; ++i) r += "0123456789abcdef"[g() % 16];
  return r;
}

class PlochaProgram : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    xvfb_ = std::make_unique<e2e::Xvfb>();
    vlavo_ = monitory_nastav();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    test::zapis(data / "tellavora.json", "{\"api_url\":\"" + server_.adresa() + "\"}");
    program_ = std::make_unique<e2e::Program>();
    // The support screen registers for support and gets a code.
    ASSERT_TRUE(devserver::Server::pockaj(
        [&] {
          const auto r = server_.podpora().registracie();
          return r.size() == 1 && !r[0].kod.empty() && server_.podpora_signal_otvorene() > 0;
        },
        90s))
        << dennik();
    registracia_ = server_.podpora().registracie().front();
  }
  void TearDown() override {
    program_.reset();
    xvfb_.reset();
    DocasnyDomov::TearDown();
  }

  std::string dennik() { return test::citaj(data / "dennik.log"); }
  // Where the journal line (its text after the time) ends, from `od` on;
  // npos after the limit.
  std::size_t pockaj_riadok(const std::string& riadok, std::size_t od = 0, std::chrono::seconds limit = 60s) {
    std::size_t i = std::string::npos;
    devserver::Server::pockaj(
        [&] {
          const auto d = dennik();
          i = d.find(" " + riadok + "\n", std::min(od, d.size()));
          return i != std::string::npos;
        },
        limit);
    if (i == std::string::npos) {
      ADD_FAILURE() << "no journal line \"" << riadok << "\" in:\n" << dennik().substr(std::min(od, dennik().size()));
      return i;
    }
    return i + riadok.size() + 2;
  }

  // A technician's request through the support poll, nudged at once; waits
  // for the session socket and its "info".
  std::optional<json> zacni(const std::string& r) {
    server_.podpora().relacia_nastav(registracia_.id, r, "Ján Technik");
    server_.podpora_podnet_posli();
    std::optional<json> info;
    devserver::Server::pockaj(
        [&] {
          const auto z = server_.plocha().zaznam(r);
          const auto s = server_.plocha().spravy(r, "info");
          if (z && z->otvorene && !s.empty()) info = json::parse(s.front());
          return info.has_value();
        },
        60s);
    return info;
  }

  // Clicks the middle of the bar's button of that colour until `hotovo`
  // holds; answers whether it did.
  bool klikni_v_pruhu(const int (&farba)[3], const std::function<bool()>& hotovo) {
    return e2e::pumpuj_kym(
        [&] {
          if (hotovo()) return true;
          const auto pruh = e2e::okno_obdlznik(titulok_pruhu);
          std::string rgb;
          int w = 0;
          if (!pruh || !e2e::snimka_uloz(artefakt_, &rgb, &w)) return false;
          const auto bod = e2e::stred_farby(rgb, w, *pruh, farba[0], farba[1], farba[2]);
          if (bod) e2e::klikni(bod->first, bod->second);
          return e2e::pumpuj_kym(hotovo, 2s);
        },
        60s);
  }

  bool farba_v_pruhu(const int (&farba)[3]) {
    const auto pruh = e2e::okno_obdlznik(titulok_pruhu);
    std::string rgb;
    int w = 0;
    return pruh && e2e::snimka_uloz(artefakt_, &rgb, &w) &&
           e2e::stred_farby(rgb, w, *pruh, farba[0], farba[1], farba[2]).has_value();
  }

  bool potvrdene(const std::string& r) {
    for (const auto& s : server_.plocha().spravy(r, "potvrdenie"))
      if (json::parse(s).value("ok", false)) return true;
    return false;
  }

  void poziadaj_o_suhlas(const std::string& r) {
    ASSERT_TRUE(server_.plocha().posli(
        r, {true, R"({"t":"nastavenie","v":2,"rezim":"suhlas","potvrdenie":"ano","technik":"Ján Technik"})"}));
  }

  devserver::Server server_;
  std::unique_ptr<e2e::Xvfb> xvfb_;
  Atom vlavo_ = None;
  std::unique_ptr<e2e::Program> program_;
  devserver::PodporaApi::Registracia registracia_;
  const std::filesystem::path artefakt_ = std::filesystem::path(TV_ARTEFAKTY) / "plocha_pruh.png";
};

TEST_F(PlochaProgram, SuhlasVPruhuAKoniecVratiZariadenie) {
  const std::string r = nova_relacia();
  const auto info = zacni(r);
  ASSERT_TRUE(info) << dennik();

  // The support session address with the support secret, nothing else.
  const auto z = server_.ziadosti("/api/pair/podpora/plocha");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].cesta, "/api/pair/podpora/plocha?id=" + registracia_.id + "&r=" + r);
  EXPECT_EQ(z[0].hlavicky.at("authorization"), "Bearer " + registracia_.tajomstvo);
  EXPECT_FALSE(z[0].ma_hlavicku("user-agent"));

  // "info": the primary monitor first, and the selection is on it.
  const auto& m = (*info)["monitory"];
  ASSERT_TRUE(m.is_array());
  ASSERT_GE(m.size(), 2u) << info->dump();
  EXPECT_EQ(m[0]["hlavny"], true) << info->dump();
  EXPECT_EQ(m[0]["id"], 0);
  EXPECT_EQ(m[0]["nazov"], "Hlavná obrazovka");
  EXPECT_EQ(m[0]["w"], 700.0);
  EXPECT_EQ(m[0]["h"], 900.0);
  bool vlavo = false;
  for (std::size_t i = 1; i < m.size(); ++i) {
    EXPECT_EQ(m[i]["hlavny"], false) << info->dump();
    if (m[i]["id"] == static_cast<std::uint64_t>(vlavo_)) vlavo = m[i]["w"] == 700.0;
  }
  EXPECT_TRUE(vlavo) << info->dump();
  EXPECT_EQ((*info)["w"], 700);
  EXPECT_EQ((*info)["h"], 900);
  EXPECT_EQ((*info)["monitor"], 0);
  EXPECT_EQ(deti(program_->pid(), "systemd-inhibit").size(), 1u) << "the keep-awake child runs";

  // Consent asked in the bar; Allow clicked in its web view admits.
  poziadaj_o_suhlas(r);
  ASSERT_TRUE(klikni_v_pruhu(povolit, [&] { return potvrdene(r); })) << dennik();
  auto i = pockaj_riadok("vzdialená plocha: obsluha povolila prístup");
  const auto odomknute = pockaj_riadok("vzdialená plocha: technik pripojený, kiosk odomknutý", i);

  // End in the bar.
  const auto kody_pred = server_.pocet("/api/pair/podpora/kod");
  ASSERT_TRUE(klikni_v_pruhu(ukoncit, [&] { return dennik().find("vzdialená plocha: koniec (", odomknute) !=
                                                    std::string::npos; }))
      << dennik();
  i = pockaj_riadok("vzdialená plocha: koniec (ukončené na zariadení)", odomknute);
  pockaj_riadok("vzdialená plocha: ukončená, kiosk zamknutý späť", i);
  ASSERT_TRUE(devserver::Server::pockaj([&] { return !server_.plocha().zaznam(r)->otvorene; }, 20s));
  const auto udalosti = server_.plocha().spravy(r, "udalost");
  ASSERT_FALSE(udalosti.empty());
  EXPECT_EQ(json::parse(udalosti.back())["s"], "Obsluha ukončila vzdialenú podporu");
  EXPECT_EQ(server_.plocha().spravy(r, "koniec"), std::vector<std::string>{R"({"t":"koniec"})"});
  EXPECT_EQ(server_.plocha().zaznam(r)->kod_zatvorenia, 0) << "a close frame without a code";
  EXPECT_TRUE(e2e::pumpuj_kym([] { return !e2e::okno_s_titulkom(titulok_pruhu); }, 20s)) << "the bar closes";
  EXPECT_TRUE(e2e::pumpuj_kym([&] { return deti(program_->pid(), "systemd-inhibit").empty(); }, 20s));
  // The support poll woke and asked for a fresh code.
  EXPECT_TRUE(devserver::Server::pockaj([&] { return server_.pocet("/api/pair/podpora/kod") > kody_pred; }, 30s));
}

TEST_F(PlochaProgram, NahradenaRelaciaNenechaPruhBdenieAniOdomknutie) {
  const std::string r1 = nova_relacia(), r2 = nova_relacia();
  ASSERT_TRUE(zacni(r1)) << dennik();
  poziadaj_o_suhlas(r1);
  ASSERT_TRUE(klikni_v_pruhu(povolit, [&] { return potvrdene(r1); })) << dennik();
  const auto odomknute = pockaj_riadok("vzdialená plocha: technik pripojený, kiosk odomknutý");
  const auto bdenie = deti(program_->pid(), "systemd-inhibit");
  ASSERT_EQ(bdenie.size(), 1u);

  // The second request ends the first session before its own starts.
  ASSERT_TRUE(zacni(r2)) << dennik();
  poziadaj_o_suhlas(r2);
  auto i = pockaj_riadok("vzdialená plocha: koniec (ukončené na zariadení)", odomknute);
  i = pockaj_riadok("vzdialená plocha: ukončená, kiosk zamknutý späť", i);
  pockaj_riadok("vzdialená plocha: pripojená (" + r2.substr(0, 6) + "…)", i);
  EXPECT_FALSE(server_.plocha().zaznam(r1)->otvorene);
  const auto teraz = deti(program_->pid(), "systemd-inhibit");
  EXPECT_EQ(teraz.size(), 1u);
  EXPECT_TRUE(teraz.empty() || teraz[0] != bdenie[0]) << "the first session's child was ended";
  // The bar is the new request's, not the first session's.
  EXPECT_TRUE(e2e::pumpuj_kym([&] { return farba_v_pruhu(povolit) && !farba_v_pruhu(ukoncit); }, 30s));

  // The technician ends the second session: nothing is left.
  ASSERT_TRUE(server_.plocha().posli(r2, {true, R"({"t":"koniec","dovod":"hotovo"})"}));
  pockaj_riadok("vzdialená plocha: koniec (hotovo)", i);
  EXPECT_TRUE(e2e::pumpuj_kym([] { return !e2e::okno_s_titulkom(titulok_pruhu); }, 20s)) << "no bar";
  EXPECT_TRUE(e2e::pumpuj_kym([&] { return deti(program_->pid(), "systemd-inhibit").empty(); }, 20s));
  const auto d = dennik();
  EXPECT_LT(d.rfind("kiosk odomknutý"), d.rfind("kiosk zamknutý späť")) << "no lock left lifted";
}

}  // namespace
