// The technician's keys never act on the session bar. Before the request
// either a window of the test holds the keyboard or nothing does (the
// keyboard follows the pointer, as on a display without a window manager);
// once the person clicks Allow the keyboard is back where it was. A flood of
// the keys that open the browser's menu (Shift+F10), move between and press
// buttons (Tab, Enter, space), dismiss (Escape) or close a window (Alt+F4)
// then neither ends the session nor opens anything over the bar, also when
// the keys land on the bar because the pointer rests on it; End ends the
// session at the first click afterwards.
#include "plocha_program.hpp"
#include "technik.hpp"

#include <X11/extensions/XTest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// The key the device does not know: its refusal comes back to the
// technician once every key sent before it was applied.
const json klaves_na_znacku = {{"t", "klaves"}, {"k", "f13"}};
const std::string odmietnutie_znacky = "kláves f13 na Macu nepoznám";

struct Pripad {
  const char* nazov;
  // A window of the test holds the keyboard before the request; else the
  // keyboard follows the pointer (PointerRoot).
  bool okno_ma_klavesnicu;
  // During the flood the pointer rests on the bar (on its left end, away
  // from its buttons); else on the window of the test.
  bool mys_na_pruhu;
};

void PrintTo(const Pripad& p, std::ostream* os) { *os << p.nazov; }

// Every window mapped as a child of the root from now on, on an X
// connection of its own.
class NoveOkna {
 public:
  NoveOkna() : d(XOpenDisplay(nullptr)) {
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
  }
  ~NoveOkna() { XCloseDisplay(d); }

  // The mapped windows read so far that are no tooltip, each with its
  // window type ("(no type)" also when the window was gone before it was
  // read).
  const std::vector<std::string>& citaj() {
    XSync(d, False);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != MapNotify) continue;
      const std::string typ = typ_okna(e.xmap.window);
      if (typ != "_NET_WM_WINDOW_TYPE_TOOLTIP")
        okna.push_back(typ + (e.xmap.override_redirect ? " (override-redirect)" : ""));
    }
    return okna;
  }

  Window klavesnica() {
    Window w = None;
    int navrat = 0;
    XGetInputFocus(d, &w, &navrat);
    return w;
  }

  Display* d;
  std::vector<std::string> okna;

 private:
  static std::string typ_okna(Window w) {
    const auto typy = e2e::atomy_vlastnosti(w, "_NET_WM_WINDOW_TYPE");
    return typy.empty() ? "(no type)" : typy.front();
  }
};

class PlochaKlavesnica : public e2e::PlochaProgram, public testing::WithParamInterface<Pripad> {
 protected:
  bool skoncena() { return !server_.plocha().spravy(r_, "koniec").empty(); }
  bool znacka_prisla() {
    for (const auto& s : server_.plocha().spravy(r_, "chyba"))
      if (json::parse(s).value("s", "") == odmietnutie_znacky) return true;
    return false;
  }

  const std::string r_ = e2e::nova_relacia();
};

