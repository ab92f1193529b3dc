// The real shell under a private Xvfb: the bridge reaches app-origin pages
// only, events reach listeners, the per-window grants hold, five corner taps
// open the one settings window, and the last window's close asks to exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "jadro/aplikacia.hpp"
#include "aplikacia/konfiguracia.hpp"
#include "aplikacia/priprava.hpp"
#include "aplikacia/start.hpp"
#include "platforma/gtk/gtk.hpp"
#include "platforma/gtk/most.hpp"
#include "platforma/gtk/okno_gtk.hpp"
#include "pomocka.hpp"
#include "xvfb.hpp"

namespace {

using namespace std::chrono_literals;

class ShellXvfb : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    xvfb_ = std::make_unique<e2e::Xvfb>();
    ASSERT_TRUE(platforma::gtk::displej_otvor());
    hlavne_ = std::make_shared<platforma::gtk::HlavneVlaknoGtk>();
    const auto k = aplikacia::konfiguracia_zostav();
    shell_ = platforma::gtk::shell_vytvor({k.produkt, k.identifikator, k.opravnenia, data / "web"}, hlavne_);
    app_ = std::make_unique<jadro::Aplikacia>(jadro::Nastavenia{}, shell_, hlavne_);
    aplikacia::most_pripoj(*app_);
  }
  void TearDown() override {
    app_.reset();
    DocasnyDomov::TearDown();
  }

  platforma::Okno* okno(const std::string& label, const std::string& adresa) {
    platforma::OknoParametre p;
    p.label = label;
    p.adresa = adresa;
    p.titulok = label;
    std::string chyba;
    auto* o = shell_->okno_vytvor(p, chyba);
    EXPECT_TRUE(o) << chyba;
    if (o) {
      EXPECT_TRUE(nacitane(o)) << label;
    }
    return o;
  }

  // The value of a script in the window's page as JSON; nothing on failure.
  std::optional<std::string> js(platforma::Okno* o, const std::string& skript) {
    bool hotovo = false;
    std::optional<std::string> vysledok;
    o->skript_vykonaj(skript, [&](std::optional<std::string> v) {
      vysledok = std::move(v);
      hotovo = true;
    });
    e2e::pumpuj_kym([&] { return hotovo; });
    return vysledok;
  }

  // Waits until the global the page sets is defined; answers it as JSON.
  std::optional<std::string> pockaj_na(platforma::Okno* o, const std::string& premenna,
                                       std::chrono::milliseconds limit = 30s) {
    std::optional<std::string> v;
    e2e::pumpuj_kym(
        [&] {
          v = js(o, "window." + premenna + " === undefined ? null : window." + premenna);
          return v && *v != "null";
        },
        limit);
    return v && *v != "null" ? v : std::nullopt;
  }

  bool nacitane(platforma::Okno* o) {
    return e2e::pumpuj_kym([&] {
      return js(o, "location.href !== 'about:blank' && document.readyState === 'complete'") ==
             std::optional<std::string>("true");
    });
  }

  // Runs a bridge call in the page: "OK:<value>" or "E:<type>:<sentence>".
  std::string volaj(platforma::Okno* o, const std::string& volanie) {
    js(o, "window.__r = undefined; Promise.resolve().then(function(){ return " + volanie +
              "; }).then(function(v){ window.__r = 'OK:' + JSON.stringify(v === undefined ? null : v); },"
              " function(e){ window.__r = 'E:' + typeof e + ':' + e; });");
    const auto r = pockaj_na(o, "__r");
    return r ? nlohmann::json::parse(*r).get<std::string>() : "(no answer)";
  }

  // The value of a script run in the bridge's own world of the window's top
  // frame (where only the bridge runs), as JSON; nothing on failure.
  std::optional<std::string> js_mostu(platforma::Okno* o, const std::string& skript) {
    WebKitWebView* web = static_cast<platforma::gtk::OknoGtk*>(o)->web();
    struct Vysledok {
      bool hotovo = false;
      std::optional<std::string> json;
    } v;
    webkit_web_view_evaluate_javascript(
        web, skript.c_str(), -1, platforma::gtk::svet_mostu, nullptr, nullptr,
        [](GObject* zdroj, GAsyncResult* r, gpointer d) {
          auto* v = static_cast<Vysledok*>(d);
          JSCValue* h = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(zdroj), r, nullptr);
          if (h) {
            char* t = jsc_value_to_json(h, 0);
            v->json = t ? t : "null";
            g_free(t);
            g_object_unref(h);
          }
          v->hotovo = true;
        },
        &v);
    e2e::pumpuj_kym([&] { return v.hotovo; });
    return v.json;
  }

  // Records the commands that reach the dispatcher and answers each with null.
  std::vector<std::string>& prikazy_zaznamenaj() {
    shell_->prikazy_obsluhuj([this](platforma::VolanieMostu v) {
      prikazy_.push_back(v.nazov);
      v.odpovedz(true, "null");
    });
    return prikazy_;
  }

  std::vector<std::string> prikazy_;
  std::unique_ptr<e2e::Xvfb> xvfb_;
  std::shared_ptr<platforma::gtk::HlavneVlaknoGtk> hlavne_;
  std::shared_ptr<platforma::Shell> shell_;
  std::unique_ptr<jadro::Aplikacia> app_;
};

