// The session bar of the real program under the window managers a kiosk may
// run: none, openbox and matchbox-window-manager. In each phase — the
// request, the full bar of the connected technician, the pill — the bar's X
// window has the size and place its layout states in the journal, and End
// of the pill ends the session at the first click.
#include "plocha_program.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

// The layout of the bar in a phase ("ziadost", "pripojeny", "pripojeny
// pilulka") as its journal line from `od` on states it ("… okno {phase}
// {w}×{h} na {x},{y} …"), with the end of that line.
std::optional<std::pair<e2e::Obdlznik, std::size_t>> rozlozenie(const std::string& dennik, const std::string& faza,
                                                                 std::size_t od) {
  const std::string zaciatok = " vzdialená plocha: okno " + faza + " ";
  for (auto i = dennik.find(zaciatok, od); i != std::string::npos; i = dennik.find(zaciatok, i + 1)) {
    e2e::Obdlznik r;
    const auto riadok = dennik.substr(i + zaciatok.size(), dennik.find('\n', i) - i - zaciatok.size());
    if (std::sscanf(riadok.c_str(), "%d\xc3\x97%d na %d,%d", &r.w, &r.h, &r.x, &r.y) == 4)
      return std::pair{r, dennik.find('\n', i)};
  }
  return std::nullopt;
}

class PruhPodSpravcomOkien : public e2e::PlochaProgram, public ::testing::WithParamInterface<std::string> {
 protected:
  void pred_programom() override { spravca_ = std::make_unique<e2e::SpravcaOkien>(GetParam()); }
  void TearDown() override {
    program_.reset();
    spravca_.reset();
    PlochaProgram::TearDown();
  }

  // Waits for the layout of the phase in the journal from `od` on and for the
  // bar's X window to have its size and place; answers where the line ended.
  std::size_t okno_ako_rozlozene(const std::string& faza, std::size_t od) {
    std::optional<std::pair<e2e::Obdlznik, std::size_t>> l;
    devserver::Server::pockaj([&] { return (l = rozlozenie(dennik(), faza, od)).has_value(); }, 60s);
    if (!l) {
      ADD_FAILURE() << "no layout of the bar for " << faza << " in:\n" << dennik().substr(std::min(od, dennik().size()));
      return std::string::npos;
    }
    const auto& ciel = l->first;
    std::optional<e2e::Obdlznik> okno;
    const bool ma = e2e::pumpuj_kym(
        [&] {
          okno = e2e::okno_obdlznik(e2e::titulok_pruhu);
          return okno && std::abs(okno->x - ciel.x) <= 2 && std::abs(okno->y - ciel.y) <= 2 &&
                 std::abs(okno->w - ciel.w) <= 2 && std::abs(okno->h - ciel.h) <= 2;
        },
        30s);
    if (!ma) {
      ADD_FAILURE() << faza << ": laid out " << e2e::popis(ciel) << ", the X window is "
                    << (okno ? e2e::popis(*okno) : std::string("not mapped"));
      return std::string::npos;
    }
    return l->second;
  }

  std::unique_ptr<e2e::SpravcaOkien> spravca_;
};

TEST_P(PruhPodSpravcomOkien, OknoMaRozlozenieKazdejFazyAKoniecZaberiNaPrvyKlik) {
  const std::string r = e2e::nova_relacia();
  ASSERT_TRUE(zacni(r)) << dennik();
  poziadaj_o_suhlas(r);
  if (HasFatalFailure()) return;
  auto od = okno_ako_rozlozene("ziadost", 0);
  ASSERT_NE(od, std::string::npos);

  ASSERT_TRUE(klikni_v_pruhu(e2e::povolit, [&] { return potvrdene(r); })) << dennik();
  od = okno_ako_rozlozene("pripojeny", od);
  ASSERT_NE(od, std::string::npos);

  // The pill: the button left of End, across the bar's gap from it.
  const std::string zmenseny = " vzdialená plocha: pruh zmenšený na pilulku\n";
  ASSERT_TRUE(e2e::pumpuj_kym(
      [&] {
        if (dennik().find(zmenseny, od) != std::string::npos) return true;
        const auto k = koniec_v_pruhu(artefakt_);
        if (k) e2e::klikni(k->koniec.x - 14 - 22, k->stred.second);
        return e2e::pumpuj_kym([&] { return dennik().find(zmenseny, od) != std::string::npos; }, 5s);
      },
      60s))
      << dennik();
  od = okno_ako_rozlozene("pripojeny pilulka", od);
  ASSERT_NE(od, std::string::npos);

  // End where the pill draws it ends the session at the first click.
  const auto k = koniec_v_pruhu(artefakt_);
  ASSERT_TRUE(k) << dennik();
  ASSERT_TRUE(e2e::klikni(k->stred.first, k->stred.second));
  EXPECT_TRUE(devserver::Server::pockaj([&] { return !server_.plocha().spravy(r, "koniec").empty(); }, 30s))
      << "End at " << e2e::popis(k->koniec) << " did not end the session:\n"
      << dennik().substr(od);
  EXPECT_NE(pockaj_riadok("vzdialená plocha: koniec (ukončené na zariadení)", od), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Spravcovia, PruhPodSpravcomOkien,
                         ::testing::Values(std::string(), std::string("openbox"),
                                           std::string("matchbox-window-manager")),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           if (i.param.empty()) return std::string("ziadny");
                           return i.param == "openbox" ? std::string("openbox") : std::string("matchbox");
                         });

}  // namespace