TEST_P(PlochaKlavesnica, KlavesyTechnikaNeovladajuPruh) {
  const Pripad& p = GetParam();
  // The person's window: on the primary monitor, below the bar.
  e2e::OknoNaMonitore osoba{700, 300, 700, 600};
  NoveOkna pozorovatel;
  if (p.okno_ma_klavesnicu) {
    osoba.zameraj();
  } else {
    XSetInputFocus(pozorovatel.d, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(pozorovatel.d, False);
  }
  const Window mala_klavesnicu = p.okno_ma_klavesnicu ? osoba.w : PointerRoot;
  ASSERT_EQ(pozorovatel.klavesnica(), mala_klavesnicu);

  pripoj(r_);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(e2e::pumpuj_kym([&] { return pozorovatel.klavesnica() == mala_klavesnicu; }, 30s))
      << "after Allow the keyboard is with window 0x" << std::hex << pozorovatel.klavesnica() << ", not 0x"
      << mala_klavesnicu;

  // The connected bar as laid out, with End at its right end.
  const auto n = koniec_v_pruhu(artefakt_);
  ASSERT_TRUE(n) << "no End at the connected bar's right end";
  const auto& pruh = n->pruh;
  const auto koniec = n->stred;

  {
    const int x = p.mys_na_pruhu ? pruh.x + 8 : 1050;
    const int y = p.mys_na_pruhu ? pruh.y + pruh.h / 2 : 600;
    XTestFakeMotionEvent(pozorovatel.d, -1, x, y, CurrentTime);
    XSync(pozorovatel.d, False);
  }
  pozorovatel.citaj();
  pozorovatel.okna.clear();

  // The technician's keys, over and over for 3 s, then the marker.
  const std::vector<json> klavesy = {
      {{"t", "klaves"}, {"k", "f10"}, {"mod", {"shift"}}},
      {{"t", "klaves"}, {"k", "tab"}},
      {{"t", "klaves"}, {"k", "dole"}},
      {{"t", "klaves"}, {"k", "enter"}},
      {{"t", "klaves"}, {"k", "f10"}, {"mod", {"shift"}}},
      {{"t", "klaves"}, {"k", "medzera"}},
      {{"t", "klaves"}, {"k", "esc"}},
      {{"t", "klaves"}, {"k", "f4"}, {"mod", {"alt"}}},
  };
  std::atomic<bool> poslane{false};
  std::thread technik([&] {
    const auto dokedy = std::chrono::steady_clock::now() + 3s;
    for (std::size_t i = 0; std::chrono::steady_clock::now() < dokedy; ++i) {
      if (!server_.plocha().posli(r_, {true, klavesy[i % klavesy.size()].dump()})) break;
      std::this_thread::sleep_for(2ms);
    }
    server_.plocha().posli(r_, {true, klaves_na_znacku.dump()});
    poslane = true;
  });
  // Windows mapped meanwhile are read as they come.
  e2e::pumpuj_kym(
      [&] {
        pozorovatel.citaj();
        return poslane.load();
      },
      60s);
  technik.join();
  EXPECT_TRUE(e2e::pumpuj_kym(
      [&] {
        pozorovatel.citaj();
        return znacka_prisla() || skoncena();
      },
      60s))
      << "the technician's keys were not all applied\n"
      << dennik();
  pozorovatel.citaj();

  EXPECT_FALSE(skoncena()) << "the technician's keys ended the session";
  EXPECT_EQ(dennik().find("vzdialená plocha: koniec"), std::string::npos) << dennik();
  {
    const auto& okna = pozorovatel.okna;
    std::string prve;
    for (std::size_t i = 0; i < okna.size() && i < 4; ++i) prve += " " + okna[i] + ";";
    EXPECT_TRUE(okna.empty()) << okna.size() << " windows mapped during the flood, first:" << prve;
  }
  if (p.okno_ma_klavesnicu) {
    // The keys went where the person works.
    XSync(osoba.d, False);
    int stlacenych = 0;
    while (XPending(osoba.d)) {
      XEvent e;
      XNextEvent(osoba.d, &e);
      if (e.type == KeyPress) ++stlacenych;
    }
    EXPECT_GT(stlacenych, 0) << "no technician's key reached the person's window";
  }
  if (skoncena()) return;

  // One click on End ends the session.
  e2e::klikni(koniec.first, koniec.second);
  EXPECT_TRUE(e2e::pumpuj_kym([&] { return skoncena(); }, 30s)) << "the first click on End did not end the session\n"
                                                                 << dennik();
  pockaj_riadok("vzdialená plocha: koniec (ukončené na zariadení)");
}

INSTANTIATE_TEST_SUITE_P(Pripady, PlochaKlavesnica,
                         testing::Values(Pripad{"OknoMaKlavesnicu", true, false},
                                         Pripad{"KlavesnicaZaMysouNaPruhu", false, true}),
                         [](const testing::TestParamInfo<Pripad>& i) { return std::string(i.param.nazov); });

}  // namespace