TEST_F(ShellXvfb, StranaAplikacieDostaneStavCezMost) {
  auto* o = okno("main", platforma::adresa_aplikacie("index.html"));
  ASSERT_TRUE(o);
  // The interface's module script and style sheet load at the app origin.
  EXPECT_TRUE(e2e::pumpuj_kym([&] { return js(o, "document.querySelectorAll('#app main').length") == "1"; }));
  EXPECT_EQ(js(o, "getComputedStyle(document.body).backgroundColor"), "\"rgb(15, 23, 42)\"");
  EXPECT_EQ(js(o, "window.__TELLAVORA__.windowLabel"), "\"main\"");
  const auto stav = volaj(o, "window.__TELLAVORA__.invoke('stav')");
  ASSERT_EQ(stav.rfind("OK:", 0), 0u) << stav;
  const auto j = nlohmann::json::parse(stav.substr(3));
  EXPECT_EQ(j.at("sparovane"), false);
  EXPECT_EQ(j.at("verzia"), "0.8.4");
  // A refusal reaches the page as the plain sentence.
  EXPECT_EQ(volaj(o, "window.__TELLAVORA__.invoke('neexistuje', {})"), "E:string:Neznámy príkaz: neexistuje");
}

TEST_F(ShellXvfb, VzdialenaStrankaNedosiahneMostAniUdalosti) {
  e2e::StrankaServer server("<!doctype html><html><body><p>kiosk</p></body></html>");
  auto* o = okno("main", server.adresa());
  ASSERT_TRUE(o);
  EXPECT_EQ(js(o, "typeof window.__TELLAVORA__"), "\"undefined\"");
  // The native handler is not even in the page's reach.
  const auto r = volaj(o, "window.webkit.messageHandlers.tellavora.postMessage({op: 'invoke', name: 'stav', args: {}})");
  EXPECT_EQ(r.rfind("E:", 0), 0u) << r;
  EXPECT_EQ(r.find("sparovane"), std::string::npos) << r;
  // A listener of its own gets no event.
  js(o, "window.__u = 0; window.__TELLAVORA_UDALOST__ = function(){ window.__u++; };");
  shell_->udalost_posli("stav");
  e2e::pumpuj_kym([] { return false; }, 1500ms);
  EXPECT_EQ(js(o, "window.__u"), "0");
}

TEST_F(ShellXvfb, UdalostDorazisPosluchacovi) {
  auto* o = okno("plocha", platforma::adresa_aplikacie("index.html#/plocha"));
  ASSERT_TRUE(o);
  EXPECT_EQ(volaj(o, "window.__TELLAVORA__.listen('podpora', function(e){ window.__n = (window.__n || 0) + 1;"
                     " window.__e = e.event; }).then(function(){ return 'ok'; })"),
            "OK:\"ok\"");
  shell_->udalost_posli("aktualizacia");
  shell_->udalost_posli("podpora");
  ASSERT_TRUE(pockaj_na(o, "__n"));
  e2e::pumpuj_kym([] { return false; }, 500ms);
  EXPECT_EQ(js(o, "window.__n"), "1");
  EXPECT_EQ(js(o, "window.__e"), "\"podpora\"");
}

