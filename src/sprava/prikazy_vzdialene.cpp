#include "sprava/prikazy_vzdialene.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "jadro/dennik.hpp"
#include "jadro/prostredie.hpp"
#include "jadro/relacia.hpp"
#include "jadro/restart.hpp"
#include "jadro/text.hpp"
#include "kiosk/cookies.hpp"
#include "kiosk/obsah.hpp"
#include "kiosk/zalohy.hpp"
#include "kiosk/zamok.hpp"
#include "siet/adresy.hpp"
#include "sprava/api.hpp"
#include "sprava/diagnostika.hpp"
#include "sprava/sken.hpp"
#include "sprava/snimka.hpp"
#include "sprava/zariadenie.hpp"

// GCC 12 reports a mismatched operator delete for the frames of the larger
// coroutines below; the frame's allocation and release are Asio's own pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace sprava {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t port_tlaciarne = 9100;

// The text of another part's answer: its success text or its refusal.
std::string text_odpovede(const jadro::Odpoved& o) {
  if (!o.ok) return o.chyba;
  if (o.hodnota.is_string()) return o.hodnota.get<std::string>();
  return o.hodnota.dump();
}

bool ma_hlavne_okno(jadro::Aplikacia& app) {
  bool je = false;
  app.hlavne().vykonaj([&] { je = app.shell().okno("main") != nullptr; });
  return je;
}

// Starts an installed remote-help application.
std::string pomocnika_spusti(jadro::Aplikacia& app, const std::string& aplikacia) {
  const auto programy = zariadenie(app).programy;
  const auto cesta = programy->najdi(aplikacia);
  if (cesta && programy->spusti(*cesta)) return aplikacia + " spustený";
  return aplikacia + " na Macu nie je nainštalovaný";
}

asio::awaitable<std::string> snimka(jadro::Aplikacia& app, const jadro::Nastavenia& n) {
  SnimkaVysledok s = co_await snimka_zachyt(app);
  if (!s.jpeg) co_return s.chyba;
  const std::string api = api_adresa_zisti(n.api_url);
  const auto chyba = co_await snimka_nahraj(app, api, n.token, std::move(*s.jpeg));
  if (chyba) co_return "snímka: " + *chyba;
  co_return "snímka odoslaná";
}

}  // namespace

std::optional<std::uint16_t> port_citaj(std::string_view t) {
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
    if (v > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(v);
}

std::pair<std::string, std::uint16_t> tcp_ciel(std::string_view a) {
  if (a.starts_with('[')) {
    const auto z = a.find(']');
    if (z != std::string_view::npos) {
      const std::string hostitel(a.substr(1, z - 1));
      const std::string_view zvysok = a.substr(z + 1);
      if (zvysok.empty()) return {hostitel, port_tlaciarne};
      if (zvysok.starts_with(':')) return {hostitel, port_citaj(zvysok.substr(1)).value_or(port_tlaciarne)};
    }
  }
  const auto d = a.rfind(':');
  if (d == std::string_view::npos) return {std::string(a), port_tlaciarne};
  return {std::string(a.substr(0, d)), port_citaj(a.substr(d + 1)).value_or(port_tlaciarne)};
}

std::int64_t minuty_citaj(std::string_view t) {
  bool zaporne = false;
  if (t.starts_with('+') || t.starts_with('-')) {
    zaporne = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return 5;
  std::int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 5;
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, zaporne ? -(c - '0') : c - '0', &v)) return 5;
  }
  return std::clamp<std::int64_t>(v, 1, 60);
}

void zamknutie_naplanuj(jadro::Aplikacia& app, std::int64_t minuty) {
  jadro::uloha_spusti(app.prostredie(), [&app, minuty]() -> asio::awaitable<void> {
    co_await jadro::cakaj(std::chrono::seconds(minuty * 60 + 1));
    kiosk::kiosk_zamok_uplatni(app);
  });
}

void restart_naplanuj(jadro::Aplikacia& app) {
  jadro::uloha_spusti(app.prostredie(), [&app]() -> asio::awaitable<void> {
    co_await jadro::cakaj(2s);
    jadro::restart_ziadaj(app);
  });
}

