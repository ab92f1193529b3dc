// The kiosk page's cookie store on real WebKit under a private Xvfb, with the
// development server's kiosk page and attendance site in-process: a login
// backup signs the page in again after its cookies were cleared, signing out
// and erasing all data leave no cookie, and a code address pairs the
// attendance terminal.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <memory>
#include <thread>
#include <optional>

#include "aplikacia/konfiguracia.hpp"
#include "aplikacia/prikazy.hpp"
#include "aplikacia/priprava.hpp"
#include "jadro/aplikacia.hpp"
#include "konfig.hpp"
#include "kiosk/cookies.hpp"
#include "kiosk/dochadzka.hpp"
#include "kiosk/obsah.hpp"
#include "kiosk/zalohy.hpp"
#include "platforma/gtk/gtk.hpp"
#include "pomocka.hpp"
#include "server.hpp"
#include "stranky.hpp"
#include "xvfb.hpp"

namespace {

using namespace std::chrono_literals;

class KioskSklad : public test::DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    xvfb_ = std::make_unique<e2e::Xvfb>();
    ASSERT_TRUE(platforma::gtk::displej_otvor());
    hlavne_ = std::make_shared<platforma::gtk::HlavneVlaknoGtk>();
    const auto k = aplikacia::konfiguracia_zostav();
    shell_ = platforma::gtk::shell_vytvor({k.produkt, k.identifikator, k.opravnenia, data / "web"}, hlavne_);
  }
  void TearDown() override {
    // Tasks may be waiting for the main thread: it keeps turning until the
    // runtime has stopped.
    if (app_) {
      std::atomic<bool> zastavene{false};
      std::thread t([&] {
        app_->prostredie().zastav();
        zastavene = true;
      });
      e2e::pumpuj_kym([&] { return zastavene.load(); }, 60s);
      t.join();
    }
    app_.reset();
    DocasnyDomov::TearDown();
  }

  bool v_denniku(const std::string& riadok) {
    return e2e::pumpuj_kym(
        [&] { return test::citaj(data / "dennik.log").find(" " + riadok + "\n") != std::string::npos; }, 30s);
  }

  // The application paired with the page, its window `main` built as setup builds it.
  void spusti(const std::string& url) {
    jadro::Nastavenia n;
    n.token = "tok-e2e";
    n.url = url;
    n.domeny = {"localhost"};
    app_ = std::make_unique<jadro::Aplikacia>(n, shell_, hlavne_);
    auto p = aplikacia::hlavne_okno_parametre(*app_);
    p.adresa = "about:blank";
    std::string chyba;
    ASSERT_TRUE(shell_->okno_vytvor(p, chyba)) << chyba;
  }

  // Runs a task on the runtime while the GTK loop turns here.
  template <class T>
  T dokonci(boost::asio::awaitable<T> uloha) {
    auto f = boost::asio::co_spawn(boost::asio::make_strand(app_->prostredie().io()), std::move(uloha), boost::asio::use_future);
    const bool hotovo = e2e::pumpuj_kym([&] { return f.wait_for(0s) == std::future_status::ready; }, 60s);
    if (!hotovo) throw std::runtime_error("the task did not end");
    return f.get();
  }

  std::vector<platforma::CookieSkladu> vsetky() {
    const auto c = dokonci(kiosk::sklad_citaj(*app_));
    return c.cookies.value_or(std::vector<platforma::CookieSkladu>{});
  }

  bool nacitane(const std::string& adresa) {
    // The last page event is the finished load of the address (the device
    // token may follow it).
    return e2e::pumpuj_kym(
        [&] {
          const std::string d = test::citaj(data / "dennik.log");
          const auto i = d.rfind(" stránka ");
          const std::string hladane = " stránka načítané: " + adresa;
          return i != std::string::npos && d.compare(i, hladane.size(), hladane) == 0;
        },
        30s);
  }

  devserver::Server server_;
  std::unique_ptr<e2e::Xvfb> xvfb_;
  std::shared_ptr<platforma::gtk::HlavneVlaknoGtk> hlavne_;
  std::shared_ptr<platforma::Shell> shell_;
  std::unique_ptr<jadro::Aplikacia> app_;
};