TEST_F(ShellXvfb, OpravneniaOkien) {
  auto* hlavne = okno("main", platforma::adresa_aplikacie("index.html#/caka"));
  auto* nastavenia = okno("nastavenia", platforma::adresa_aplikacie("index.html#/nastavenia"));
  auto* plocha = okno("plocha", platforma::adresa_aplikacie("index.html#/plocha"));
  ASSERT_TRUE(hlavne && nastavenia && plocha);
  struct Pripad {
    platforma::Okno* okno;
    std::string volanie;
    bool povolene;
  };
  const std::vector<Pripad> pripady = {
      {hlavne, "startDragging()", false},
      {nastavenia, "startDragging()", false},
      {plocha, "startDragging()", true},
      {hlavne, "isRegistered('<Super><Shift>k')", true},
      {nastavenia, "isRegistered('<Super><Shift>k')", true},
      {plocha, "isRegistered('<Super><Shift>k')", false},
      {hlavne, "close()", false},
      {plocha, "close()", false},
      {plocha, "invoke('stav')", true},
  };
  for (const auto& p : pripady) {
    const auto r = volaj(p.okno, "window.__TELLAVORA__." + p.volanie);
    EXPECT_EQ(r.rfind(p.povolene ? "OK:" : "E:string:", 0), 0u) << p.okno->label() << " " << p.volanie << " → " << r;
  }
  // The settings window may close itself.
  js(nastavenia, "window.__TELLAVORA__.close();");
  EXPECT_TRUE(e2e::pumpuj_kym([&] { return shell_->okno("nastavenia") == nullptr; }));
  EXPECT_TRUE(shell_->okno("main"));
}

TEST_F(ShellXvfb, PatTukovDoRohuOtvoriJedineOknoNastaveni) {
  e2e::StrankaServer server("<!doctype html><html><body style='margin:0;height:600px'>kiosk</body></html>");
  auto p = aplikacia::hlavne_okno_parametre(*app_);
  p.adresa = server.adresa();
  std::string chyba;
  auto* hlavne = shell_->okno_vytvor(p, chyba);
  ASSERT_TRUE(hlavne) << chyba;
  ASSERT_TRUE(nacitane(hlavne));
  const std::string tuky =
      "for (var i = 0; i < 5; i++) document.body.dispatchEvent(new MouseEvent('mousedown',"
      " {bubbles: true, clientX: window.innerWidth - 10, clientY: 10}));";
  // Four taps and one elsewhere: nothing opens.
  js(hlavne, "for (var i = 0; i < 4; i++) document.body.dispatchEvent(new MouseEvent('mousedown', {bubbles: true,"
             " clientX: window.innerWidth - 10, clientY: 10}));"
             "document.body.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, clientX: 5, clientY: 300}));"
             "document.body.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, clientX: window.innerWidth - 10,"
             " clientY: 10}));");
  e2e::pumpuj_kym([] { return false; }, 1s);
  EXPECT_EQ(shell_->okno("nastavenia"), nullptr);

  js(hlavne, tuky);
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return shell_->okno("nastavenia") != nullptr; }));
  auto* nastavenia = shell_->okno("nastavenia");
  EXPECT_TRUE(nacitane(nastavenia));
  EXPECT_EQ(nastavenia->adresa(), platforma::adresa_aplikacie("index.html#/nastavenia"));
  EXPECT_EQ(hlavne->adresa(), server.adresa()) << "the sentinel navigation was refused";

  // The same window is turned back to the settings and reused.
  nastavenia->naviguj(platforma::adresa_aplikacie("index.html#/ukoncit"));
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return nastavenia->adresa().ends_with("#/ukoncit"); }));
  js(hlavne, tuky);
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return nastavenia->adresa().ends_with("#/nastavenia"); }));
  EXPECT_EQ(shell_->okno("nastavenia"), nastavenia);
}

