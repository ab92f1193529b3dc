// The real program asked to end, or to restart, while a technician is
// admitted: the session ends with its end lines, the lock is put back, and
// the program exits by itself (or starts again) within seconds.
#include "plocha_program.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::PlochaProgram;
using e2e::nova_relacia;
using json = nlohmann::json;

TEST_F(PlochaProgram, SigtermPocasRelacieUkonciProgram) {
  const std::string r = nova_relacia();
  pripoj(r);
  const auto od = dennik().size();

  const e2e::Koniec k = program_->ukonci();
  EXPECT_TRUE(k.normalny()) << k.popis() << "\n" << dennik().substr(std::min(od, dennik().size()));
  const std::string d = dennik().substr(std::min(od, dennik().size()));
  const auto ukoncuje = d.find(" vzdialená plocha: appka sa ukončuje — relácia ukončená\n");
  const auto koniec = d.find(" vzdialená plocha: koniec (ukončené na zariadení)\n");
  const auto zamknute = d.find(" vzdialená plocha: ukončená, kiosk zamknutý späť\n");
  EXPECT_NE(ukoncuje, std::string::npos) << d;
  EXPECT_NE(koniec, std::string::npos) << d;
  EXPECT_NE(zamknute, std::string::npos) << d;
  EXPECT_LT(koniec, zamknute) << d;
  // The technician's side saw the session go.
  EXPECT_TRUE(devserver::Server::pockaj([&] { return !server_.plocha().zaznam(r)->otvorene; }, 20s));
}

// A paired device: the administration server's commands reach it.
class PlochaProgramSparovany : public PlochaProgram {
 protected:
  json nastavenia() override {
    auto n = PlochaProgram::nastavenia();
    n["token"] = server_.token();
    return n;
  }
};

TEST_F(PlochaProgramSparovany, RestartPocasRelacieZacneZnova) {
  const std::string start = " štart Tellavora 0.8.4 (linux)\n";
  auto starty = [&] {
    const auto d = dennik();
    std::size_t n = 0;
    for (auto i = d.find(start); i != std::string::npos; i = d.find(start, i + 1)) ++n;
    return n;
  };
  const std::string r = nova_relacia();
  pripoj(r);
  ASSERT_EQ(starty(), 1u);
  const auto od = dennik().size();

  server_.prikaz_nastav("restart_aplikacie");
  server_.podnet_posli();
  EXPECT_TRUE(devserver::Server::pockaj([&] { return starty() >= 2; }, 60s))
      << dennik().substr(std::min(od, dennik().size()));
  const std::string d = dennik().substr(std::min(od, dennik().size()));
  const auto prikaz = d.find(" príkaz restart_aplikacie → reštartujem aplikáciu\n");
  const auto koniec = d.find(" vzdialená plocha: koniec (");
  const auto zamknute = d.find(" vzdialená plocha: ukončená, kiosk zamknutý späť\n");
  const auto novy = d.find(start);
  EXPECT_NE(prikaz, std::string::npos) << d;
  EXPECT_NE(koniec, std::string::npos) << d;
  EXPECT_NE(zamknute, std::string::npos) << d;
  EXPECT_LT(zamknute, novy) << "the session ended before the new start\n" << d;
  EXPECT_TRUE(devserver::Server::pockaj([&] { return !server_.plocha().zaznam(r)->otvorene; }, 20s));
  // The new program runs on, and ends by itself when asked (the fixture).
}

}  // namespace
