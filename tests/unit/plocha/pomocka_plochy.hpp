// A session on a scripted link: a fake technician socket, a connector that
// answers as told, a scaled clock and a recording shell.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "fakes/obrazovky.hpp"
#include "fakes/shell.hpp"
#include "jadro/aplikacia.hpp"
#include "jadro/hodiny.hpp"
#include "plocha/displeje.hpp"
#include "plocha/plocha.hpp"
#include "plocha/pripajanie.hpp"
#include "plocha/spojenie.hpp"
#include "podpora/podpora.hpp"
#include "pomocka.hpp"

namespace test {

// The technician's end of one connection.
class FalosnySoket : public plocha::SoketRelacie {
 public:
  boost::asio::awaitable<std::optional<std::string>> posli_text(std::string text) override {
    co_await odosielanie(&text);
    std::lock_guard g(zamok_);
    if (zruseny_) co_return std::string("spojenie zrušené");
    if (!zlyhaj_na_.empty() && text.find(zlyhaj_na_) != std::string::npos) co_return std::string("odoslanie zlyhalo");
    odoslane_.push_back(std::move(text));
    co_return std::nullopt;
  }
  boost::asio::awaitable<std::optional<std::string>> posli_binarne(std::string data) override {
    co_await odosielanie();
    std::lock_guard g(zamok_);
    if (zruseny_) co_return std::string("spojenie zrušené");
    if (zlyhaj_binarne_) co_return std::string("odoslanie zlyhalo");
    binarne_.push_back(std::move(data));
    co_return std::nullopt;
  }
  boost::asio::awaitable<plocha::Ramec> citaj() override {
    boost::asio::steady_timer t(co_await boost::asio::this_coro::executor);
    for (;;) {
      {
        std::lock_guard g(zamok_);
        if (!prijate_.empty()) {
          auto r = std::move(prijate_.front());
          prijate_.pop_front();
          co_return r;
        }
        if (zruseny_) co_return plocha::Ramec{plocha::Ramec::Druh::chyba, "zrušené"};
      }
      t.expires_after(std::chrono::milliseconds(2));
      co_await t.async_wait(boost::asio::use_awaitable);
    }
  }
  boost::asio::awaitable<void> zatvor() override {
    std::lock_guard g(zamok_);
    odoslane_.push_back("<close>");
    co_return;
  }
  void zrus() override {
    std::lock_guard g(zamok_);
    zruseny_ = true;
  }

  void posli(const std::string& text) { ramec({plocha::Ramec::Druh::text, text}); }
  void ramec(plocha::Ramec r) {
    std::lock_guard g(zamok_);
    prijate_.push_back(std::move(r));
  }
  std::vector<std::string> odoslane() {
    std::lock_guard g(zamok_);
    return odoslane_;
  }
  std::vector<std::string> binarne() {
    std::lock_guard g(zamok_);
    return binarne_;
  }
  bool zruseny() {
    std::lock_guard g(zamok_);
    return zruseny_;
  }
  // Text sends that contain this fail from now on.
  void zlyhaj_na(std::string s) {
    std::lock_guard g(zamok_);
    zlyhaj_na_ = std::move(s);
  }
  // Binary sends fail from now on.
  void zlyhaj_binarne() {
    std::lock_guard g(zamok_);
    zlyhaj_binarne_ = true;
  }
  // A slow link: every send takes this long of real time (also one under
  // way), until the connection is dropped (a send under way then fails).
  // With `len`, only text sends that contain it are slow.
  void odosielanie_trva(std::chrono::steady_clock::duration d, std::string len = {}) {
    std::lock_guard g(zamok_);
    odosielanie_trva_ = d;
    pomale_len_ = std::move(len);
  }
  // Whether a send waits for the slow link now.
  bool odosiela() {
    std::lock_guard g(zamok_);
    return odosiela_;
  }
  // Frames the technician sent that the device has not read yet.
  std::size_t neprecitane() {
    std::lock_guard g(zamok_);
    return prijate_.size();
  }