TEST_F(ShellXvfb, PocitanieTukovSkriptuKioskovejStranky) {
  e2e::StrankaServer server("<!doctype html><html><body style='margin:0;height:600px'>kiosk</body></html>");
  auto p = aplikacia::hlavne_okno_parametre(*app_);
  p.adresa = server.adresa();
  int navigacie = 0;
  p.navigacia = [&](const std::string& adresa) {
    if (adresa.find("kiosk-nastavenia=1") != std::string::npos) {
      ++navigacie;
      return false;
    }
    return true;
  };
  std::string chyba;
  auto* o = shell_->okno_vytvor(p, chyba);
  ASSERT_TRUE(o) << chyba;
  ASSERT_TRUE(nacitane(o));
  // The page's clock is ours; a tap is a mouse press, a touch a touch start
  // followed by the mouse press touch screens send after it.
  js(o, "window.__t = 1000000; Date.now = function () { return window.__t; };"
        "window.tuk = function (x, y, ms) { window.__t += ms; document.body.dispatchEvent(new MouseEvent('mousedown',"
        " {bubbles: true, clientX: x, clientY: y})); };"
        "window.dotyk = function (x, y, ms) { window.__t += ms; var e = new Event('touchstart', {bubbles: true});"
        " Object.defineProperty(e, 'touches', {value: [{clientX: x, clientY: y}]}); document.body.dispatchEvent(e);"
        " window.__t += 100; tuk(x, y, 0); };"
        "window.roh = function () { return window.innerWidth - 10; };");
  struct Pripad {
    const char* nazov;
    std::string tuky;
    int navigacie;
  };
  const std::vector<Pripad> pripady = {
      {"five taps within 2,499 ms each", "for (var i = 0; i < 5; i++) tuk(roh(), 10, 2499);", 1},
      {"four, a pause of 2.5 s, one", "for (var i = 0; i < 4; i++) tuk(roh(), 10, 100); tuk(roh(), 10, 2500);", 0},
      {"four, a pause, five: the pause's tap was the first",
       "for (var i = 0; i < 4; i++) tuk(roh(), 10, 100); tuk(roh(), 10, 2500);"
       " for (var i = 0; i < 4; i++) tuk(roh(), 10, 100);", 1},
      {"x = w - 90 is outside", "for (var i = 0; i < 4; i++) tuk(roh(), 10, 100); tuk(innerWidth - 90, 10, 100);"
                                " tuk(roh(), 10, 100);", 0},
      {"y = 90 is outside", "for (var i = 0; i < 4; i++) tuk(roh(), 10, 100); tuk(roh(), 90, 100);", 0},
      {"touch and its mouse press count once", "for (var i = 0; i < 4; i++) dotyk(roh(), 10, 300);", 0},
      {"five touches", "for (var i = 0; i < 5; i++) dotyk(roh(), 10, 300);", 1},
  };
  for (const auto& c : pripady) {
    SCOPED_TRACE(c.nazov);
    navigacie = 0;
    // Each case starts long after the last tap of the one before.
    ASSERT_TRUE(js(o, "window.__t += 5000; " + c.tuky + " 'hotovo';").has_value());
    e2e::pumpuj_kym([&] { return navigacie > c.navigacie; }, 700ms);
    EXPECT_EQ(navigacie, c.navigacie);
  }
}

TEST_F(ShellXvfb, SkladCookiesCitajPridajZmaz) {
  auto* o = okno("main", platforma::adresa_aplikacie("index.html#/caka"));
  ASSERT_TRUE(o);
  auto vsetky = [&] {
    std::optional<std::optional<std::vector<platforma::Susienka>>> v;
    o->susienky_vsetky([&](std::optional<std::vector<platforma::Susienka>> s) { v = std::move(s); });
    e2e::pumpuj_kym([&] { return v.has_value(); });
    return v ? *v : std::nullopt;
  };
  platforma::Susienka s{"relacia", "tajne", "kiosk.example", "/", true, true, 2'000'000'000};
  std::optional<bool> pridane;
  o->susienka_pridaj(s, [&](bool ok) { pridane = ok; });
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return pridane.has_value(); }));
  EXPECT_TRUE(*pridane);
  auto v = vsetky();
  ASSERT_TRUE(v);
  ASSERT_EQ(v->size(), 1u);
  EXPECT_EQ((*v)[0], s);

  std::optional<bool> zmazane;
  o->data_zmaz([&](bool ok) { zmazane = ok; });
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return zmazane.has_value(); }));
  EXPECT_TRUE(*zmazane);
  v = vsetky();
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->empty());
}

