#include "kiosk/vypadok.hpp"

#include <chrono>

#include "jadro/dennik.hpp"
#include "jadro/prostredie.hpp"
#include "kiosk/cookies.hpp"
#include "kiosk/obsah.hpp"
#include "siet/adresy.hpp"

namespace kiosk {

namespace {

// The normalised host of an address; the empty text when it has none;
// nothing when the text is no address.
std::optional<std::string> hostitel(std::string_view adresa) {
  const auto u = siet::Adresa::citaj(adresa);
  if (!u) return std::nullopt;
  return u->hostitel().value_or(std::string());
}

}  // namespace

std::optional<Zaloha> zaloha_pre_hostitela(const std::vector<Zaloha>& zalohy, std::string_view h) {
  std::optional<Zaloha> vybrana;
  for (const auto& z : zalohy) {
    if (hostitel(z.adresa) != h) continue;
    if (!vybrana || z.vytvorene >= vybrana->vytvorene) vybrana = z;
  }
  return vybrana;
}

boost::asio::awaitable<void> vypadok_prihlasenia_strez(jadro::Aplikacia& app, std::string obsah) {
  if (!main_existuje(app)) co_return;
  const std::string h = hostitel(obsah).value_or(std::string());
  // Read and set in one holding of the lock: of two watchers at once, only
  // one makes the attempt.
  const bool uz_skusane = app.jadro().beh_zmen([](jadro::Beh& b) {
    const bool bolo = b.obnova_skusena;
    b.obnova_skusena = true;
    return bolo;
  });
  std::optional<Zaloha> zaloha;
  if (uz_skusane) {
    jadro::dennik_zapis("prihlásenie vypadlo aj po obnove zálohy");
  } else {
    zaloha = zaloha_pre_hostitela(zalohy_nacitaj(), h);
    if (!zaloha) jadro::dennik_zapis("prihlásenie vypadlo → žiadna záloha pre tohto hostiteľa");
  }
  if (zaloha) {
    std::size_t pocet = 0;
    for (const auto& s : zaloha->cookies) {
      if (susienka_vloz(app, s)) ++pocet;
    }
    jadro::dennik_zapis("prihlásenie vypadlo → obnovená záloha „" + siet::riadiace_odstran(zaloha->nazov) + "“ (" +
                        std::to_string(pocet) + " cookies), skúšam " + siet::riadiace_odstran(obsah));
    co_await jadro::cakaj(std::chrono::milliseconds(600));
    main_naviguj(app, obsah);
    co_return;
  }
  app.jadro().nastavenia_zmen([](jadro::Nastavenia& n) { n.url_po_sparovani.clear(); });
  main_naviguj(app, trasa_adresa_zostav("/vypadlo"));
}

}  // namespace kiosk
