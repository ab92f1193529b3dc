// A fixture for the kiosk page's parts: the command fixture (recording shell
// with an in-memory cookie store, main thread in place, scaled clock) and a
// way to run one task to its end.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <functional>

#include "prikazy/pomocka_prikazy.hpp"

namespace test {

class KioskTest : public PrikazyTest {
 protected:
  // Runs the task on the runtime and waits for its end (a minute at most).
  template <class T>
  T dokonci(boost::asio::awaitable<T> uloha) {
    auto f = boost::asio::co_spawn(boost::asio::make_strand(app->prostredie().io()), std::move(uloha), boost::asio::use_future);
    if (f.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the task did not end";
      throw std::runtime_error("task did not end");
    }
    return f.get();
  }

  // Waits until the condition holds (checked every 5 ms), 20 s at most.
  static bool pockaj(const std::function<bool()>& podmienka) {
    const auto koniec = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!podmienka()) {
      if (std::chrono::steady_clock::now() > koniec) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  ZaznamoveOkno& hlavne_okno() { return *shell->okna.at("main"); }
  PametovySklad& sklad() { return hlavne_okno().sklad; }

  // The window's navigations, in order.
  std::vector<std::string> navigacie() {
    app->hlavne().vykonaj([] {});  // navigations are posted to the main thread
    std::vector<std::string> v;
    for (const auto& c : hlavne_okno().volania()) {
      if (c.starts_with("naviguj:")) v.push_back(c.substr(8));
    }
    return v;
  }
  bool v_denniku(const std::string& riadok) { return dennik().find(riadok + "\n") != std::string::npos; }
};

inline platforma::CookieSkladu cookie(std::string name, std::optional<std::string> domain, bool secure = false,
                                      std::string value = "v") {
  platforma::CookieSkladu c;
  c.name = std::move(name);
  c.value = std::move(value);
  c.domain = std::move(domain);
  c.path = "/";
  c.secure = secure;
  return c;
}

}  // namespace test