TEST_F(ShellXvfb, ZatvorenieOknaAPoslednehoOknaZiadaUkoncenieBezKodu) {
  std::vector<std::optional<int>> ziadosti;
  shell_->udalosti_behu([&](platforma::UdalostBehu& u) {
    ziadosti.push_back(u.kod);
    u.zabranit = true;
  });
  auto* a = okno("main", platforma::adresa_aplikacie("index.html#/caka"));
  auto* b = okno("nastavenia", platforma::adresa_aplikacie("index.html#/nastavenia"));
  ASSERT_TRUE(a && b);
  // A listener that refuses keeps the window.
  bool odmietni = true;
  a->udalosti_okna([&](platforma::UdalostOkna& u) {
    if (u.typ == platforma::UdalostOkna::Typ::ziadost_o_zatvorenie) u.zabranit = odmietni;
  });
  a->zatvor();
  EXPECT_EQ(shell_->okno("main"), a);
  b->zatvor();
  e2e::pumpuj_kym([] { return false; }, 300ms);
  EXPECT_TRUE(ziadosti.empty()) << "a window is still open";
  odmietni = false;
  a->zatvor();
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return !ziadosti.empty(); }));
  EXPECT_EQ(shell_->okno("main"), nullptr);
  ASSERT_EQ(ziadosti.size(), 1u);
  EXPECT_FALSE(ziadosti[0].has_value());
}

// A window whose page process ends before the load it was asked for (when
// it was built, or later) has committed starts that load again; once a load
// has committed, it reloads the page it shows, which need not be the address
// it was asked for.
TEST_F(ShellXvfb, ObnovaNacitaZiadanuAdresuAleboObnoviStranku) {
  e2e::StrankaServer server(
      "<!doctype html><html><body><script>if (location.pathname === '/') location.replace('/dalsia');"
      "</script></body></html>");
  auto ukazuje_dalsiu = [&](platforma::Okno* o) {
    return e2e::pumpuj_kym([&] {
      return js(o, "location.pathname === '/dalsia' && document.readyState === 'complete'") == "true";
    });
  };
  server.zadrz(true);
  platforma::OknoParametre p;
  p.label = "main";
  p.adresa = server.adresa();
  std::string chyba;
  auto* o = shell_->okno_vytvor(p, chyba);
  ASSERT_TRUE(o) << chyba;
  WebKitWebView* web = static_cast<platforma::gtk::OknoGtk*>(o)->web();
  // The first load waits for its page while the page process ends.
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return server.cesty().size() == 1; }));
  webkit_web_view_terminate_web_process(web);
  o->obnov();
  server.zadrz(false);
  ASSERT_TRUE(ukazuje_dalsiu(o)) << "the address asked for was not loaded again";

  // The page shown (where the first one went) is reloaded.
  const auto pred = server.cesty().size();
  webkit_web_view_terminate_web_process(web);
  o->obnov();
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return server.cesty().size() > pred; }));
  ASSERT_TRUE(ukazuje_dalsiu(o));
  const auto cesty = server.cesty();
  EXPECT_EQ(std::vector<std::string>(cesty.begin() + static_cast<std::ptrdiff_t>(pred), cesty.end()),
            std::vector<std::string>{"/dalsia"});

  // An address asked for later whose load the page process did not outlive.
  server.zadrz(true);
  o->naviguj(server.adresa() + "kiosk");
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return server.cesty().back() == "/kiosk"; }));
  webkit_web_view_terminate_web_process(web);
  o->obnov();
  server.zadrz(false);
  EXPECT_TRUE(e2e::pumpuj_kym([&] {
    return js(o, "location.pathname === '/kiosk' && document.readyState === 'complete'") == "true";
  })) << "the address asked for last was not loaded again";
}

