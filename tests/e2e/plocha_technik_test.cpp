// A whole support session of the real program under Xvfb, with the
// development server as the technician: after consent the screen arrives as
// H.264 'V' frames that decode (libavcodec) to the monitor's picture, a
// rectangle drawn later included, and a key-frame request is answered at
// once; with video off, JPEG snapshots show the same picture. A click and
// typed text reach an X client on the display; clipboard text and a 10 MB
// file pass both ways, the file with a matching SHA-256.
#include "plocha_program.hpp"
#include "schranka_klient.hpp"
#include "technik.hpp"

#include <cstdio>
#include <mutex>

#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using e2e::blizko;
using e2e::Dekoder;
using e2e::Obraz;
using e2e::OknoNaMonitore;
using e2e::sha256_hex;

class PlochaTechnik : public e2e::PlochaProgram {
 protected:
  void SetUp() override {
    PlochaProgram::SetUp();
    if (HasFatalFailure()) return;
    // Every binary frame the device sends, in order (the server's record
    // keeps only the last ones).
    server_.plocha().sleduj([this](const std::string& r, const devserver::RamecPlochy& f) {
      if (r != r_ || f.text) return;
      std::lock_guard g(zamok_);
      binarne_.push_back(f.data);
    });
  }
  void TearDown() override {
    server_.plocha().sleduj(nullptr);
    PlochaProgram::TearDown();
  }

  void pripoj() { PlochaProgram::pripoj(r_); }
  void posli(const json& j) { ASSERT_TRUE(server_.plocha().posli(r_, {true, j.dump()})); }

  std::vector<std::string> binarne(std::size_t od = 0) {
    std::lock_guard g(zamok_);
    return {binarne_.begin() + static_cast<std::ptrdiff_t>(std::min(od, binarne_.size())), binarne_.end()};
  }
  std::size_t binarnych() {
    std::lock_guard g(zamok_);
    return binarne_.size();
  }
  // The device's messages of kind t.
  std::vector<json> spravy(const std::string& t) {
    std::vector<json> v;
    for (const auto& s : server_.plocha().spravy(r_, t)) v.push_back(json::parse(s));
    return v;
  }
  bool pockaj(const std::function<bool()>& f, std::chrono::milliseconds limit = 30s) {
    return e2e::pumpuj_kym(f, limit);
  }

  const std::string r_ = e2e::nova_relacia();
  std::mutex zamok_;
  std::vector<std::string> binarne_;
};

