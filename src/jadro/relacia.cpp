/*
 * Holds one installed session service per application under a mutex and forwards each operation to
 * the matching function, answering as if no session ran when that function is empty.
 */
#include "jadro/relacia.hpp"

#include <mutex>

namespace jadro {

namespace {

struct Drzitel {
  std::mutex zamok;
  SluzbaRelacie sluzba;
};

// The service is copied out under the lock, so each operation runs unlocked and a service
// installed meanwhile does not change a call already under way.
SluzbaRelacie sluzba(Aplikacia& app) {
  auto& d = app.sluzba<Drzitel>();
  std::lock_guard g(d.zamok);
  return d.sluzba;
}

}  // namespace

void relacia_sluzba_nastav(Aplikacia& app, SluzbaRelacie nova) {
  auto& d = app.sluzba<Drzitel>();
  std::lock_guard g(d.zamok);
  d.sluzba = std::move(nova);
}

std::string plocha_spusti(Aplikacia& app, const std::string& api, const std::string& poverenie,
                          const std::string& relacia, const std::optional<std::string>& podpora_id) {
  const auto s = sluzba(app);
  return s.spusti ? s.spusti(app, api, poverenie, relacia, podpora_id) : "plocha: neplatná relácia";
}

bool plocha_relacia_ukonci(Aplikacia& app) {
  const auto s = sluzba(app);
  return s.ukonci && s.ukonci(app);
}

bool plocha_bezi(Aplikacia& app) {
  const auto s = sluzba(app);
  return s.bezi && s.bezi(app);
}

std::int64_t relacia_koniec_cas(Aplikacia& app) {
  const auto s = sluzba(app);
  return s.koniec_cas ? s.koniec_cas(app) : 0;
}

std::optional<RelaciaInfo> relacia_info_skopiruj(Aplikacia& app) {
  const auto s = sluzba(app);
  if (!s.info) return std::nullopt;
  return s.info(app);
}

}  // namespace jadro
