#include "kiosk/zalohy.hpp"

#include "jadro/dennik.hpp"
#include "jadro/text.hpp"
#include "jadro/udalosti.hpp"

namespace kiosk {

namespace {
std::string v_uvodzovkach(std::string_view nazov) { return "„" + std::string(nazov) + "“"; }
}  // namespace

std::filesystem::path zalohy_cesta() { return jadro::priecinok_dat_urci() / "zalohy.json"; }

// Backups are read and written once the kiosk page's cookie store is
// reachable; until then there are none.
std::vector<Zaloha> zalohy_nacitaj() { return {}; }

jadro::Odpoved zaloha_vymaz(const std::string& nazov) {
  const std::string meno(jadro::orez(nazov));
  // No backup is stored yet, so no name is found.
  return jadro::Odpoved::odmietnutie("záloha " + v_uvodzovkach(meno) + " neexistuje");
}

void zaloha_automaticka(jadro::Aplikacia&) {}

boost::asio::awaitable<jadro::Odpoved> zaloha_uloz(jadro::Aplikacia& app, std::string nazov) {
  // The page's cookies are read once the cookie store is reachable; until
  // then there is no sign-in to back up.
  const auto o = jadro::Odpoved::odmietnutie(jadro::orez(nazov).empty()
                                                 ? "Zadaj názov zálohy"
                                                 : "Kiosk nemá žiadne prihlásenie, ktoré by sa dalo zálohovať");
  jadro::stav_oznam(app);
  co_return o;
}

boost::asio::awaitable<jadro::Odpoved> zaloha_obnov(jadro::Aplikacia&, std::string nazov) {
  // Without stored backups no name is found; the refusal quotes the name as
  // received.
  co_return jadro::Odpoved::odmietnutie("záloha " + v_uvodzovkach(nazov) + " neexistuje");
}

}  // namespace kiosk