TEST_F(PlochaTechnik, VideoAJpegUkazuObrazovkuAjSNovymObdlznikom) {
  OknoNaMonitore okno;
  okno.vypln(0, 0, 700, 900, 0x000000);
  pripoj();
  posli({{"t", "stav"}, {"divakov", 1}});
  posli({{"t", "rezim"}, {"video", true}});
  ASSERT_TRUE(pockaj([&] { return !spravy("video").empty(); })) << dennik();
  const json start = spravy("video").front();
  EXPECT_TRUE(start.value("kodek", "").starts_with("avc1.")) << start;
  const int w = start.value("w", 0), h = start.value("h", 0);
  ASSERT_EQ(std::make_pair(w, h), std::make_pair(700, 900)) << start;

  // 'V' frames decode in order; the first is a key frame.
  Dekoder dek;
  std::size_t i = 0;
  std::optional<Obraz> posledny;
  bool prvy_klucovy = false;
  auto dekoduj_nove = [&] {
    for (const auto& f : binarne(i)) {
      ++i;
      if (f.size() < 10 || f[0] != 'V') continue;
      if (!posledny && !prvy_klucovy) prvy_klucovy = f[1] == 1;
      if (auto o = dek.dekoduj(f.substr(10))) posledny = std::move(o);
    }
  };
  ASSERT_TRUE(pockaj([&] {
    dekoduj_nove();
    return posledny.has_value();
  })) << dennik();
  EXPECT_TRUE(prvy_klucovy);
  EXPECT_EQ(std::make_pair(posledny->w, posledny->h), std::make_pair(700, 900));

  // A green rectangle drawn now shows in a later frame; the rest stays black.
  okno.vypln(100, 500, 200, 200, 0x00ff00);
  int tik = 0;
  ASSERT_TRUE(pockaj([&] {
    // A small corner that keeps changing keeps frames coming.
    okno.vypln(680, 880, 10, 10, (++tik % 2) ? 0x404040 : 0x000000);
    dekoduj_nove();
    return posledny && blizko(posledny->bod(200, 600), {0, 255, 0});
  })) << "no frame shows the rectangle";
  EXPECT_TRUE(blizko(posledny->bod(500, 200), {0, 0, 0}));
  EXPECT_TRUE(blizko(posledny->bod(50, 450), {0, 0, 0}));

  // A key frame asked for comes among the next frames.
  const std::size_t pred = binarnych();
  posli({{"t", "klucovy"}});
  std::optional<std::size_t> klucovy_po;
  ASSERT_TRUE(pockaj([&] {
    okno.vypln(680, 880, 10, 10, (++tik % 2) ? 0x404040 : 0x000000);
    std::size_t n = 0;
    for (const auto& f : binarne(pred)) {
      if (f.size() < 10 || f[0] != 'V') continue;
      ++n;
      if (f[1] == 1) {
        klucovy_po = n;
        return true;
      }
    }
    return false;
  })) << "no key frame after the request";
  EXPECT_LE(*klucovy_po, 5u) << "the key frame came only after " << *klucovy_po << " frames";

  // Video off: a stop message, then JPEG snapshots of the same picture.
  posli({{"t", "rezim"}, {"video", false}});
  ASSERT_TRUE(pockaj([&] { return spravy("video").size() >= 2; }));
  EXPECT_EQ(spravy("video").back(), json({{"dovod", "technik prepol na snímky"}, {"stop", true}, {"t", "video"}}));
  const std::size_t po_videu = binarnych();
  std::optional<Obraz> snimka;
  ASSERT_TRUE(pockaj([&] {
    for (const auto& f : binarne(po_videu))
      if (f.size() > 2 && f.substr(0, 2) == "\xFF\xD8") snimka = e2e::jpeg_dekoduj(f);
    return snimka && !snimka->px.empty();
  })) << dennik();
  ASSERT_EQ(std::make_pair(snimka->w, snimka->h), std::make_pair(700, 900));
  EXPECT_TRUE(blizko(snimka->bod(200, 600), {0, 255, 0}));
  EXPECT_TRUE(blizko(snimka->bod(500, 200), {0, 0, 0}));
}

TEST_F(PlochaTechnik, KlikTextASchrankaDoraziaObomaSmermi) {
  OknoNaMonitore okno;
  pripoj();
  okno.vypln(0, 0, 700, 900, 0x000000);  // raised over the session bar

  // A click at the fractions of the primary monitor lands in the window.
  posli({{"t", "tap"}, {"x", 0.5}, {"y", 0.6}});
  std::optional<std::pair<int, int>> klik;
  std::u32string text;
  bool focus_strateny = false;
  auto citaj_udalosti = [&] {
    while (XPending(okno.d)) {
      XEvent e;
      XNextEvent(okno.d, &e);
      if (e.type == MappingNotify) {
        XRefreshKeyboardMapping(&e.xmapping);
      } else if (e.type == FocusOut) {
        focus_strateny = true;  // moved, or taken by a grab
      } else if (e.type == ButtonPress && e.xbutton.button == Button1) {
        klik = std::make_pair(e.xbutton.x, e.xbutton.y);
      } else if (e.type == KeyPress) {
        if (const char32_t c = e2e::znak_stlacenia(e.xkey)) text.push_back(c);
      }
    }
  };
  ASSERT_TRUE(pockaj([&] {
    citaj_udalosti();
    return klik.has_value();
  })) << dennik();
  EXPECT_EQ(*klik, std::make_pair(350, 540));

  // Typed text, a letter outside the keyboard layout included. The
  // program's own windows may still take the focus for a moment after
  // admission (there is no window manager), and a passing grab takes the
  // keys too; keys typed then went elsewhere, so the text is typed again
  // only when the window was seen to lose the focus (any FocusOut).
  const std::u32string cakany = U"Čaj ľ";
  // Reads what arrives in the next 200 ms (focus changes, late keys).
  auto dobehni = [&] {
    pockaj([&] {
      citaj_udalosti();
      return false;
    }, 200ms);
  };
  for (int pokus = 0; pokus < 4; ++pokus) {
    okno.zameraj();
    dobehni();
    text.clear();
    focus_strateny = false;
    posli({{"t", "text"}, {"s", "Čaj ľ"}});
    pockaj([&] {
      citaj_udalosti();
      return text.size() >= cakany.size() || focus_strateny;
    });
    dobehni();
    if (!focus_strateny || text == cakany) break;
  }
  std::string prijaty;
  for (char32_t c : text) {
    char u[16];
    std::snprintf(u, sizeof u, "U+%04X ", static_cast<unsigned>(c));
    prijaty += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(u);
  }
  std::string chyby;
  for (const auto& c : spravy("chyba")) chyby += c.dump() + "\n";
  EXPECT_TRUE(text == cakany) << prijaty << "\n" << chyby << dennik();

  // Clipboard from the technician, read by another X client.
  posli({{"t", "schranka"}, {"s", "ľadový čaj ☕"}});
  ASSERT_TRUE(pockaj([&] {
    for (const auto& u : spravy("udalost"))
      if (u.value("s", "") == "Technik vložil text do schránky (12 znakov)") return true;
    return false;
  })) << dennik();
  e2e::InyKlient citatel;
  EXPECT_EQ(citatel.citaj(), std::optional<std::string>("ľadový čaj ☕"));

  // And the other way: a text another client owns goes to the technician.
  e2e::InyKlient vlastnik;
  vlastnik.vlastni("od obsluhy: šťava");
  posli({{"t", "schranka_ziadost"}});
  ASSERT_TRUE(pockaj([&] { return !spravy("schranka").empty(); })) << dennik();
  EXPECT_EQ(spravy("schranka").back(), json({{"s", "od obsluhy: šťava"}, {"t", "schranka"}}));
}

