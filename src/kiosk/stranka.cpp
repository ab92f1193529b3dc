#include "kiosk/stranka.hpp"

#include <chrono>
#include <cmath>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "jadro/dennik.hpp"
#include "jadro/prostredie.hpp"
#include "kiosk/cookies.hpp"
#include "kiosk/init_skript.hpp"
#include "kiosk/nastavenia_okno.hpp"
#include "kiosk/obsah.hpp"
#include "kiosk/vypadok.hpp"

namespace kiosk {

namespace asio = boost::asio;

namespace {

std::string_view bez_lomok(std::string_view cesta) {
  while (!cesta.empty() && cesta.back() == '/') cesta.remove_suffix(1);
  return cesta;
}

std::string hostitel(const boost::urls::url_view& u) {
  return u.has_authority() ? std::string(u.encoded_host()) : std::string();
}

}  // namespace

std::optional<std::string> obsah_adresa(const jadro::Nastavenia& n) {
  if (boost::urls::parse_uri(n.url_po_sparovani)) return n.url_po_sparovani;
  if (boost::urls::parse_uri(n.url)) return n.url;
  return std::nullopt;
}

bool vypadok_je(std::string_view stranka, std::string_view obsah) {
  auto s = boost::urls::parse_uri(stranka);
  auto o = boost::urls::parse_uri(obsah);
  if (!s || !o) return false;
  if (!o->encoded_path().starts_with("/terminal")) return false;
  const std::string h = hostitel(*s);
  if (h.size() >= prihlasovacia_sluzba.size() && h.ends_with(prihlasovacia_sluzba)) return true;
  return !h.empty() && h == hostitel(*o) && bez_lomok(s->encoded_path()).empty();
}

std::optional<std::string> adresa_s_cestou(std::string_view adresa, std::string_view cesta) {
  auto p = boost::urls::parse_uri(adresa);
  if (!p) return std::nullopt;
  boost::urls::url u(*p);
  u.set_encoded_path(cesta);
  u.remove_query();
  return std::string(u.buffer());
}

void stranka_nacitana_obsluz(jadro::Aplikacia& app, const std::string& adresa, platforma::Nacitanie druh) {
  const bool hotove = druh == platforma::Nacitanie::dokoncene;
  jadro::dennik_zapis("stránka " + std::string(hotove ? "načítané" : "začalo") + ": " + adresa);
  app.jadro().beh_zmen([&](jadro::Beh& b) { b.aktualna_stranka = adresa; });
  if (!hotove) return;

  const double priblizenie = app.jadro().nastavenia_ziskaj().priblizenie;
  if (priblizenie > 0 && std::fabs(priblizenie - 1.0) > 0.01) {
    if (auto* o = app.shell().okno("main")) o->priblizenie_nastav(priblizenie);
  }

  if (const auto obsah = obsah_adresa(app.jadro().nastavenia_ziskaj()); obsah && vypadok_je(adresa, *obsah)) {
    jadro::uloha_spusti(app.prostredie(), [&app, o = *obsah]() -> asio::awaitable<void> {
      co_await vypadok_prihlasenia_strez(app, o);
    });
  }
  if (kodova_adresa_je(adresa)) {
    if (auto terminal = adresa_s_cestou(adresa, "/terminal")) {
      jadro::uloha_spusti(app.prostredie(), [&app, t = *terminal]() -> asio::awaitable<void> {
        co_await kodova_stranka_strez(app, t);
      });
    }
  }
}

bool navigacia_obsluz(jadro::Aplikacia& app, const std::string& adresa) {
  if (adresa.starts_with(adresa_nastaveni)) {
    jadro::dennik_zapis("päť ťuknutí do rohu → nastavenia");
    jadro::uloha_spusti(app.prostredie(), [&app]() -> asio::awaitable<void> {
      nastavenia_otvor(app, "/nastavenia");
      co_return;
    });
    return false;
  }
  jadro::dennik_zapis("navigácia → " + adresa);
  return true;
}

asio::awaitable<void> kodova_stranka_strez(jadro::Aplikacia& app, std::string terminal) {
  co_await jadro::cakaj(std::chrono::seconds(2));
  if (!main_existuje(app)) co_return;
  const std::string aktualna = app.jadro().beh_klonuj().aktualna_stranka;
  auto a = boost::urls::parse_uri(aktualna);
  if (!a) co_return;
  const std::string cesta(a->encoded_path());
  if (cesta.starts_with("/terminal")) co_return;
  const auto cookies = co_await cookies_adresy_ziskaj(app, terminal);
  if (!cookies.empty()) {
    std::string mena;
    for (std::size_t i = 0; i < cookies.size(); ++i) mena += (i ? ", " : "") + cookies[i].name;
    jadro::dennik_zapis("po kóde stránka ostala na " + cesta + " (cookies: " + mena + ") → skúšam /terminal");
    main_naviguj(app, terminal);
    co_return;
  }
  const auto kiosk = adresa_s_cestou(terminal, "/kiosk");
  if (!kiosk) co_return;
  jadro::dennik_zapis("po kóde stránka ostala na " + cesta + " bez cookies → holé /kiosk (nový kód treba zadať znova)");
  main_naviguj(app, *kiosk);
}

}  // namespace kiosk
