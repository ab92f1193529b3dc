// The person at the computer ends a session with the bar's End while the
// technician floods the device: taps or drags sent far faster than they can
// be applied (a backlog of them already queued on the device), taps and
// drags aimed at the bar itself, or keys. A second X client acts as the
// person, at a person's pace (move, settle or rest, press, hold, release).
// The person's first click lands on End, the pointer left alone from the
// move to the release, and ends the session; nothing of the technician's
// reaches the screen after it, and nothing of the technician's acts on the
// bar.
#include "plocha_program.hpp"
#include "osoba.hpp"
#include "technik.hpp"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <iostream>

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// The technician's target: a window of the test over the lower part of the
// primary monitor, below the bar. It reads, in the order the server
// delivers them, the presses ('B'), motions ('M') and keys ('K') that reach
// it and the person's markers ('Z').
class Terc {
 public:
  const std::string& citaj() {
    XSync(okno.d, False);
    while (XPending(okno.d)) {
      XEvent e;
      XNextEvent(okno.d, &e);
      if (e.type == ButtonPress) udalosti += 'B';
      if (e.type == MotionNotify) udalosti += 'M';
      if (e.type == KeyPress) udalosti += 'K';
      if (e.type == PropertyNotify) udalosti += 'Z';
    }
    return udalosti;
  }

  e2e::OknoNaMonitore okno{700, 300, 700, 600, PointerMotionMask | PropertyChangeMask};
  std::string udalosti;
};

// What the technician floods the device with, and how the person clicks.
struct Zaplava {
  std::vector<json> prikazy;  // sent in turn, one every millisecond
  std::chrono::milliseconds pokoj = 150ms;  // the person's rest on End before pressing
  // Keys: the target window has the keyboard focus (before the request,
  // and so again after it is answered).
  bool klavesy = false;
  // Keys go to a window of a toolkit instead, whose text field opens a menu
  // on Shift+F10 that grabs the pointer.
  bool okno_sady = false;
};

// A toolkit window with a text field, on the primary monitor below the bar,
// holding the keyboard focus. Its menu is the one popup the keys can open
// (no emoji chooser, whose own field would open a second menu over it).
class OknoSPolom {
 public:
  OknoSPolom() {
    okno_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(okno_), "pole osoby");
    gtk_window_set_default_size(GTK_WINDOW(okno_), 400, 200);
    gtk_window_move(GTK_WINDOW(okno_), 900, 500);
    GtkWidget* pole = gtk_entry_new();
    gtk_entry_set_input_hints(GTK_ENTRY(pole), GTK_INPUT_HINT_NO_EMOJI);
    gtk_container_add(GTK_CONTAINER(okno_), pole);
    gtk_widget_show_all(okno_);
    gtk_window_present(GTK_WINDOW(okno_));
    gtk_widget_grab_focus(pole);
  }
  ~OknoSPolom() { gtk_widget_destroy(okno_); }
  // Whether the window holds the keyboard focus of the display.
  bool zamerane() const {
    GdkWindow* g = gtk_widget_get_window(okno_);
    if (!g) return false;
    Display* d = GDK_WINDOW_XDISPLAY(g);
    Window f = 0;
    int r = 0;
    XGetInputFocus(d, &f, &r);
    return f == GDK_WINDOW_XID(g);
  }

 private:
  GtkWidget* okno_;
};

class PlochaOsoba : public e2e::PlochaProgram {
 protected:
  bool skoncena() { return !server_.plocha().spravy(r_, "koniec").empty(); }

  // End as the person sees it: the bar's button of its colour, at the bar's
  // right end once the bar is laid out for the connected technician.
  // Looked for again only once the bar has been laid out anew.
  bool najdi_koniec() {
    const auto teraz = e2e::okno_obdlznik(e2e::titulok_pruhu);
    if (koniec_ && teraz && *teraz == pruh_) return true;
    const auto n = koniec_v_pruhu(artefakt_osoby_);
    if (!n) {
      koniec_.reset();
      kde_ = teraz ? "bar " + e2e::popis(*teraz) : "no bar";
      return false;
    }
    pruh_ = n->pruh;
    koniec_ = n->stred;
    kde_ = "bar " + e2e::popis(pruh_) + ", End at " + std::to_string(koniec_->first) + "," +
           std::to_string(koniec_->second);
    return true;
  }