TEST_F(KioskSklad, ZalohaPrihlasiStrankuZnova) {
  const std::string stranka = server_.adresa_stranok() + "/stranka";
  spusti(stranka);
  kiosk::obsah_zobraz(*app_);
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return server_.stranky().prihlasenia().size() == 1; }, 30s));
  const std::string prihlasenie = server_.stranky().prihlasenia()[0];
  std::vector<kiosk::Susienka> cookies;
  ASSERT_TRUE(e2e::pumpuj_kym([&] {
    cookies = dokonci(kiosk::cookies_stranky_ziskaj(*app_));
    return !cookies.empty();
  }));
  EXPECT_EQ(cookies[0].name, "prihlasenie");
  EXPECT_EQ(cookies[0].value, prihlasenie);

  const auto ulozena = dokonci(kiosk::zaloha_uloz(*app_, "ranná"));
  EXPECT_TRUE(ulozena.ok) << ulozena.chyba;
  dokonci(kiosk::data_stranok_zmaz(*app_));
  EXPECT_TRUE(vsetky().empty());

  const auto obnovena = dokonci(kiosk::zaloha_obnov(*app_, "ranná"));
  ASSERT_TRUE(obnovena.ok) << obnovena.chyba;
  EXPECT_EQ(obnovena.hodnota, "obnovených 1 cookies zo zálohy „ranná“");
  // The content is shown again and the site sees the backed-up sign-in.
  EXPECT_TRUE(e2e::pumpuj_kym([&] {
    const auto z = server_.ziadosti("/stranka");
    return z.size() >= 2 && devserver::cookie_ziadosti(z.back(), "prihlasenie") == prihlasenie;
  }, 30s));
  EXPECT_EQ(server_.stranky().prihlasenia().size(), 1u) << "the site handed out no new sign-in";
}

TEST_F(KioskSklad, OdhlasenieAVymazanieNenechajuCookie) {
  // A page that sets no cookie of its own: what the store holds after the
  // reload is what clearing left.
  const std::string zaciatok = server_.adresa_stranok() + "/";
  spusti(zaciatok);
  auto vloz = [&] {
    for (const char* meno : {"a", "b"}) {
      kiosk::Susienka s{meno, "hodnota", std::string("localhost"), std::string("/"), false, true, 2'000'000'000};
      EXPECT_TRUE(kiosk::susienka_vloz(*app_, s));
    }
    EXPECT_TRUE(e2e::pumpuj_kym([&] { return vsetky().size() == 2; }));
  };
  vloz();
  const auto o = dokonci(kiosk::odhlas(*app_));
  EXPECT_TRUE(o.ok);
  EXPECT_TRUE(nacitane(zaciatok));
  EXPECT_TRUE(vsetky().empty());

  vloz();
  const auto v = dokonci(aplikacia::prikazy::vymaz_vsetko(*app_, konfig::pin_predvoleny));
  EXPECT_TRUE(v.ok) << v.chyba;
  EXPECT_TRUE(nacitane(kiosk::trasa_adresa_zostav("/podpora")));
  EXPECT_TRUE(vsetky().empty());
}

TEST_F(KioskSklad, KodovaAdresaSparujeTerminal) {
  const std::string kodova = server_.adresa_stranok() + "/kiosk/" + server_.stranky().kod();
  const std::string terminal = server_.adresa_stranok() + "/terminal";
  spusti(kodova);
  kiosk::obsah_zobraz(*app_);
  EXPECT_TRUE(nacitane(terminal));
  EXPECT_EQ(app_->jadro().nastavenia_ziskaj().url_po_sparovani, terminal);
  // The load can be reported before the site's record of the request is visible here.
  ASSERT_TRUE(e2e::pumpuj_kym([&] { return !server_.ziadosti("/terminal").empty(); }));
  const auto z = server_.ziadosti("/terminal");
  EXPECT_TRUE(devserver::cookie_ziadosti(z.back(), "terminal").has_value()) << "the site saw the pairing cookie";
  const auto t = server_.ziadosti("/kiosk");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].metoda, "POST");
  EXPECT_EQ(t[0].telo, "pair=" + server_.stranky().kod() + "&from_url=1");
  EXPECT_EQ(t[0].hlavicky.at("user-agent"), kiosk::dochadzka_user_agent);

  // A wrong code with the pairing still in the store: back to the terminal.
  app_->jadro().nastavenia_zmen([](jadro::Nastavenia& n) { n.url_po_sparovani.clear(); });
  server_.stranky().kod_nastav("999999");
  app_->hlavne().vykonaj([&] { app_->shell().okno("main")->naviguj("about:blank"); });
  kiosk::obsah_zobraz(*app_);
  EXPECT_TRUE(v_denniku("párovanie dochádzky: kód neprešiel, ale spárovanie v cookie je → " + terminal));
  EXPECT_TRUE(nacitane(terminal));
  EXPECT_TRUE(app_->jadro().nastavenia_ziskaj().url_po_sparovani.empty());

  // Without it: the bare kiosk page.
  dokonci(kiosk::data_stranok_zmaz(*app_));
  kiosk::obsah_zobraz(*app_);
  EXPECT_TRUE(v_denniku("párovanie dochádzky: kód neprešiel → holé /kiosk (v administrácii zadaj nový kód)"));
  EXPECT_TRUE(nacitane(server_.adresa_stranok() + "/kiosk"));
}

}  // namespace
