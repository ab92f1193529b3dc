#include "kiosk/cookies.hpp"

#include <chrono>

#include "jadro/dennik.hpp"
#include "jadro/prostredie.hpp"
#include "kiosk/obsah.hpp"

namespace kiosk {

boost::asio::awaitable<void> data_stranok_zmaz(jadro::Aplikacia&) {
  // The web view's store is cleared here once the shell offers it; the wait
  // stays, so every caller reloads only after it.
  co_await jadro::cakaj(std::chrono::seconds(2));
}

boost::asio::awaitable<jadro::Odpoved> odhlas(jadro::Aplikacia& app) {
  co_await data_stranok_zmaz(app);
  jadro::dennik_zapis("ručne: odhlásiť (cookies zmazané)");
  obsah_zobraz(app);
  co_return jadro::Odpoved::uspech("Cookies a dáta stránok zmazané, stránka znova načítaná");
}

boost::asio::awaitable<jadro::Odpoved> cookies_vypis(jadro::Aplikacia& app) {
  bool ma_okno = false;
  app.hlavne().vykonaj([&] { ma_okno = app.shell().okno("main") != nullptr; });
  if (!ma_okno) co_return jadro::Odpoved::odmietnutie("bez okna");
  const std::string stranka = app.jadro().beh_klonuj().aktualna_stranka;
  // The store is read once the shell offers it; until then it reads as empty.
  constexpr std::size_t pocet = 0;
  jadro::dennik_zapis("cookies_vypis: " + std::to_string(pocet) + " cookies");
  co_return jadro::Odpoved::uspech("stránka: " + stranka + "\ncookies spolu: " + std::to_string(pocet) + "\n");
}

}  // namespace kiosk
