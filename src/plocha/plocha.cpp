#include "plocha/plocha.hpp"

namespace plocha {

namespace {
struct Slot {
  std::atomic<std::int64_t> koniec{0};
};
}  // namespace

// Remote-desktop sessions come with the session client; until then no
// session ever runs.
std::string plocha_spusti(jadro::Aplikacia&, const std::string&, const std::string&, const std::string&,
                          const std::optional<std::string>&) {
  return "plocha: neplatná relácia";
}

bool plocha_relacia_ukonci(jadro::Aplikacia&) { return false; }

bool plocha_bezi(jadro::Aplikacia&) { return false; }

std::int64_t relacia_koniec_cas(jadro::Aplikacia& app) { return app.sluzba<Slot>().koniec.load(); }

std::optional<jadro::RelaciaInfo> relacia_info_skopiruj(jadro::Aplikacia&) { return std::nullopt; }

jadro::SluzbaRelacie relacia_sluzba() {
  return {.spusti = plocha_spusti,
          .ukonci = plocha_relacia_ukonci,
          .bezi = plocha_bezi,
          .koniec_cas = relacia_koniec_cas,
          .info = relacia_info_skopiruj};
}

}  // namespace plocha
