/*
 * Chooses what main shows from the settings and carries it out. obsah_zvol is a pure decision over
 * the settings, built on the code-address and host tests above it; obsah_zobraz applies it,
 * starting the attendance pairing task for a code address or navigating main on the main thread.
 * The only shared state is the per-application record of the last unreadable address, guarded by
 * its mutex.
 */
#include "kiosk/obsah.hpp"

#include <mutex>

#include "jadro/dennik.hpp"
#include "jadro/prostredie.hpp"
#include "jadro/text.hpp"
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

// The host form a domain entry is compared in (an entry written with
// diacritics matches the host of an address written with them).
std::string domena_normalizuj(std::string_view d) { return siet::hostitel_normalizuj(d).value_or(male(d)); }

// The last unreadable page address journalled, so that one address is
// journalled once however often the content is chosen again.
struct NecitatelnaAdresa {
  std::mutex zamok;
  std::string posledna;
};

bool kod_platny(std::string_view kod) {
  if (kod.size() != 6) return false;
  for (char c : kod) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// Trailing slashes of the origin are dropped so exactly one '/' comes before '#'.
std::string trasa_adresa_zostav(std::string_view trasa) {
  std::string a(platforma::povod_aplikacie);
  while (!a.empty() && a.back() == '/') a.pop_back();
  a += "/#";
  a += trasa;
  return a;
}

// Splits at the last '/kiosk/', so '/a/kiosk/b/kiosk/123456' gives '/a/kiosk/b' and '123456'; the
// code is not checked here.
std::optional<std::pair<std::string, std::string>> kod_kiosku_najdi(std::string_view text) {
  constexpr std::string_view znak = "/kiosk/";
  const auto i = text.rfind(znak);
  if (i == std::string_view::npos) return std::nullopt;
  return std::make_pair(std::string(text.substr(0, i)), std::string(text.substr(i + znak.size())));
}

bool kodova_adresa_je(std::string_view adresa) {
  const auto u = siet::Adresa::citaj(adresa);
  if (!u || u->dotaz_ma() || u->fragment_ma()) return false;
  std::string_view cesta = u->cesta();
  while (!cesta.empty() && cesta.back() == '/') cesta.remove_suffix(1);
  const auto k = kod_kiosku_najdi(cesta);
  return k && kod_platny(k->second);
}

bool hostitel_povoleny(std::string_view hostitel, const std::vector<std::string>& domeny) {
  const std::string h = domena_normalizuj(hostitel);
  for (const auto& d : domeny) {
    const std::string m = domena_normalizuj(d);
    if (m.empty()) continue;
    if (h == m) return true;
    // Example: 'a.example.sk' passes for the entry 'example.sk', 'badexample.sk' does not.
    if (!ip_text(h) && h.size() > m.size() && h.ends_with(m) && h[h.size() - m.size() - 1] == '.') return true;
  }
  return false;
}

bool tvtok_povoleny(std::string_view adresa, const std::vector<std::string>& domeny) {
  const auto u = siet::Adresa::citaj(adresa);
  if (!u || !u->hostitel() || !hostitel_povoleny(*u->hostitel(), domeny)) return false;
  return u->schema() == "https" || u->miestna_nesifrovana_je();
}

VolbaObsahu obsah_zvol(const jadro::Nastavenia& n) {
  using D = VolbaObsahu::Druh;
  // Checks run in order: not paired gives the demo or support screen, no page the waiting screen,
  // a code address the saved post-pairing address if it parses or else the pairing, an unreadable
  // address nothing, and anything else the page.
  if (!n.sparovane()) return {D::trasa, trasa_adresa_zostav(n.ukazka ? "/ukazka" : "/podpora"), {}};
  if (n.url.empty()) return {D::trasa, trasa_adresa_zostav("/caka"), {}};
  if (kodova_adresa_je(n.url)) {
    if (const auto po = siet::Adresa::citaj(n.url_po_sparovani)) {
      return {D::po_sparovani, po->text(),
              "obsah → " + siet::riadiace_odstran(n.url_po_sparovani) + " (po spárovaní, namiesto kódu)"};
    }
    return {D::sparovanie, n.url, {}};
  }
  const auto u = siet::Adresa::citaj(n.url);
  if (!u) {
    return {D::nic, {}, "obsah: adresa sa nedá prečítať: " + siet::riadiace_odstran(jadro::text_servera_skrat(n.url))};
  }
  const bool token = tvtok_povoleny(n.url, n.domeny);
  // The token goes in as the fragment 'tvtok=<token>' only when allowed and the address has no
  // fragment of its own.
  const siet::Adresa ciel = token && !u->fragment_ma() ? u->s_fragmentom("tvtok=" + n.token) : *u;
  return {D::stranka, ciel.text(), "obsah → " + siet::riadiace_odstran(n.url) + (token ? " (+tvtok)" : "")};
}

bool main_existuje(jadro::Aplikacia& app) {
  bool je = false;
  app.hlavne().vykonaj([&] { je = app.shell().okno("main") != nullptr; });
  return je;
}

void main_naviguj(jadro::Aplikacia& app, std::string adresa) {
  // The address is moved into the posted task because the task may run after this call has
  // returned.
  app.hlavne().posli([&app, adresa = std::move(adresa)] {
    if (auto* o = app.shell().okno("main")) o->naviguj(adresa);
  });
}

void obsah_zobraz(jadro::Aplikacia& app) {
  if (!main_existuje(app)) return;
  const VolbaObsahu v = obsah_zvol(app.jadro().nastavenia_ziskaj());
  using D = VolbaObsahu::Druh;
  {
    // An unreadable address is journalled when it is first met, not again
    // while it stays the one chosen.
    auto& necitatelna = app.sluzba<NecitatelnaAdresa>();
    // The lock covers only the read and update of the record; the journal write comes after
    // unlocking. Any other choice clears the record, so an unreadable address is journalled again
    // after a readable one.
    std::unique_lock zamok(necitatelna.zamok);
    const bool nova = v.druh == D::nic && v.riadok != necitatelna.posledna;
    necitatelna.posledna = v.druh == D::nic ? v.riadok : std::string();
    zamok.unlock();
    if (nova) jadro::dennik_zapis(v.riadok);
    if (v.druh == D::nic) return;
  }
  if (v.druh == D::sparovanie) {
    // The pairing task navigates main itself; nothing is loaded here.
    jadro::uloha_spusti(app.prostredie(),
                        [&app, adresa = v.adresa]() -> boost::asio::awaitable<void> { co_await terminal_sparuj(app, adresa); });
    return;
  }
  if (!v.riadok.empty()) jadro::dennik_zapis(v.riadok);
  main_naviguj(app, v.adresa);
}

}  // namespace kiosk