// A page loaded again after its page process ended is told as shown once
// the view shows more than one colour, not when its load has finished: a
// page that stays one colour a while after its load is told only once it
// has drawn more. A page loaded the first time is not told of. (The first
// load stays one colour, so that no picture of it can pass for the next.)
TEST_F(ShellXvfb, StrankaPoKonciProcesuUkazanaAzKedJeVidno) {
  e2e::StrankaServer server(
      "<!doctype html><html><body style='margin:0;background:#204060'><script>"
      "var n = Number(localStorage.getItem('n') || 0); localStorage.setItem('n', n + 1);"
      "addEventListener('load', function () { setTimeout(function () {"
      "  if (n > 0) { var d = document.createElement('div');"
      "    d.style.cssText = 'width:200px;height:100px;background:#e0a020';"
      "    document.body.appendChild(d); }"
      "  window.__kdy = Date.now(); }, 1500); });"
      "</script></body></html>");
  int ukazane = 0;
  std::optional<std::chrono::system_clock::time_point> kedy;
  platforma::OknoParametre p;
  p.label = "main";
  p.adresa = server.adresa();
  p.ukazane = [&] {
    ++ukazane;
    kedy = std::chrono::system_clock::now();
  };
  std::string chyba;
  auto* o = shell_->okno_vytvor(p, chyba);
  ASSERT_TRUE(o) << chyba;
  auto nakreslene = [&] { return js(o, "window.__kdy !== undefined") == "true"; };
  ASSERT_TRUE(e2e::pumpuj_kym(nakreslene));
  e2e::pumpuj_kym([] { return false; }, 1s);
  EXPECT_EQ(ukazane, 0) << "a first load is not told of";

  webkit_web_view_terminate_web_process(static_cast<platforma::gtk::OknoGtk*>(o)->web());
  o->obnov();
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return ukazane > 0; }, 60s));
  ASSERT_TRUE(nakreslene());
  const auto kresba = js(o, "window.__kdy");
  ASSERT_TRUE(kresba);
  const auto nakreslene_o = std::chrono::system_clock::time_point(std::chrono::milliseconds(std::stoll(*kresba)));
  EXPECT_GE(*kedy, nakreslene_o) << "told as shown while the page was one colour";
  e2e::pumpuj_kym([] { return false; }, 1s);
  EXPECT_EQ(ukazane, 1);
}

// A frame of another origin inside an app page reaches no command: not
// through the message handler, not through the page's bridge, not by
// posing as the page's requests.
TEST_F(ShellXvfb, CudziRamecNedosiahneMost) {
  e2e::StrankaServer ramec(
      "<!doctype html><html><body><script>"
      "var v = [];"
      "try { var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tellavora;"
      "  v.push('handler:' + typeof h);"
      "  if (h) Promise.resolve(h.postMessage({op: 'invoke', name: 'priecinok_dat', args: {}}))"
      "    .then(function (x) { v.push('odpoved:' + x); }, function (e) { v.push('odmietnute:' + e); });"
      "} catch (e) { v.push('handler:vynimka'); }"
      "try { v.push('most:' + typeof parent.__TELLAVORA__); } catch (e) { v.push('most:nedostupny'); }"
      "try { parent.dispatchEvent(new CustomEvent('tellavora-ziadost', {detail: JSON.stringify({id: 1,"
      "  sprava: {op: 'invoke', name: 'priecinok_dat', args: {}}})})); v.push('udalost:odoslana');"
      "} catch (e) { v.push('udalost:nedostupna'); }"
      "setTimeout(function () { parent.postMessage(v.join(';'), '*'); }, 800);"
      "</script></body></html>");
  auto& prikazy = prikazy_zaznamenaj();
  auto* o = okno("main", platforma::adresa_aplikacie("index.html#/caka"));
  ASSERT_TRUE(o);
  js(o, "window.addEventListener('message', function (e) { window.__ramec = String(e.data); });"
        "var f = document.createElement('iframe'); f.src = " + nlohmann::json(ramec.adresa()).dump() + ";"
        "document.body.appendChild(f); 'ok';");
  const auto r = pockaj_na(o, "__ramec");
  ASSERT_TRUE(r) << "the frame did not load";
  const auto vysledok = nlohmann::json::parse(*r).get<std::string>();
  EXPECT_NE(vysledok.find("handler:undefined"), std::string::npos) << vysledok;
  EXPECT_NE(vysledok.find("most:nedostupny"), std::string::npos) << vysledok;
  EXPECT_NE(vysledok.find("udalost:nedostupna"), std::string::npos) << vysledok;
  EXPECT_EQ(vysledok.find("odpoved:"), std::string::npos) << vysledok;
  e2e::pumpuj_kym([] { return false; }, 500ms);
  EXPECT_EQ(std::count(prikazy.begin(), prikazy.end(), "priecinok_dat"), 0);
  // The page itself still reaches its commands.
  EXPECT_EQ(volaj(o, "window.__TELLAVORA__.invoke('priecinok_dat')"), "OK:null");
  EXPECT_EQ(std::count(prikazy.begin(), prikazy.end(), "priecinok_dat"), 1);
}