  // The technician's flood while the person clicks End.
  void koniec_pocas_zaplavy(const Zaplava& z) {
    Terc terc;
    std::optional<OknoSPolom> pole;
    if (z.okno_sady) {
      pole.emplace();
      ASSERT_TRUE(e2e::pumpuj_kym([&] { return pole->zamerane(); }, 30s));
    } else if (z.klavesy) {
      terc.okno.zameraj();
    }
    pripoj(r_);
    if (HasFatalFailure()) return;
    // The request took the keyboard focus; answered, it gives it back.
    if (pole) {
      EXPECT_TRUE(e2e::pumpuj_kym([&] { return pole->zamerane(); }, 30s));
    }
    ASSERT_TRUE(najdi_koniec()) << "no End button in the bar: " << kde_;

    // The technician sends a command every millisecond, far more than the
    // device can apply; for 3 s a backlog builds up.
    std::atomic<bool> dost{false};
    std::thread technik([&] {
      for (std::size_t i = 0; !dost.load(); ++i) {
        server_.plocha().posli(r_, {true, z.prikazy[i % z.prikazy.size()].dump()});
        std::this_thread::sleep_for(1ms);
      }
    });
    struct Koniec {
      std::atomic<bool>& dost;
      std::thread& t;
      ~Koniec() {
        dost = true;
        t.join();
      }
    } koniec_zaplavy{dost, technik};
    if (!z.klavesy) {
      ASSERT_TRUE(e2e::pumpuj_kym([&] { return terc.citaj().find_first_of("BM") != std::string::npos; }, 30s))
          << "the technician's input does not reach the target\n"
          << dennik();
    }
    e2e::pumpuj_kym([] { return false; }, 3s);
    ASSERT_FALSE(skoncena()) << "the technician's input ended the session\n" << dennik();

    // The person clicks End until the session ends. Each click is given a
    // long while to end it: a loaded machine may take seconds to carry the
    // click through the bar's page to the session.
    e2e::Osoba osoba;
    std::optional<std::chrono::steady_clock::time_point> prvy, skoncila;
    std::string kliky;  // each press: when, from the first one, and whether it landed
    std::optional<int> pristal, ukoncil;
    for (int i = 0; i < 4 && !skoncila; ++i) {
      if (i > 0) {
        ASSERT_TRUE(najdi_koniec()) << "no End button in the bar: " << kde_;
      }
      const auto k = osoba.klikni(koniec_->first, koniec_->second, z.pokoj);
      if (!prvy) prvy = k.stlacene;
      if (k.pristal && !pristal) pristal = i;
      kliky += " " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(k.stlacene - *prvy).count()) +
               (k.pristal ? "" : "(vedľa)");
      osoba.znacka(terc.okno.w);
      e2e::pumpuj_kym(
          [&] {
            if (skoncena()) {
              skoncila = std::chrono::steady_clock::now();
              ukoncil = i;
            }
            return skoncila.has_value();
          },
          20s);
    }
    const std::string popis = "presses at" + kliky + " ms (" + kde_ + ")";
    EXPECT_EQ(pristal, 0) << popis;
    ASSERT_TRUE(skoncila) << "clicks on End did not end the session; " << popis << "\n" << dennik();
    // A key that opened a menu before the person reached End may cost one
    // click; nothing else may.
    EXPECT_LE(*ukoncil, z.klavesy ? 1 : 0) << popis;
    std::cout << "[ koniec   ] "
              << std::chrono::duration_cast<std::chrono::milliseconds>(*skoncila - *prvy).count()
              << " ms after the first press; " << popis << "\n";
    pockaj_riadok("vzdialená plocha: koniec (ukončené na zariadení)");

    // Nothing of the technician's reaches the screen after the click that
    // ended the session: the pointer stays on End with its buttons up, and
    // the target gets nothing after the last click's marker.
    dost = true;
    e2e::pumpuj_kym([] { return false; }, 1500ms);
    EXPECT_EQ(osoba.mys(), std::make_pair(*koniec_, 0u));
    const std::string& u = terc.citaj();
    EXPECT_EQ(u.substr(u.rfind('Z') + 1), "") << u.substr(u.size() > 200 ? u.size() - 200 : 0);
    if (z.klavesy) return;

    // The technician and the journal were told once.
    std::size_t oznamov = 0;
    for (const auto& c : server_.plocha().spravy(r_, "chyba"))
      if (json::parse(c).value("s", "") ==
          "obsluha práve používa myš — pohyby a kliky sa zahadzujú, kým ju na chvíľu nepustí")
        ++oznamov;
    EXPECT_EQ(oznamov, 1u);
    const std::string riadok =
        "vzdialená plocha: obsluha používa myš — pohyby a kliky technika zahadzujem, kým ju nepustí";
    const auto d = dennik();
    EXPECT_NE(d.find(riadok), std::string::npos);
    EXPECT_EQ(d.find(riadok), d.rfind(riadok));
  }

  // A point of the desktop as the technician's fractions of the selected
  // display, the primary monitor (700, 0, 700 × 900).
  static std::pair<double, double> podiel(int x, int y) { return {(x - 700) / 700.0, y / 900.0}; }

  const std::string r_ = e2e::nova_relacia();
  const std::filesystem::path artefakt_osoby_ = std::filesystem::path(TV_ARTEFAKTY) / "plocha_osoba.png";
  std::optional<std::pair<int, int>> koniec_;
  e2e::Obdlznik pruh_;
  std::string kde_;
};

TEST_F(PlochaOsoba, KoniecPocasZaplavyKlikov) {
  koniec_pocas_zaplavy({{{{"t", "tap"}, {"x", 0.5}, {"y", 0.7}}}});
}

TEST_F(PlochaOsoba, KoniecPocasZaplavyTahov) {
  koniec_pocas_zaplavy({{{{"t", "tah"}, {"x1", 0.2}, {"y1", 0.5}, {"x2", 0.8}, {"y2", 0.9}, {"ms", 300}}}});
}