 private:
  // Waits as long as the link's current slowness says for this send (`text`
  // for a text one), counted from its start; ends early when the connection
  // is dropped.
  boost::asio::awaitable<void> odosielanie(const std::string* text = nullptr) {
    const auto zaciatok = std::chrono::steady_clock::now();
    boost::asio::steady_timer t(co_await boost::asio::this_coro::executor);
    for (;;) {
      std::chrono::steady_clock::time_point koniec;
      {
        std::lock_guard g(zamok_);
        const bool pomaly = pomale_len_.empty() || (text && text->find(pomale_len_) != std::string::npos);
        koniec = zaciatok + (pomaly ? odosielanie_trva_ : std::chrono::steady_clock::duration{});
        if (zruseny_ || std::chrono::steady_clock::now() >= koniec) {
          odosiela_ = false;
          co_return;
        }
        odosiela_ = true;
      }
      t.expires_at(std::min(koniec, std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
      boost::system::error_code ec;
      co_await t.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    }
  }

  std::mutex zamok_;
  std::deque<plocha::Ramec> prijate_;
  std::vector<std::string> odoslane_;
  std::vector<std::string> binarne_;
  std::string zlyhaj_na_;
  bool zlyhaj_binarne_ = false;
  std::chrono::steady_clock::duration odosielanie_trva_{};
  std::string pomale_len_;
  bool odosiela_ = false;
  bool zruseny_ = false;
};

// Answers connection attempts from a script; when the script is empty,
// every attempt is an outage.
class FalosnyPripajac {
 public:
  void pridaj(plocha::Pokus p) {
    std::lock_guard g(zamok_);
    skript_.push_back(std::move(p));
  }
  std::shared_ptr<FalosnySoket> pridaj_soket() {
    auto s = std::make_shared<FalosnySoket>();
    pridaj({plocha::Pokus::Vysledok::ok, s, 0, ""});
    return s;
  }
  plocha::Pripajac pripajac() {
    return [this](jadro::Aplikacia&, std::string adresa, std::string bearer) -> boost::asio::awaitable<plocha::Pokus> {
      std::lock_guard g(zamok_);
      pokusy_.emplace_back(adresa, bearer);
      if (skript_.empty()) co_return plocha::Pokus{plocha::Pokus::Vysledok::vypadok, nullptr, 0, "sieť nedostupná"};
      auto p = std::move(skript_.front());
      skript_.pop_front();
      co_return p;
    };
  }
  std::vector<std::pair<std::string, std::string>> pokusy() {
    std::lock_guard g(zamok_);
    return pokusy_;
  }

 private:
  std::mutex zamok_;
  std::deque<plocha::Pokus> skript_;
  std::vector<std::pair<std::string, std::string>> pokusy_;
};

class Relacia : public DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    spusti(faktor());
  }
  virtual double faktor() { return 40.0; }
  void spusti(double f) {
    hodiny = std::make_shared<jadro::ZrychleneHodiny>(f, 1'800'000'000);
    jadro::hodiny_nastav(hodiny);
    obrazovky = std::make_shared<FalosneObrazovky>();
    plocha::obrazovky_platforma_nastav(obrazovky);
    plocha::miestny_vstup_vynuluj();
    shell = std::make_shared<ZaznamovyShell>();
    jadro::Nastavenia n;
    n.token = "tok";
    app = std::make_unique<jadro::Aplikacia>(n, shell, hlavne.hlavne, 2);
    auto& nap = plocha::plocha(*app).napojenia;
    nap.pripoj = pripajac.pripajac();
    nap.bdenie_program = "/bin/sleep";
    nap.bdenie_argumenty = {"600"};
  }
  void TearDown() override {
    plocha::plocha_relacia_ukonci(*app);
    // Let the session's task finish its end sequence before the runtime goes.
    caka_na([&] { return !plocha::plocha_bezi(*app) && plocha::bdenie_pid(*app) == 0; }, std::chrono::seconds(10));
    hlavne.ukonci(app);
    plocha::obrazovky_platforma_nastav(nullptr);
    jadro::hodiny_nastav(nullptr);
    DocasnyDomov::TearDown();
  }

  template <class F>
  bool caka_na(F podmienka, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto koniec = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < koniec) {
      if (podmienka()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return podmienka();
  }

  // Whether the support tasks' notifier holds a wake-up.
  bool podpora_upozornena() {
    auto f = boost::asio::co_spawn(app->prostredie().executor(),
                                   podpora::podpora(*app).podnet.cakaj_najviac(std::chrono::milliseconds(1)),
                                   boost::asio::use_future);
    return f.get();
  }

  std::string dennik() { return citaj(data / "dennik.log"); }
  bool v_denniku(const std::string& riadok) { return dennik().find(riadok) != std::string::npos; }
  std::int64_t odomknute_do() { return app->jadro().beh_klonuj().odomknute_do; }
  static bool obsahuje(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }

  const std::string id = "0123456789abcdef0123456789abcdef";
  HlavneVlaknoTestu hlavne;
  std::shared_ptr<jadro::ZrychleneHodiny> hodiny;
  std::shared_ptr<FalosneObrazovky> obrazovky;
  std::shared_ptr<ZaznamovyShell> shell;
  FalosnyPripajac pripajac;
  std::unique_ptr<jadro::Aplikacia> app;
};

// A session on the program's real clock.
class RelaciaRealnyCas : public Relacia {
 protected:
  double faktor() override { return 1.0; }
};

}  // namespace test