asio::awaitable<std::string> prikaz_vykonaj(jadro::Aplikacia& app, std::string prikaz, jadro::Nastavenia n,
                                            PoHlaseni* po) {
  const auto dvojbodka = prikaz.find(':');
  const std::string meno = prikaz.substr(0, dvojbodka);
  const std::string arg = dvojbodka == std::string::npos ? std::string() : prikaz.substr(dvojbodka + 1);

  if (meno == "tcp") {
    const auto [hostitel, port] = tcp_ciel(arg);
    const bool ok = co_await spojenie_over(hostitel, port, 3000ms);
    co_return hostitel + ":" + std::to_string(port) + (ok ? " spojenie prešlo" : " spojenie neprešlo");
  }
  if (meno == "snimka") co_return co_await snimka(app, n);
  if (meno == "sken_tlac") {
    const auto ip = zariadenie(app).miestna_ip();
    co_return co_await tlaciarne_hladaj(ip, port_citaj(arg).value_or(port_tlaciarne));
  }
  if (meno == "nastav_pin") {
    std::string cislice;
    for (char c : arg) {
      if (c >= '0' && c <= '9') cislice += c;
    }
    if (cislice.size() < 4 || cislice.size() > 8) co_return "PIN má 4 až 8 číslic";
    app.jadro().pin_zmen_na_prikaz(cislice);
    co_return "PIN nastavený";
  }
  if (meno == "diagnostika") {
    const std::optional<TlsDiagnostiky> tls;
    const std::string text = co_await diagnostika_vykonaj(app, api_adresa_zisti(n.api_url), n.url, tls);
    app.jadro().posledna_diagnostika_uloz(text);
    co_return text;
  }
  if (meno == "zaloha_zmaz") co_return text_odpovede(kiosk::zaloha_vymaz(arg));
  if (meno == "cookies_zmaz") {
    // Without the kiosk window nothing is cleared, and the server is told so.
    if (!ma_hlavne_okno(app)) co_return "bez okna";
    co_await kiosk::data_stranok_zmaz(app);
    kiosk::obsah_zobraz(app);
    co_return "cookies zmazané, prihlásenie odstránené";
  }
  if (meno == "obnov_stranku") {
    kiosk::obsah_zobraz(app);
    co_return "stránka obnovená";
  }
  if (meno == "cookies_obnov") co_return text_odpovede(co_await kiosk::zaloha_obnov(app, arg));
  if (meno == "cookies_zaloha") {
    const std::string nazov = arg.empty() ? std::string("ručná") : arg;
    co_return text_odpovede(co_await kiosk::zaloha_uloz(app, nazov));
  }
  if (meno == "spusti_anydesk") co_return pomocnika_spusti(app, "AnyDesk");
  if (meno == "spusti_teamviewer" || meno == "spusti_teamviewer_servis") co_return pomocnika_spusti(app, "TeamViewer");
  if (meno == "odomkni_docasne") {
    const std::int64_t minuty = minuty_citaj(arg);
    app.jadro().odomknutie_nastav(static_cast<std::uint64_t>(minuty));
    kiosk::kiosk_zamok_uplatni(app);
    zamknutie_naplanuj(app, minuty);
    co_return "rozhranie odomknuté na " + std::to_string(minuty) + " min";
  }
  if (meno == "vzdialena_plocha") {
    co_return jadro::plocha_spusti(app, api_adresa_zisti(n.api_url), n.token, arg, std::nullopt);
  }
  if (meno == "vzdialena_plocha_koniec") {
    co_return jadro::plocha_relacia_ukonci(app) ? "plocha: ukončená" : "plocha: nebežala";
  }
  if (meno == "restart_aplikacie") {
    if (po != nullptr) {
      po->restart = true;
    } else {
      restart_naplanuj(app);
    }
    co_return "reštartujem aplikáciu";
  }
  if (meno == "zaloha_kopia_zmaz") co_return "na macOS nie je servisná kópia";
  co_return meno + ": na macOS nepodporované";
}

asio::awaitable<void> prikaz_hotovo_posli(jadro::Aplikacia& app, std::string api, std::string token,
                                         std::string prikaz, std::string vysledok) {
  // nlohmann::json keeps its keys in ascending byte order.
  nlohmann::json sprava = {{"prikaz", prikaz}, {"vysledok", vysledok}};
  auto p = siet::HttpPoziadavka::post_json(api + "/api/pair/prikaz-hotovo",
                                           sprava.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  p.s_tokenom(token);
  const siet::HttpKlient klient = klient_api_zostav();
  co_await klient.posli(app.prostredie(), std::move(p));
}

asio::awaitable<void> prikaz_spracuj(jadro::Aplikacia& app, std::string api, std::string token, std::string prikaz) {
  PoHlaseni po;
  const jadro::Nastavenia n = app.jadro().nastavenia_ziskaj();
  const std::string vysledok = co_await prikaz_vykonaj(app, prikaz, n, &po);
  // The command as the journal and the status show it.
  const std::string zamaskovany = jadro::text_servera_skrat(prikaz_zamaskuj(prikaz));
  jadro::dennik_zapis("príkaz " + siet::riadiace_odstran(zamaskovany) + " → " + siet::riadiace_odstran(vysledok));
  // The server matches its reports by the command text it sent.
  co_await prikaz_hotovo_posli(app, api, token, prikaz, vysledok);
  app.jadro().beh_zmen([&](jadro::Beh& b) {
    b.posledny_prikaz = zamaskovany;
    b.posledny_vysledok = vysledok;
  });
  // Restarting only after the report: a command that is never reported would
  // be sent again after every restart.
  if (po.restart) restart_naplanuj(app);
}

std::string prikaz_zamaskuj(std::string_view prikaz) {
  if (prikaz.starts_with("nastav_pin:")) return "nastav_pin:…";
  return std::string(prikaz);
}

}  // namespace sprava
