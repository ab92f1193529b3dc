#include "plocha/displeje.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "jadro/hodiny.hpp"

namespace plocha {

namespace {

constexpr std::int64_t navzdy = std::numeric_limits<std::int64_t>::max();

struct Platforma {
  std::mutex zamok;
  std::shared_ptr<platforma::Obrazovky> p;
};
Platforma& platforma_bunka() {
  static Platforma b;
  return b;
}

std::atomic<std::uint64_t> zvoleny{0};

struct Vstup {
  std::mutex zamok;
  MiestnyVstup z;
};
Vstup& vstup_bunka() {
  static Vstup v;
  return v;
}

}  // namespace

void obrazovky_platforma_nastav(std::shared_ptr<platforma::Obrazovky> p) {
  auto& b = platforma_bunka();
  std::lock_guard g(b.zamok);
  b.p = std::move(p);
}

std::shared_ptr<platforma::Obrazovky> obrazovky_platforma() {
  auto& b = platforma_bunka();
  std::lock_guard g(b.zamok);
  if (!b.p) b.p = std::make_shared<platforma::ObrazovkyBezOkien>();
  return b.p;
}

std::vector<Displej> obrazovky_zostav(const std::optional<std::vector<platforma::MonitorSystemu>>& monitory,
                                      std::pair<double, double> hlavna_velkost) {
  std::vector<Displej> zoznam;
  if (monitory && !monitory->empty()) {
    std::size_t poradie = 0;
    for (const auto& m : *monitory) {
      ++poradie;
      if (zoznam.size() == 16) break;
      zoznam.push_back({m.hlavny ? "Hlavná obrazovka" : "Obrazovka " + std::to_string(poradie), 0, m.w, m.h, m.x, m.y,
                        m.id, m.hlavny});
    }
  } else {
    zoznam.push_back({"Obrazovka", 0, hlavna_velkost.first, hlavna_velkost.second, 0, 0, 0, true});
  }
  std::stable_partition(zoznam.begin(), zoznam.end(), [](const Displej& d) { return d.hlavny; });
  for (std::size_t i = 0; i < zoznam.size(); ++i) zoznam[i].i = i;
  return zoznam;
}

std::vector<Displej> obrazovky_zisti() {
  const auto p = obrazovky_platforma();
  const auto monitory = p->monitory();
  return obrazovky_zostav(monitory, monitory && !monitory->empty() ? std::pair<double, double>{} : p->hlavna_velkost());
}

Displej obrazovka_zvolena() {
  const auto zoznam = obrazovky_zisti();
  const auto i = zvoleny.load(std::memory_order_relaxed);
  if (i < zoznam.size()) return zoznam[i];
  zvoleny.store(0, std::memory_order_relaxed);
  return zoznam.front();
}

std::variant<Displej, std::string> monitor_zvol(std::uint64_t i) {
  const auto zoznam = obrazovky_zisti();
  if (i >= zoznam.size())
    return "monitor " + std::to_string(i + 1) + " neexistuje (zariadenie má " + std::to_string(zoznam.size()) + ")";
  zvoleny.store(i, std::memory_order_relaxed);
  return zoznam[i];
}

std::uint64_t zvoleny_monitor() { return zvoleny.load(std::memory_order_relaxed); }
void zvoleny_monitor_nastav(std::uint64_t i) { zvoleny.store(i, std::memory_order_relaxed); }

std::pair<double, double> poloha_prepocitaj(double fx, double fy) {
  const auto d = obrazovka_zvolena();
  return {d.x + fx * d.w, d.y + fy * d.h};
}

std::int64_t hodiny_ms() {
  static const auto zaciatok = jadro::hodiny().teraz();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(jadro::hodiny().teraz() - zaciatok).count();
  return std::max<std::int64_t>(ms, 0);
}

bool necinnost_platna(double necinnost_s) {
  return std::isfinite(necinnost_s) && necinnost_s >= 0 && necinnost_s < 31536000.0;
}

bool vstup_zaznam_obnov(MiestnyVstup& z, double necinnost_s, std::int64_t teraz_ms) {
  if (!necinnost_platna(necinnost_s)) return false;
  const double ms = std::trunc(necinnost_s * 1000.0);
  const std::int64_t pred = ms >= 9.2e18 ? navzdy : std::max<std::int64_t>(static_cast<std::int64_t>(ms), 0);
  const std::int64_t c = teraz_ms - pred;
  for (const auto& [od, po] : z.okna) {
    const std::int64_t koniec = po > navzdy - 500 ? navzdy : po + 500;
    if (od - 50 <= c && c <= koniec) return true;
  }
  if (!z.videny || c > z.posledny_ms) z.posledny_ms = c;
  z.videny = true;
  return true;
}

void okno_otvor(MiestnyVstup& z, std::int64_t teraz_ms) {
  if (z.okna.size() >= 256) z.okna.pop_front();
  z.okna.emplace_back(teraz_ms, navzdy);
}

void okno_zatvor(MiestnyVstup& z, std::int64_t teraz_ms) {
  for (auto it = z.okna.rbegin(); it != z.okna.rend(); ++it) {
    if (it->second == navzdy) {
      it->second = teraz_ms;
      return;
    }
  }
}

std::optional<std::uint64_t> necinnost_zisti() {
  const double citanie = obrazovky_platforma()->necinnost_s();
  auto& v = vstup_bunka();
  std::lock_guard g(v.zamok);
  const auto teraz = hodiny_ms();
  if (!vstup_zaznam_obnov(v.z, citanie, teraz) || !v.z.videny) return std::nullopt;
  return static_cast<std::uint64_t>(std::max<std::int64_t>(teraz - v.z.posledny_ms, 0) / 1000);
}

bool miestny_vstup_zisti(std::int64_t t) {
  const double citanie = obrazovky_platforma()->necinnost_s();
  auto& v = vstup_bunka();
  std::lock_guard g(v.zamok);
  return vstup_zaznam_obnov(v.z, citanie, hodiny_ms()) && v.z.videny && v.z.posledny_ms > t;
}

void vstup_okno_otvor() {
  const double citanie = obrazovky_platforma()->necinnost_s();
  auto& v = vstup_bunka();
  std::lock_guard g(v.zamok);
  const auto teraz = hodiny_ms();
  // The input before this injection is recorded first.
  vstup_zaznam_obnov(v.z, citanie, teraz);
  okno_otvor(v.z, teraz);
}

void vstup_okno_zatvor() {
  auto& v = vstup_bunka();
  std::lock_guard g(v.zamok);
  okno_zatvor(v.z, hodiny_ms());
}

void miestny_vstup_vynuluj() {
  auto& v = vstup_bunka();
  std::lock_guard g(v.zamok);
  v.z = {};
}

}  // namespace plocha