TEST_F(PlochaTechnik, SuborDesatMegabajtovObomaSmermi) {
  pripoj();
  std::mt19937_64 g(42);
  std::string data(10 * 1024 * 1024, '\0');
  for (auto& c : data) c = static_cast<char>(g());
  const std::string suma = sha256_hex(data);

  // To the device: announced, in chunks, then its digest.
  const std::string id = "0a1b2c3d";
  posli({{"t", "subor_zaciatok"}, {"id", id}, {"nazov", "velky.bin"}, {"velkost", data.size()}});
  for (std::size_t o = 0; o < data.size(); o += 262144)
    ASSERT_TRUE(server_.plocha().posli(r_, {false, "F" + id + data.substr(o, 262144)}));
  posli({{"t", "subor_koniec"}, {"id", id}, {"sha256", suma}});
  ASSERT_TRUE(pockaj([&] { return !spravy("subor_ok").empty() || !spravy("subor_chyba").empty(); }, 60s)) << dennik();
  ASSERT_TRUE(spravy("subor_chyba").empty()) << spravy("subor_chyba").front();
  EXPECT_EQ(spravy("subor_ok").front(),
            json({{"cesta", "Stiahnuté › Tellavora › velky.bin"}, {"id", id}, {"nazov", "velky.bin"}, {"t", "subor_ok"}}));
  const auto ulozeny = koren / "home/Downloads/Tellavora/velky.bin";
  EXPECT_EQ(sha256_hex(test::citaj(ulozeny)), suma);

  // Back to the technician: the stored file, in chunks, with its digest.
  const std::size_t pred = binarnych();
  posli({{"t", "subor_stiahni"}, {"nazov", "velky.bin"}});
  ASSERT_TRUE(pockaj([&] { return !spravy("subor_koniec").empty() || !spravy("subor_chyba").empty(); }, 60s))
      << dennik();
  ASSERT_TRUE(spravy("subor_chyba").empty()) << spravy("subor_chyba").front();
  const json zaciatok = spravy("subor_zaciatok").front();
  EXPECT_EQ(zaciatok.value("velkost", 0u), data.size());
  EXPECT_EQ(zaciatok.value("mime", ""), "application/octet-stream");
  const std::string sid = zaciatok.value("id", "");
  std::string prijate;
  for (const auto& f : binarne(pred))
    if (f.size() > 9 && f[0] == 'F' && f.substr(1, 8) == sid) prijate += f.substr(9);
  EXPECT_EQ(prijate.size(), data.size());
  EXPECT_EQ(sha256_hex(prijate), suma);
  EXPECT_EQ(spravy("subor_koniec").front(), json({{"id", sid}, {"sha256", suma}, {"t", "subor_koniec"}}));
  EXPECT_TRUE(pockaj([&] {
    for (const auto& u : spravy("udalost"))
      if (u.value("s", "") == "Technik stiahol súbor velky.bin (10,0 MB)") return true;
    return false;
  }));
}

}  // namespace
