// The real program under a private Xvfb with two RandR monitors, against the
// development server (in-process, loopback) acting as the technician: a
// support request opens the support session socket with the support secret;
// "info" lists the monitors with the primary first; a request for consent
// shows in the session bar, and a click on Allow in the bar's web view admits
// the technician; End in the bar gives the computer back (relocked, bar
// closed, keep-awake child gone, a fresh support code asked for). A session
// started while another runs replaces it only after the old one's end.
#include "plocha_program.hpp"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using e2e::PlochaProgram;
using e2e::deti;
using e2e::nova_relacia;
using e2e::povolit;
using e2e::ukoncit;
using e2e::titulok_pruhu;

// The program's keep-awake children once `hotove` holds for them, or as they
// are after 30 s: a child carries its program's name only after its exec,
// which a busy machine can delay past the journal line that follows the fork.
std::vector<pid_t> deti_bdenia(pid_t program, const std::function<bool(const std::vector<pid_t>&)>& hotove) {
  std::vector<pid_t> v;
  e2e::pumpuj_kym([&] {
    v = deti(program, "systemd-inhibit");
    return hotove(v);
  });
  return v;
}

bool jedno(const std::vector<pid_t>& v) { return v.size() == 1; }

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
  EXPECT_EQ(deti_bdenia(program_->pid(), jedno).size(), 1u) << "the keep-awake child runs";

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
  const auto bdenie = deti_bdenia(program_->pid(), jedno);
  ASSERT_EQ(bdenie.size(), 1u);

  // The second request ends the first session before its own starts.
  ASSERT_TRUE(zacni(r2)) << dennik();
  poziadaj_o_suhlas(r2);
  auto i = pockaj_riadok("vzdialená plocha: koniec (ukončené na zariadení)", odomknute);
  i = pockaj_riadok("vzdialená plocha: ukončená, kiosk zamknutý späť", i);
  pockaj_riadok("vzdialená plocha: pripojená (" + r2.substr(0, 6) + "…)", i);
  EXPECT_FALSE(server_.plocha().zaznam(r1)->otvorene);
  const auto teraz =
      deti_bdenia(program_->pid(), [&](const std::vector<pid_t>& v) { return v.size() == 1 && v[0] != bdenie[0]; });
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
