#include "kiosk/obsah.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "jadro/dennik.hpp"
#include "jadro/prostredie.hpp"
#include "kiosk/dochadzka.hpp"
#include "platforma/shell.hpp"
#include "siet/adresy.hpp"

namespace kiosk {

namespace {

std::string male(std::string_view s) {
  std::string v(s);
  for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v;
}

bool ip_text(std::string_view h) {
  if (h.starts_with('[')) return true;
  if (h.empty()) return false;
  for (char c : h) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  return true;
}

bool kod_platny(std::string_view kod) {
  if (kod.size() != 6) return false;
  for (char c : kod) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string trasa_adresa_zostav(std::string_view trasa) {
  std::string a(platforma::povod_aplikacie);
  while (!a.empty() && a.back() == '/') a.pop_back();
  a += "/#";
  a += trasa;
  return a;
}

std::optional<std::pair<std::string, std::string>> kod_kiosku_najdi(std::string_view text) {
  constexpr std::string_view znak = "/kiosk/";
  const auto i = text.rfind(znak);
  if (i == std::string_view::npos) return std::nullopt;
  return std::make_pair(std::string(text.substr(0, i)), std::string(text.substr(i + znak.size())));
}

bool kodova_adresa_je(std::string_view adresa) {
  auto u = boost::urls::parse_uri(adresa);
  if (!u || u->has_query() || u->has_fragment()) return false;
  std::string_view cesta = u->encoded_path();
  while (!cesta.empty() && cesta.back() == '/') cesta.remove_suffix(1);
  const auto k = kod_kiosku_najdi(cesta);
  return k && kod_platny(k->second);
}

bool hostitel_povoleny(std::string_view hostitel, const std::vector<std::string>& domeny) {
  const std::string h = male(hostitel);
  for (const auto& d : domeny) {
    const std::string m = male(d);
    if (m.empty()) continue;
    if (h == m) return true;
    if (!ip_text(h) && h.size() > m.size() && h.ends_with(m) && h[h.size() - m.size() - 1] == '.') return true;
  }
  return false;
}

bool tvtok_povoleny(std::string_view adresa, const std::vector<std::string>& domeny) {
  auto u = boost::urls::parse_uri(adresa);
  if (!u || !u->has_authority()) return false;
  const std::string hostitel = male(u->encoded_host());
  if (!hostitel_povoleny(hostitel, domeny)) return false;
  const std::string schema = male(u->scheme());
  return schema == "https" || (schema == "http" && siet::miestny_hostitel_je(hostitel));
}

VolbaObsahu obsah_zvol(const jadro::Nastavenia& n) {
  using D = VolbaObsahu::Druh;
  if (!n.sparovane()) return {D::trasa, trasa_adresa_zostav(n.ukazka ? "/ukazka" : "/podpora"), {}};
  if (n.url.empty()) return {D::trasa, trasa_adresa_zostav("/caka"), {}};
  if (kodova_adresa_je(n.url)) {
    if (!n.url_po_sparovani.empty() && boost::urls::parse_uri(n.url_po_sparovani)) {
      return {D::po_sparovani, n.url_po_sparovani,
              "obsah → " + siet::riadiace_odstran(n.url_po_sparovani) + " (po spárovaní, namiesto kódu)"};
    }
    return {D::sparovanie, n.url, {}};
  }
  auto parsovana = boost::urls::parse_uri(n.url);
  if (!parsovana) return {};
  boost::urls::url u(*parsovana);
  const bool token = tvtok_povoleny(n.url, n.domeny);
  if (token && !u.has_fragment()) u.set_fragment("tvtok=" + n.token);
  return {D::stranka, std::string(u.buffer()),
          "obsah → " + siet::riadiace_odstran(n.url) + (token ? " (+tvtok)" : "")};
}

bool main_existuje(jadro::Aplikacia& app) {
  bool je = false;
  app.hlavne().vykonaj([&] { je = app.shell().okno("main") != nullptr; });
  return je;
}

void main_naviguj(jadro::Aplikacia& app, std::string adresa) {
  app.hlavne().posli([&app, adresa = std::move(adresa)] {
    if (auto* o = app.shell().okno("main")) o->naviguj(adresa);
  });
}

void obsah_zobraz(jadro::Aplikacia& app) {
  if (!main_existuje(app)) return;
  const VolbaObsahu v = obsah_zvol(app.jadro().nastavenia_ziskaj());
  using D = VolbaObsahu::Druh;
  if (v.druh == D::nic) return;
  if (v.druh == D::sparovanie) {
    jadro::uloha_spusti(app.prostredie(),
                        [&app, adresa = v.adresa]() -> boost::asio::awaitable<void> { co_await terminal_sparuj(app, adresa); });
    return;
  }
  if (!v.riadok.empty()) jadro::dennik_zapis(v.riadok);
  main_naviguj(app, v.adresa);
}

}  // namespace kiosk
