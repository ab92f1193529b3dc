// The fixture of the updater's tests against the loopback update service: a
// private home, a scaled clock, a recording shell with a main window, an
// installed program folder, the test key, and the updater's callbacks
// pointing at the server.
#pragma once

#include <atomic>

#include "aktualizacie/aktualizacie.hpp"
#include "aktualizacie/instalacia.hpp"
#include "aktualizacie/balik.hpp"
#include "aktualizacie/kontrola.hpp"
#include "aktualizacie.hpp"
#include "jadro/relacia.hpp"
#include "pomocka_aktualizacie.hpp"
#include "pomocka_sprava.hpp"

namespace test {

class AktualizatorTest : public SpravaTest {
 protected:
  void SetUp() override {
    SpravaTest::SetUp();
    ::unsetenv("DORVENTIS_KANAL");
    ::unsetenv("DORVENTIS_SKUSKA_AKTUALIZACIA");
    zostav({}, 40.0);
    instal = instalacia_zaloz(koren / "instal");
    nastav();
  }
  // Gives the application the updater's settings, callbacks, a session slot
  // and a main window.
  void nastav() {
    auto a = aktualizacie::aktualizator_zostav();
    a.verejny_kluc = kluc_b64();
    a.program = instal / "dorventis";
    a.zastavenie = std::chrono::seconds(1);
    aktualizacie::aktualizator_nastav(*app, a);
    auto v = aktualizacie::spatne_volania_zostav();
    v.zaklad_url = server.adresa() + "/aktualizacie/klient";
    aktualizacie::spatne_volania_uloz(*app, v);
    // A session slot the test holds and lets go.
    jadro::SluzbaRelacie s;
    s.bezi = [this](jadro::Aplikacia&) { return relacia.load(); };
    jadro::relacia_sluzba_nastav(*app, s);
    std::string chyba;
    platforma::OknoParametre p;
    p.label = "main";
    shell->okno_vytvor(p, chyba);
  }
  void TearDown() override {
    SpravaTest::TearDown();
    ::unsetenv("DORVENTIS_KANAL");
  }

  // Publishes a release of the archive with the signature (Base64 of the file).
  void zverejni(const std::string& verzia, const std::string& archiv, const std::string& podpis,
                bool dolezita = false, const std::string& kanal = "stabilny") {
    devserver::AktualizacieApi::Vydanie v;
    v.manifest = {{"version", verzia},
                  {"notes", "- Opravy\n- Rýchlejší štart"},
                  {"pub_date", "2026-12-01T10:00:00Z"},
                  {"dolezita", dolezita},
                  {"platforms",
                   {{"darwin-aarch64", {{"url", "x"}, {"signature", "y"}}},
                    {"linux-x86_64", {{"url", "x"}, {"signature", podpis}}}}}};
    v.archiv = archiv;
    server.aktualizacie().zverejni(kanal, std::move(v));
  }
  void zverejni_dobru(const std::string& verzia = "0.8.5", bool dolezita = false) {
    const auto a = balik_dobry(verzia);
    zverejni(verzia, a, podpis_b64(a), dolezita);
  }

  void skontroluj(bool rucne) {
    spusti_void([this, rucne]() -> asio::awaitable<void> {
      co_await aktualizacie::kontrola_aktualizacii_vykonaj(*app, rucne);
    });
  }
  void po_relacii() {
    spusti_void([this]() -> asio::awaitable<void> { co_await aktualizacie::po_relacii_dokonci(*app); });
  }
  jadro::Odpoved teraz() {
    return spusti<jadro::Odpoved>([this] { return aktualizacie::aktualizacia_teraz(*app); });
  }
  aktualizacie::AktualizaciaStav stav() { return aktualizacie::aktualizacia_stav_skopiruj(*app); }
  std::vector<std::string> oznamenia() {
    std::vector<std::string> v;
    for (const auto& z : shell->zaznam()) {
      if (z.starts_with("oznamenie:")) v.push_back(z);
    }
    return v;
  }
  bool restart_ziadany() {
    const auto z = shell->zaznam();
    return std::find(z.begin(), z.end(), "ukoncenie:0") != z.end();
  }
  void hlavne_skry() {
    app->hlavne().vykonaj([this] { shell->okno("main")->skry(); });
  }

  devserver::Server server;
  fs::path instal;
  std::atomic<bool> relacia{false};
};

}  // namespace test