// A remote page that keeps sending commands while its window is navigated to
// the app page: nothing it sent is served, round after round, and the app
// page that follows is served as usual.
TEST_F(ShellXvfb, ZavodNavigacieNeobsluziStaryDokument) {
  e2e::StrankaServer server(
      "<!doctype html><html><body><script>"
      "var posli = function () { for (var i = 0; i < 200; i++) { try {"
      "  window.webkit.messageHandlers.tellavora.postMessage({op: 'invoke', name: 'ukazka', args: {}}); } catch (e) {}"
      "  try { window.dispatchEvent(new CustomEvent('tellavora-ziadost', {detail: JSON.stringify({id: i,"
      "    sprava: {op: 'invoke', name: 'ukazka', args: {}}})})); } catch (e) {} } };"
      "setInterval(posli, 0); window.addEventListener('pagehide', posli); window.addEventListener('beforeunload', posli);"
      "</script></body></html>");
  auto& prikazy = prikazy_zaznamenaj();
  auto* o = okno("main", server.adresa());
  ASSERT_TRUE(o);
  for (int kolo = 0; kolo < 30; ++kolo) {
    SCOPED_TRACE(kolo);
    if (kolo > 0) {
      o->naviguj(server.adresa());
      ASSERT_TRUE(e2e::pumpuj_kym([&] {
        return js(o, "location.protocol === 'http:' && document.readyState === 'complete'") == "true";
      }));
    }
    e2e::pumpuj_kym([] { return false; }, 30ms);
    o->naviguj(platforma::adresa_aplikacie("index.html#/caka"));
    ASSERT_TRUE(e2e::pumpuj_kym([&] {
      return js(o, "location.protocol === 'tellavora:' && document.readyState === 'complete'") == "true";
    }));
    EXPECT_EQ(volaj(o, "window.__TELLAVORA__.invoke('stav')"), "OK:null");
  }
  e2e::pumpuj_kym([] { return false; }, 500ms);
  EXPECT_EQ(std::count(prikazy.begin(), prikazy.end(), "ukazka"), 0);
}

// A message that carries the key of an earlier load of the window (as one
// sent by the earlier document and still on its way would) is refused and
// runs nothing; one with the current key is served.
TEST_F(ShellXvfb, SpravaSKlucomStarehoNacitaniaOdmietnuta) {
  auto& prikazy = prikazy_zaznamenaj();
  auto* o = okno("main", platforma::adresa_aplikacie("index.html#/caka"));
  ASSERT_TRUE(o);
  // Notes the key of each message the bridge sends.
  const std::string zachyt =
      "(function () { var h = window.webkit.messageHandlers.tellavora; var p = h.postMessage.bind(h);"
      " h.postMessage = function (m) { window.__kluc = m.kluc; return p(m); }; return 'ok'; })()";
  ASSERT_EQ(js_mostu(o, zachyt), "\"ok\"");
  ASSERT_EQ(volaj(o, "window.__TELLAVORA__.invoke('stav')"), "OK:null");
  const auto stary = js_mostu(o, "window.__kluc");
  ASSERT_TRUE(stary && stary->size() > 10) << stary.value_or("(none)");

  o->obnov();
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return js_mostu(o, "window.__kluc === undefined") == "true"; }));
  ASSERT_TRUE(nacitane(o));
  ASSERT_EQ(js_mostu(o, zachyt), "\"ok\"");
  ASSERT_EQ(volaj(o, "window.__TELLAVORA__.invoke('stav')"), "OK:null");
  const auto novy = js_mostu(o, "window.__kluc");
  ASSERT_TRUE(novy);
  EXPECT_NE(*novy, *stary);

  auto posli = [&](const std::string& kluc_json) {
    js_mostu(o, "window.__r = undefined; Promise.resolve(window.webkit.messageHandlers.tellavora.postMessage("
                "{op: 'invoke', name: 'ukazka', args: {}, kluc: " + kluc_json + "})).then(function (t) {"
                " window.__r = String(t); }, function (e) { window.__r = 'E:' + e; }); 'ok'");
    std::optional<std::string> r;
    e2e::pumpuj_kym([&] {
      r = js_mostu(o, "window.__r === undefined ? null : window.__r");
      return r && *r != "null";
    });
    return r ? nlohmann::json::parse(*r).get<std::string>() : "(no answer)";
  };
  const auto pred = prikazy.size();
  for (const std::string& kluc : {*stary, std::string("null"), std::string("\"\"")}) {
    SCOPED_TRACE(kluc);
    EXPECT_EQ(posli(kluc), "{\"ok\":false,\"veta\":\"Odmietnuté\"}");
  }
  EXPECT_EQ(prikazy.size(), pred);
  EXPECT_EQ(posli(*novy), "{\"ok\":true,\"hodnota\":null}");
  EXPECT_EQ(prikazy.back(), "ukazka");
}

