// The real program under a private Xvfb with two RandR monitors (the right
// one primary), against the development server in-process acting as the
// support server and the technician: the support registration, a session
// request, consent clicked in the session bar, and the journal.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>

#include "plocha.hpp"
#include "podpora.hpp"
#include "pomocka.hpp"
#include "program.hpp"
#include "server.hpp"
#include "xvfb.hpp"

namespace e2e {

using namespace std::chrono_literals;
using json = nlohmann::json;

inline const std::string titulok_pruhu = "Dorventis — vzdialená podpora";
// The bar's Allow and End buttons.
inline constexpr int povolit[] = {0x2f, 0x6b, 0xff};
inline constexpr int ukoncit[] = {0xc4, 0x31, 0x2b};

// Two monitors side by side on the Xvfb screen, the right one primary.
// Answers the left one's name atom (its identifier in "info").
inline Atom monitory_nastav() {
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

inline std::string nova_relacia() {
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
    pred_programom();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    test::zapis(data / "tellavora.json", nastavenia().dump());
    program_ = std::make_unique<e2e::Program>();
    pripravenost_pockaj();
  }
  void TearDown() override {
    program_.reset();
    xvfb_.reset();
    DocasnyDomov::TearDown();
  }

  // Runs on the display with its monitors before the program starts.
  virtual void pred_programom() {}

  // The settings the program starts with.
  virtual json nastavenia() { return {{"api_url", server_.adresa()}}; }

  // Waits until the program can be asked for a session: the support screen
  // registered for support and got a code.
  virtual void pripravenost_pockaj() {
    ASSERT_TRUE(devserver::Server::pockaj(
        [&] {
          const auto r = server_.podpora().registracie();
          return r.size() == 1 && !r[0].kod.empty() && server_.podpora_signal_otvorene() > 0;
        },
        90s))
        << dennik();
    registracia_ = server_.podpora().registracie().front();
  }

  // A technician's request for the session `r`: through the support poll,
  // nudged at once.
  virtual void relaciu_ziadaj(const std::string& r) {
    server_.podpora().relacia_nastav(registracia_.id, r, "Ján Technik");
    server_.podpora_podnet_posli();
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

  // A technician's request; waits for the session socket and its "info".
  std::optional<json> zacni(const std::string& r) {
    relaciu_ziadaj(r);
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

  // The bar where it lies, and a button as drawn in it.
  struct KoniecPruhu {
    e2e::Obdlznik pruh, koniec;
    std::pair<int, int> stred;
  };
  // Waits until the bar's button of that colour is drawn where `na_mieste`
  // (given the bar and the button) wants it and has stayed in that place
  // for half a second, as a person sees it before clicking: a window just
  // laid out anew, or a page just loaded again, shows what it showed before
  // until its page has drawn anew. The screenshots are kept at `snimka`.
  std::optional<KoniecPruhu> tlacidlo_v_pruhu(
      const int (&farba)[3], const std::filesystem::path& snimka,
      const std::function<bool(const e2e::Obdlznik&, const e2e::Obdlznik&)>& na_mieste) {
    std::optional<KoniecPruhu> n;
    std::chrono::steady_clock::time_point od;
    const bool ustalene = e2e::pumpuj_kym(
        [&] {
          const auto pruh = e2e::okno_obdlznik(titulok_pruhu);
          std::string rgb;
          int w = 0;
          std::optional<e2e::Obdlznik> k;
          if (pruh && e2e::snimka_uloz(snimka, &rgb, &w))
            k = e2e::obdlznik_farby(rgb, w, *pruh, farba[0], farba[1], farba[2]);
          if (!k || !na_mieste(*pruh, *k)) {
            n.reset();
            return false;
          }
          const auto teraz = std::chrono::steady_clock::now();
          if (!n || n->pruh != *pruh || n->koniec != *k) {
            n = KoniecPruhu{*pruh, *k, e2e::stred(*k)};
            od = teraz;
          }
          return teraz - od >= std::chrono::milliseconds(500);
        },
        std::chrono::seconds(30));
    return ustalene ? n : std::nullopt;
  }
  // End, once it stays at the bar's right end, where the layout of every
  // connected phase puts it.
  std::optional<KoniecPruhu> koniec_v_pruhu(const std::filesystem::path& snimka) {
    return tlacidlo_v_pruhu(ukoncit, snimka, [](const e2e::Obdlznik& pruh, const e2e::Obdlznik& k) {
      return e2e::stred(k).first > pruh.x + pruh.w * 3 / 4;
    });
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

  // A session admitted with the attendant's consent.
  void pripoj(const std::string& r) {
    ASSERT_TRUE(zacni(r)) << dennik();
    poziadaj_o_suhlas(r);
    ASSERT_TRUE(klikni_v_pruhu(e2e::povolit, [&] { return potvrdene(r); })) << dennik();
    pockaj_riadok("vzdialená plocha: technik pripojený, kiosk odomknutý");
  }

  devserver::Server server_;
  std::unique_ptr<e2e::Xvfb> xvfb_;
  Atom vlavo_ = None;
  std::unique_ptr<e2e::Program> program_;
  devserver::PodporaApi::Registracia registracia_;
  const std::filesystem::path artefakt_ = std::filesystem::path(TV_ARTEFAKTY) / "plocha_pruh.png";
};

}  // namespace e2e
