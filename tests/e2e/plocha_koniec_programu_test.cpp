// The real program asked to end while a technician is admitted: the session
// ends with its end lines, the lock is put back, and the program exits by
// itself within the bound.
#include "plocha_program.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::PlochaProgram;
using e2e::nova_relacia;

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

}  // namespace
