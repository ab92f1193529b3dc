// A fixture that drives the command dispatcher: a temporary home, a recording
// shell, a main thread that runs work in place and records the exit, a
// scaled clock, and a call helper that waits for the one answer.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "fakes/shell.hpp"
#include "jadro/aplikacia.hpp"
#include "jadro/hodiny.hpp"
#include "aplikacia/prikazy.hpp"
#include "pomocka.hpp"

namespace test {

// The calling thread counts as the main thread; work runs in place.
class HlavneNaMieste : public platforma::HlavneVlakno {
 public:
  void posli(std::function<void()> praca) override { praca(); }
  bool som_hlavne() const override { return true; }
  int spusti() override { return koniec.load(); }
  void ukonci(int kod) override { koniec.store(kod); }
  std::atomic<int> koniec{-1};  // -1: nobody asked to end
};

inline constexpr std::int64_t zaciatok = 1'800'000'000;

class PrikazyTest : public DocasnyDomov {
 protected:
  void SetUp() override {
    DocasnyDomov::SetUp();
    hodiny_nastav(1000.0);
  }
  void TearDown() override {
    app.reset();
    jadro::hodiny_nastav(nullptr);
    DocasnyDomov::TearDown();
  }

  // Waits of 2 s take 2 ms with the default factor; a tiny factor stops the
  // wall clock (it moves only with `hodiny->posun`).
  void hodiny_nastav(double faktor) {
    hodiny = std::make_shared<jadro::ZrychleneHodiny>(faktor, zaciatok);
    jadro::hodiny_nastav(hodiny);
  }

  jadro::Aplikacia& spusti(jadro::Nastavenia n = {}, bool s_oknom = true) {
    if (s_oknom) shell->okna["main"] = std::make_unique<ZaznamoveOkno>();
    app = std::make_unique<jadro::Aplikacia>(std::move(n), shell, hlavne, 2);
    return *app;
  }

  jadro::Odpoved zavolaj(const std::string& nazov, nlohmann::json argumenty = nlohmann::json::object(),
                         const std::string& okno = "main") {
    if (!app) spusti();
    auto odpoved = std::make_shared<std::promise<jadro::Odpoved>>();
    auto pocet = std::make_shared<std::atomic<int>>(0);
    jadro::VolaniePrikazu v{nazov, std::move(argumenty), okno, [odpoved, pocet](jadro::Odpoved o) {
                              if (pocet->fetch_add(1) == 0) odpoved->set_value(std::move(o));
                            }};
    const bool obsluzene = aplikacia::prikaz_obsluz(*app, std::move(v));
    EXPECT_TRUE(obsluzene) << nazov;
    if (!obsluzene) return jadro::Odpoved::odmietnutie("neobslúžené");
    auto f = odpoved->get_future();
    if (f.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << nazov << ": no answer";
      return jadro::Odpoved::odmietnutie("bez odpovede");
    }
    return f.get();
  }

  std::string dennik() { return citaj(data / "dennik.log"); }

  std::shared_ptr<ZaznamovyShell> shell = std::make_shared<ZaznamovyShell>();
  std::shared_ptr<HlavneNaMieste> hlavne = std::make_shared<HlavneNaMieste>();
  std::shared_ptr<jadro::ZrychleneHodiny> hodiny;
  std::unique_ptr<jadro::Aplikacia> app;
};

// Success with exactly this JSON value.
inline ::testing::AssertionResult uspech(const jadro::Odpoved& o, const nlohmann::ordered_json& hodnota) {
  if (!o.ok) return ::testing::AssertionFailure() << "refused: " << o.chyba;
  if (o.hodnota != hodnota) return ::testing::AssertionFailure() << "answered " << o.hodnota.dump();
  return ::testing::AssertionSuccess();
}

// Refusal with exactly this sentence.
inline ::testing::AssertionResult odmietnute(const jadro::Odpoved& o, const std::string& veta) {
  if (o.ok) return ::testing::AssertionFailure() << "succeeded with " << o.hodnota.dump();
  if (o.chyba != veta) return ::testing::AssertionFailure() << "refused with " << o.chyba;
  return ::testing::AssertionSuccess();
}

inline std::size_t pocet_vyskytov(const std::string& text, const std::string& co) {
  std::size_t n = 0;
  for (auto i = text.find(co); i != std::string::npos; i = text.find(co, i + co.size())) ++n;
  return n;
}

}  // namespace test
