#include "sprava/telemetria.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "jadro/dennik.hpp"
#include "jadro/subory.hpp"
#include "jadro/text.hpp"
#include "konfig.hpp"
#include "platforma/shell.hpp"
#include "siet/http.hpp"
#include "sprava/api.hpp"
#include "sprava/zariadenie.hpp"

// GCC 12 reports a mismatched operator delete for the frames of the larger
// coroutines below; the frame's allocation and release are Asio's own pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace sprava {

namespace asio = boost::asio;

namespace {

constexpr std::size_t dennik_riadkov = 12;
constexpr std::size_t dennik_znakov = 1'500;
constexpr std::int64_t den_s = 86'400;

std::string nazov_zalohy(std::string_view n) {
  std::string s;
  for (char c : n) {
    if (c == ';') {
      s += ',';
    } else if (c == '(') {
      s += '[';
    } else if (c == ')') {
      s += ']';
    } else {
      s += c;
    }
  }
  return s;
}

// The size in physical pixels of the monitor showing `main`; empty without
// the window or its monitor.
std::string obrazovka_text(jadro::Aplikacia& app) {
  std::optional<platforma::MonitorOkien> m;
  app.hlavne().vykonaj([&] {
    if (platforma::Okno* o = app.shell().okno("main")) m = o->monitor();
  });
  if (!m || m->plocha.sirka <= 0 || m->plocha.vyska <= 0) return {};
  return std::to_string(m->plocha.sirka) + "×" + std::to_string(m->plocha.vyska);
}

}  // namespace

std::string zalohy_zhrnutie(const std::vector<kiosk::Zaloha>& zalohy, std::int64_t teraz) {
  std::string s;
  for (const auto& z : zalohy) {
    std::string platnost;
    bool ma = false;
    std::int64_t najskor = 0;
    for (const auto& c : z.cookies) {
      if (c.expires < 1) continue;
      if (!ma || c.expires < najskor) najskor = c.expires;
      ma = true;
    }
    if (ma) {
      std::int64_t d = 0;
      if (__builtin_sub_overflow(najskor, teraz, &d)) d = std::numeric_limits<std::int64_t>::max();
      platnost = d <= -den_s ? std::string(", vypršaná") : ", platí ešte " + std::to_string(d / den_s) + " d";
    }
    if (!s.empty()) s += "; ";
    s += nazov_zalohy(z.nazov) + " (" + jadro::den_sformatuj(z.vytvorene) + platnost + ")";
  }
  return s;
}

std::string dennik_vytah(std::string_view dennik) {
  const auto riadky = jadro::riadky_rozdel(dennik);
  const std::size_t od = riadky.size() > dennik_riadkov ? riadky.size() - dennik_riadkov : 0;
  std::string text;
  for (std::size_t i = od; i < riadky.size(); ++i) {
    if (i > od) text += '\n';
    text += riadky[i];
  }
  text = jadro::utf8_oprav(text);
  // The last 1,500 characters: walk back over that many code points.
  std::size_t znakov = 0;
  std::size_t i = text.size();
  while (i > 0 && znakov < dennik_znakov) {
    --i;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    ++znakov;
  }
  return text.substr(i);
}

double gb_z_kib(double kib) { return std::round(kib / 1048576.0 * 10.0) / 10.0; }

asio::awaitable<void> telemetria_posli(jadro::Aplikacia& app) {
  const auto n = app.jadro().nastavenia_ziskaj();
  if (n.token.empty()) co_return;
  const Zariadenie z = zariadenie(app);
  auto udaje = [s = z.system] { return s->zisti(); };
  const platforma::UdajeSystemu u = co_await jadro::blokujuco(app.prostredie(), std::move(udaje));
  auto monitor = [&app] { return obrazovka_text(app); };
  const std::string obrazovka = co_await jadro::blokujuco(app.prostredie(), std::move(monitor));
  const jadro::Beh beh = app.jadro().beh_klonuj();

  nlohmann::json t = nlohmann::json::object();
  t["platforma"] = platforma::os_nazov;
  t["os"] = u.os;
  t["android"] = u.os;
  t["model"] = u.model;
  t["vyrobca"] = u.vyrobca;
  t["appka"] = konfig::verzia;
  if (const auto ip = z.miestna_ip()) {
    t["ip"] = ip->to_string();
  } else {
    t["ip"] = nullptr;
  }
  const std::int64_t teraz = jadro::cas_zisti();
  t["uptime_s"] = u.start_unix >= 1 ? teraz - u.start_unix : std::int64_t{0};
  t["kiosk"] = n.kiosk;
  t["zalohy"] = zalohy_zhrnutie(kiosk::zalohy_nacitaj(), teraz);
  t["jadier"] = u.jadier;
  t["pamat_celkom_mb"] = u.pamat_bajtov / 1'048'576;
  t["miesto_celkom_gb"] = gb_z_kib(u.disk_celkom_kib);
  t["miesto_volne_gb"] = gb_z_kib(u.disk_volne_kib);
  t["webview"] = platforma::webview_nazov;
  t["obrazovka"] = obrazovka;
  t["pasmo"] = u.pasmo;
  t["odchylka_s"] = beh.odchylka_s;
  if (n.posledna_diagnostika.empty()) {
    t["diagnostika"] = nullptr;
  } else {
    t["diagnostika"] = n.posledna_diagnostika;
  }
  t["dennik"] = dennik_vytah(jadro::subor_citaj(jadro::dennik_cesta()).value_or(std::string()));

  // nlohmann::json writes its keys in ascending byte order.
  auto p = siet::HttpPoziadavka::post_json(api_adresa_zisti(n.api_url) + "/api/pair/telemetria",
                                           t.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  p.s_tokenom(n.token);
  const siet::HttpKlient klient = klient_api_zostav();
  co_await klient.posli(app.prostredie(), std::move(p));
  // Stamped after a failure too: a failing server is not retried before the
  // next interval.
  const std::int64_t kedy = jadro::cas_zisti();
  app.jadro().beh_zmen([&](jadro::Beh& b) { b.posledna_telemetria = kedy; });
}

}  // namespace sprava
