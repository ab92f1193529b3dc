// The real program asked to end, or to restart, while a technician is
// admitted: the session ends with its end lines, the lock is put back, and
// the program exits by itself (or starts again) within the bound.
#include <sys/wait.h>

#include "plocha_program.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::PlochaProgram;
using e2e::nova_relacia;
using json = nlohmann::json;

// The session's end lines in the journal `d`, in their order.
void koniec_relacie_over(const std::string& d) {
  const auto ukoncuje = d.find(" vzdialená plocha: appka sa ukončuje — relácia ukončená\n");
  const auto koniec = d.find(" vzdialená plocha: koniec (ukončené na zariadení)\n");
  const auto zamknute = d.find(" vzdialená plocha: ukončená, kiosk zamknutý späť\n");
  EXPECT_NE(ukoncuje, std::string::npos) << d;
  EXPECT_NE(koniec, std::string::npos) << d;
  EXPECT_NE(zamknute, std::string::npos) << d;
  EXPECT_LT(koniec, zamknute) << d;
}

TEST_F(PlochaProgram, SigtermPocasRelacieUkonciProgram) {
  const std::string r = nova_relacia();
  pripoj(r);
  const auto od = dennik().size();

  const e2e::Koniec k = program_->ukonci();
  EXPECT_TRUE(k.normalny()) << k.popis() << "\n" << dennik().substr(std::min(od, dennik().size()));
  koniec_relacie_over(dennik().substr(std::min(od, dennik().size())));
  // The technician's side saw the session go.
  EXPECT_TRUE(devserver::Server::pockaj([&] { return !server_.plocha().zaznam(r)->otvorene; }, 20s));
}

// A paired device: the administration server's commands reach it, and a
// session starts by its command "vzdialena_plocha:<relacia>".
class PlochaProgramSparovany : public PlochaProgram {
 protected:
  json nastavenia() override {
    auto n = PlochaProgram::nastavenia();
    n["token"] = server_.token();
    return n;
  }
  // A paired device does not register for support; it is ready once its
  // nudge socket is open.
  void pripravenost_pockaj() override {
    ASSERT_TRUE(devserver::Server::pockaj([&] { return server_.signal_otvorene() > 0; }, 90s)) << dennik();
  }
  void relaciu_ziadaj(const std::string& r) override {
    server_.prikaz_nastav("vzdialena_plocha:" + r);
    server_.podnet_posli();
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
  ASSERT_EQ(starty(), 1u) << dennik();
  const auto od = dennik().size();

  server_.prikaz_nastav("restart_aplikacie");
  server_.podnet_posli();
  ASSERT_NE(pockaj_riadok("príkaz restart_aplikacie → reštartujem aplikáciu", od), std::string::npos);
  // From the command on, the session ends and the program starts again
  // within the bound (the restart itself waits 2 s).
  EXPECT_TRUE(devserver::Server::pockaj([&] { return starty() >= 2; }, 30s))
      << dennik().substr(std::min(od, dennik().size()));
  const std::string d = dennik().substr(std::min(od, dennik().size()));
  koniec_relacie_over(d);
  EXPECT_LT(d.find(" vzdialená plocha: ukončená, kiosk zamknutý späť\n"), d.find(start))
      << "the session ended before the new start\n"
      << d;
  EXPECT_TRUE(devserver::Server::pockaj([&] { return !server_.plocha().zaznam(r)->otvorene; }, 20s));
  // The same process runs the new program (it replaced itself), which runs
  // on and ends by itself when asked (the fixture's end).
  int stav = 0;
  EXPECT_EQ(::waitpid(program_->pid(), &stav, WNOHANG), 0);
}

}  // namespace