// The keys that open the browser's context menu (Shift+F10, Menu) open
// nothing over a page of the interface; a page from elsewhere keeps its menu.
TEST_F(ShellXvfb, KontextoveMenuLenMimoStranokAplikacie) {
  e2e::StrankaServer server("<!doctype html><html><body><p>kiosk</p></body></html>");
  // Each request of the web view for its menu is counted, whoever answers it.
  struct Ziadosti {
    int pocet = 0;
  } ziadosti;
  gpointer trieda = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
  const guint signal = g_signal_lookup("context-menu", WEBKIT_TYPE_WEB_VIEW);
  const gulong hacik = g_signal_add_emission_hook(
      signal, 0,
      +[](GSignalInvocationHint*, guint, const GValue*, gpointer d) -> gboolean {
        ++static_cast<Ziadosti*>(d)->pocet;
        return TRUE;
      },
      &ziadosti, nullptr);
  // A menu of this process on the display.
  auto menu_ukazane = [] {
    bool ukazane = false;
    GList* okna = gtk_window_list_toplevels();
    for (GList* i = okna; i; i = i->next) {
      GtkWidget* dieta = gtk_bin_get_child(GTK_BIN(i->data));
      if (dieta && GTK_IS_MENU(dieta) && gtk_widget_get_mapped(GTK_WIDGET(i->data))) ukazane = true;
    }
    g_list_free(okna);
    return ukazane;
  };
  struct Pripad {
    std::string adresa;
    std::vector<std::string> klavesy;
    bool menu;
  };
  const std::vector<Pripad> pripady = {
      {platforma::adresa_aplikacie("index.html#/plocha"), {"Shift_L", "F10"}, false},
      {platforma::adresa_aplikacie("index.html#/nastavenia"), {"Menu"}, false},
      {server.adresa(), {"Shift_L", "F10"}, true},
      {server.adresa(), {"Menu"}, true},
  };
  int n = 0;
  for (const auto& p : pripady) {
    SCOPED_TRACE(p.adresa + " " + p.klavesy.back());
    auto* o = okno("okno" + std::to_string(++n), p.adresa);
    ASSERT_TRUE(o);
    auto* g = static_cast<platforma::gtk::OknoGtk*>(o);
    o->zameraj();
    gtk_widget_grab_focus(GTK_WIDGET(g->web()));
    ASSERT_TRUE(e2e::pumpuj_kym([&] { return gtk_window_is_active(g->gtk_okno()); }));
    const int pred = ziadosti.pocet;
    ASSERT_TRUE(e2e::klavesy_stlac(p.klavesy));
    ASSERT_TRUE(e2e::pumpuj_kym([&] { return ziadosti.pocet > pred; })) << "the web view asked for no menu";
    // A menu is shown as its request is answered, in the same turn of the loop.
    if (p.menu)
      EXPECT_TRUE(e2e::pumpuj_kym(menu_ukazane)) << "no menu";
    else
      EXPECT_FALSE(menu_ukazane());
    if (menu_ukazane()) {
      e2e::klavesy_stlac({"Escape"});
      EXPECT_TRUE(e2e::pumpuj_kym([&] { return !menu_ukazane(); }));
    }
    o->znic();
    ASSERT_TRUE(e2e::pumpuj_kym([&] { return shell_->okno("okno" + std::to_string(n)) == nullptr; }));
  }
  g_signal_remove_emission_hook(signal, hacik);
  g_type_class_unref(trieda);
}

}  // namespace
