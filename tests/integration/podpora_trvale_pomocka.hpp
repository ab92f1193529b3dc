// The fixture of the permanent-access tests: the support fixture with a
// registration the loopback server knows, the live session's facts set by
// the test, and a recording administrator confirmation.
#pragma once

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "fakes/spravca.hpp"
#include "jadro/relacia.hpp"
#include "podpora/trvale.hpp"
#include "podpora_pomocka.hpp"

namespace test {

class PodporaTrvaleTest : public PodporaTest {
 protected:
  static constexpr const char* podpora_id = "123456789";
  const std::string tajomstvo = std::string(32, 'a') + std::string(32, 'b');

  // Registered here and on the server. Unless `ulohy` is set, the support
  // tasks count as started, so a grant only wakes them (the test drives
  // cycles by hand).
  void pripraveny(bool ulohy = false) {
    jadro::Nastavenia n;
    n.podpora_id = podpora_id;
    n.podpora_tajomstvo = tajomstvo;
    start(std::move(n));
    devserver::PodporaApi::Registracia r;
    r.id = podpora_id;
    r.tajomstvo = tajomstvo;
    s.podpora().registracia_pridaj(r);
    podpora::podpora(*app).napojenia.spravca = spravca;
    if (!ulohy) podpora::podpora(*app).ulohy_spustene = true;
    jadro::SluzbaRelacie sluzba;
    sluzba.info = [this](jadro::Aplikacia&) {
      std::lock_guard g(info_zamok_);
      return info_;
    };
    jadro::relacia_sluzba_nastav(*app, std::move(sluzba));
    ::setenv("USER", "jano", 1);
  }

  void info_nastav(std::optional<jadro::RelaciaInfo> info) {
    std::lock_guard g(info_zamok_);
    info_ = std::move(info);
  }
  // A session the person at the computer allowed, with the offers given.
  static jadro::RelaciaInfo povolena(std::string relacia, std::string technik, bool ponuka_technik = true,
                                     std::optional<std::string> firma = std::nullopt) {
    return {std::move(relacia), std::move(technik), "obsluha", true, ponuka_technik, std::move(firma)};
  }

  jadro::Odpoved udel(const std::string& rozsah) {
    return spusti<jadro::Odpoved>([this, rozsah]() { return podpora::podpora_trvaly_udel(*app, rozsah); });
  }
  jadro::Odpoved zrus(std::uint64_t id) {
    return spusti<jadro::Odpoved>([this, id]() { return podpora::podpora_trvaly_zrus(*app, id); });
  }
  void api_nastav(const std::string& adresa) {
    app->jadro().nastavenia_zmen([&](jadro::Nastavenia& m) { m.api_url = adresa; });
  }

  std::shared_ptr<ZaznamovySpravca> spravca = std::make_shared<ZaznamovySpravca>();

 private:
  std::mutex info_zamok_;
  std::optional<jadro::RelaciaInfo> info_;
};

}  // namespace test
