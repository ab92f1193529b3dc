// The fixture of the administration-link tests: a private home, a scaled
// clock, an application with a recording shell and a running main thread.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio.hpp>

#include "fakes/shell.hpp"
#include "jadro/aplikacia.hpp"
#include "jadro/dennik.hpp"
#include "jadro/hodiny.hpp"
#include "pomocka.hpp"
#include "konfig.hpp"
#include "server.hpp"

namespace test {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A recording shell that also keeps every brand shown.
class ZnackovyShell : public ZaznamovyShell {
 public:
  void znacka_zobraz(std::string_view nazov, bool dochadzka) override {
    std::lock_guard g(zamok_);
    znacky_.emplace_back(std::string(nazov), dochadzka);
  }
  std::vector<std::pair<std::string, bool>> znacky() {
    std::lock_guard g(zamok_);
    return znacky_;
  }
  std::size_t pocet_stav() {
    std::size_t n = 0;
    for (const auto& u : udalosti()) n += u == "stav";
    return n;
  }

 private:
  std::mutex zamok_;
  std::vector<std::pair<std::string, bool>> znacky_;
};

class SpravaTest : public DocasnyDomov {
 protected:
  // A clock starting at the real time and running `faktor` times faster.
  void zostav(jadro::Nastavenia n = {}, double faktor = 1.0) {
    hodiny = std::make_shared<jadro::ZrychleneHodiny>(faktor, static_cast<std::int64_t>(std::time(nullptr)));
    jadro::hodiny_nastav(hodiny);
    shell = std::make_shared<ZnackovyShell>();
    app = std::make_unique<jadro::Aplikacia>(std::move(n), shell, hlavne.hlavne);
  }
  void TearDown() override {
    hlavne.ukonci(app);
    jadro::hodiny_nastav(nullptr);
    DocasnyDomov::TearDown();
  }

  // Runs a task on the application's runtime and waits for its result.
  template <class T>
  T spusti(std::function<asio::awaitable<T>()> f) {
    auto p = std::make_shared<std::promise<T>>();
    asio::co_spawn(asio::make_strand(app->prostredie().io()), f(), [p](std::exception_ptr e, T v) {
      if (e) {
        p->set_exception(e);
      } else {
        p->set_value(std::move(v));
      }
    });
    auto fu = p->get_future();
    if (fu.wait_for(60s) != std::future_status::ready) throw std::runtime_error("úloha neskončila");
    return fu.get();
  }
  void spusti_void(std::function<asio::awaitable<void>()> f) {
    spusti<int>([f]() -> asio::awaitable<int> {
      co_await f();
      co_return 0;
    });
  }

  std::string dennik() { return citaj(data / "dennik.log"); }
  bool v_denniku(const std::string& text) { return dennik().find(text) != std::string::npos; }
  std::size_t v_denniku_krat(const std::string& text) {
    const auto d = dennik();
    std::size_t n = 0;
    for (auto i = d.find(text); i != std::string::npos; i = d.find(text, i + 1)) ++n;
    return n;
  }
  bool pockaj(const std::function<bool()>& podmienka, std::chrono::milliseconds limit = 30s) {
    return devserver::Server::pockaj(podmienka, limit);
  }

  HlavneVlaknoTestu hlavne;
  std::shared_ptr<jadro::ZrychleneHodiny> hodiny;
  std::shared_ptr<ZnackovyShell> shell;
  std::unique_ptr<jadro::Aplikacia> app;
};

}  // namespace test
