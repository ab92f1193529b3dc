/*
 * Handles page events of the window `main`. Each load start and finish journals the address and
 * stores it in `Beh`. A finished load also re-applies the zoom and, depending on the address,
 * starts background coroutines that watch for a lost sign-in or for a code page that stayed put.
 * Navigation to the settings sentinel is refused and opens the settings window instead.
 * kodova_stranka_strez reads the address that stranka_nacitana_obsluz stored, so it sees whatever
 * page is current two seconds after the code page loaded.
 */
#include "kiosk/stranka.hpp"

#include <chrono>
#include <cmath>

#include "jadro/dennik.hpp"
#include "jadro/prostredie.hpp"
#include "kiosk/cookies.hpp"
#include "kiosk/init_skript.hpp"
#include "kiosk/nastavenia_okno.hpp"
#include "kiosk/obsah.hpp"
#include "kiosk/vypadok.hpp"
#include "siet/adresy.hpp"

namespace kiosk {

namespace asio = boost::asio;

namespace {

// Strips every trailing slash, so "/" and "//" both become empty; this lets the bare root of a
// site count as its start page however it is written.
std::string_view bez_lomok(std::string_view cesta) {
  while (!cesta.empty() && cesta.back() == '/') cesta.remove_suffix(1);
  return cesta;
}

// An address without a host gives the empty text, which vypadok_je never counts as a host match.
std::string hostitel(const siet::Adresa& a) { return a.hostitel().value_or(std::string()); }

}  // namespace

std::optional<std::string> obsah_adresa(const jadro::Nastavenia& n) {
  // The paired address wins over the configured one; returning the parsed text also normalises it.
  if (auto a = siet::Adresa::citaj(n.url_po_sparovani)) return a->text();
  if (auto a = siet::Adresa::citaj(n.url)) return a->text();
  return std::nullopt;
}

bool vypadok_je(std::string_view stranka, std::string_view obsah) {
  const auto s = siet::Adresa::citaj(stranka);
  const auto o = siet::Adresa::citaj(obsah);
  if (!s || !o) return false;
  // Only content under "/terminal" can lose its sign-in; any other content gives false even when
  // the page is on the sign-in service.
  if (!o->cesta().starts_with("/terminal")) return false;
  const std::string h = hostitel(*s);
  // A page whose host ends with the sign-in service domain means the terminal was sent to sign in
  // again.
  if (h.size() >= prihlasovacia_sluzba.size() && h.ends_with(prihlasovacia_sluzba)) return true;
  return !h.empty() && h == hostitel(*o) && bez_lomok(s->cesta()).empty();
}

std::optional<std::string> adresa_s_cestou(std::string_view adresa, std::string_view cesta) {
  const auto a = siet::Adresa::citaj(adresa);
  if (!a) return std::nullopt;
  return a->s_cestou_bez_dotazu(cesta).text();
}

void stranka_nacitana_obsluz(jadro::Aplikacia& app, const std::string& adresa, platforma::Nacitanie druh) {
  const bool hotove = druh == platforma::Nacitanie::dokoncene;
  jadro::dennik_zapis("stránka " + std::string(hotove ? "načítané" : "začalo") + ": " + adresa);
  // Stored on both start and finish, so `Beh` holds the latest page even when its load never
  // finishes.
  app.jadro().beh_zmen([&](jadro::Beh& b) { b.aktualna_stranka = adresa; });
  if (!hotove) return;

  const double priblizenie = app.jadro().nastavenia_ziskaj().priblizenie;
  // Zoom is applied only when positive and more than 0.01 away from 1: 1.005 is left alone, 1.25
  // is applied.
  if (priblizenie > 0 && std::fabs(priblizenie - 1.0) > 0.01) {
    if (auto* o = app.shell().okno("main")) o->priblizenie_nastav(priblizenie);
  }

  if (const auto obsah = obsah_adresa(app.jadro().nastavenia_ziskaj()); obsah && vypadok_je(adresa, *obsah)) {
    // The task outlives this call, so it captures a copy of the content address rather than the
    // local optional.
    jadro::uloha_spusti(app.prostredie(), [&app, o = *obsah]() -> asio::awaitable<void> {
      co_await vypadok_prihlasenia_strez(app, o);
    });
  }
  if (kodova_adresa_je(adresa)) {
    // The terminal address keeps the code page's scheme and host, with its path set to "/terminal"
    // and its query dropped.
    if (auto terminal = adresa_s_cestou(adresa, "/terminal")) {
      jadro::uloha_spusti(app.prostredie(), [&app, t = *terminal]() -> asio::awaitable<void> {
        co_await kodova_stranka_strez(app, t);
      });
    }
  }
}

bool navigacia_obsluz(jadro::Aplikacia& app, const std::string& adresa) {
  // A prefix match, so the sentinel followed by any query or path also opens the settings.
  if (adresa.starts_with(adresa_nastaveni)) {
    jadro::dennik_zapis("päť ťuknutí do rohu → nastavenia");
    jadro::uloha_spusti(app.prostredie(), [&app]() -> asio::awaitable<void> {
      nastavenia_otvor(app, "/nastavenia");
      co_return;
    });
    // Returning false cancels the navigation; the settings window opens later from the task, after
    // this handler has returned.
    return false;
  }
  jadro::dennik_zapis("navigácia → " + adresa);
  return true;
}

asio::awaitable<void> kodova_stranka_strez(jadro::Aplikacia& app, std::string terminal) {
  // The wait gives the page time to move on by itself before the watcher steps in.
  co_await jadro::cakaj(std::chrono::seconds(2));
  // When `main` is gone there is nothing to navigate.
  if (!main_existuje(app)) co_return;
  const std::string aktualna = app.jadro().beh_klonuj().aktualna_stranka;
  const auto a = siet::Adresa::citaj(aktualna);
  if (!a) co_return;
  const std::string cesta = a->cesta();
  // The page already reached the terminal, so the code was accepted.
  if (cesta.starts_with("/terminal")) co_return;
  // Cookies for the terminal address mean the sign-in exists and only the move is missing.
  const auto cookies = co_await cookies_adresy_ziskaj(app, terminal);
  if (!cookies.empty()) {
    std::string mena;
    for (std::size_t i = 0; i < cookies.size(); ++i) mena += (i ? ", " : "") + cookies[i].name;
    jadro::dennik_zapis("po kóde stránka ostala na " + cesta + " (cookies: " + mena + ") → skúšam /terminal");
    main_naviguj(app, terminal);
    co_return;
  }
  // Without cookies the same host's "/kiosk" is loaded with no query, so the code has to be
  // entered again.
  const auto kiosk = adresa_s_cestou(terminal, "/kiosk");
  if (!kiosk) co_return;
  jadro::dennik_zapis("po kóde stránka ostala na " + cesta + " bez cookies → holé /kiosk (nový kód treba zadať znova)");
  main_naviguj(app, *kiosk);
}

}  // namespace kiosk