// The person rests on End for a second and a half before pressing: the
// technician's taps do not take the pointer back meanwhile.
TEST_F(PlochaOsoba, KoniecPoOddychuNaNomPocasZaplavyKlikov) {
  koniec_pocas_zaplavy({{{{"t", "tap"}, {"x", 0.5}, {"y", 0.7}}}, 1500ms});
}

// The technician aims at the bar: taps on End, drags from the bar's body and
// wheel turns over it. The bar stays as it is, where it is, the session goes
// on until the person's click on End.
TEST_F(PlochaOsoba, TechnikovaMysNaPruhNedosiahne) {
  pripoj(r_);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(najdi_koniec()) << "no End button in the bar: " << kde_;
  const auto pred = pruh_;
  const auto [kx, ky] = podiel(koniec_->first, koniec_->second);
  const auto [tx, ty] = podiel(pred.x + pred.w / 4, pred.y + pred.h / 2);
  const std::vector<json> prikazy = {
      {{"t", "tap"}, {"x", kx}, {"y", ky}},
      {{"t", "tah"}, {"x1", tx}, {"y1", ty}, {"x2", 0.5}, {"y2", 0.8}, {"ms", 100}},
      {{"t", "dlho"}, {"x", tx}, {"y", ty}},
      {{"t", "koliesko"}, {"x", kx}, {"y", ky}, {"dx", 0}, {"dy", 3}},
      {{"t", "pohyb"}, {"x", kx}, {"y", ky}},
  };
  for (int kolo = 0; kolo < 30; ++kolo) {
    for (const auto& p : prikazy) server_.plocha().posli(r_, {true, p.dump()});
    e2e::pumpuj_kym([] { return false; }, 100ms);
  }
  e2e::pumpuj_kym([] { return false; }, 2s);
  EXPECT_FALSE(skoncena()) << dennik();
  const auto po = e2e::okno_obdlznik(e2e::titulok_pruhu);
  ASSERT_TRUE(po);
  EXPECT_EQ(std::tie(po->x, po->y, po->w, po->h), std::tie(pred.x, pred.y, pred.w, pred.h));
  const auto d = dennik();
  for (const char* riadok : {"vzdialená plocha: pruh presunutý", "vzdialená plocha: pruh zmenšený",
                             "vzdialená plocha: ukončená obsluhou z pruhu"})
    EXPECT_EQ(d.find(riadok), std::string::npos) << riadok;

  e2e::Osoba osoba;
  osoba.klikni(koniec_->first, koniec_->second);
  EXPECT_TRUE(e2e::pumpuj_kym([&] { return skoncena(); }, 20s)) << dennik();
}

// Keys that open menus (Shift+F10), move between buttons, press them or
// close windows.
std::vector<json> klavesy_zaplavy() {
  std::vector<json> prikazy;
  for (const auto& [k, mod] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"f10", {"shift"}}, {"tab", {}}, {"enter", {}}, {"medzera", {}}, {"esc", {}}, {"f4", {"alt"}}})
    prikazy.push_back({{"t", "klaves"}, {"k", k}, {"mod", mod}});
  return prikazy;
}

// The technician floods keys that would open menus, move between the bar's
// buttons, press them or close windows; the keyboard focus is on the
// person's window. The session goes on, and End works at once.
TEST_F(PlochaOsoba, KlavesyTechnikaNeberuKoniec) {
  koniec_pocas_zaplavy({klavesy_zaplavy(), 150ms, true});
}

// The same keys go to a text field of another program: its menu may be open
// when the person reaches End, and cost them one click, no more.
TEST_F(PlochaOsoba, KlavesyDoInehoOknaStojaNajviacKlik) {
  // The person settles on End for a second, as the field's program catches
  // up with the keys it was sent before.
  koniec_pocas_zaplavy({klavesy_zaplavy(), 1000ms, true, true});
}

// A long text under way when the person clicks End: nothing of it reaches
// the person's window after the click.
TEST_F(PlochaOsoba, TextSaPoKoncuNepise) {
  Terc terc;
  terc.okno.zameraj();
  pripoj(r_);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(najdi_koniec()) << "no End button in the bar: " << kde_;
  std::string k;
  for (int i = 0; i < 500; ++i) k += "ľ";
  for (int i = 0; i < 20; ++i) server_.plocha().posli(r_, {true, json{{"t", "text"}, {"s", k}}.dump()});
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return terc.citaj().find('K') != std::string::npos; }, 30s)) << dennik();
  e2e::Osoba osoba;
  osoba.klikni(koniec_->first, koniec_->second);
  osoba.znacka(terc.okno.w);
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return skoncena(); }, 20s)) << dennik();
  e2e::pumpuj_kym([] { return false; }, 1500ms);
  const std::string& u = terc.citaj();
  ASSERT_NE(u.rfind('Z'), std::string::npos);
  EXPECT_EQ(u.substr(u.rfind('Z') + 1).find('K'), std::string::npos) << u.substr(u.rfind('Z'));
}

}  // namespace
