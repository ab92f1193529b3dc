#include "plocha/pruh.hpp"

#include <algorithm>

#include "jadro/dennik.hpp"
#include "jadro/json.hpp"
#include "jadro/subory.hpp"
#include "siet/adresy.hpp"
#include "jadro/udalosti.hpp"
#include "plocha/plocha.hpp"
#include "plocha/stav.hpp"

namespace plocha {

namespace {
struct Pruh {
  std::mutex zamok;
  std::optional<Poloha> poloha;
};

// Finds a key repeated within one object.
struct OpakovaneKluce : nlohmann::json::json_sax_t {
  std::vector<std::vector<std::string>> objekty;
  bool opakovany = false;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    objekty.emplace_back();
    return true;
  }
  bool key(string_t& k) override {
    auto& o = objekty.back();
    if (std::find(o.begin(), o.end(), k) != o.end()) {
      opakovany = true;
      return false;
    }
    o.push_back(k);
    return true;
  }
  bool end_object() override {
    objekty.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};
Pruh& pruh(jadro::Aplikacia& app) { return app.sluzba<Pruh>(); }
}  // namespace

nlohmann::ordered_json pruh_stav_json(const PruhStav& s) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["faza"] = s.faza;
  o["druh"] = s.druh;
  o["bez_obsluhy"] = s.bez_obsluhy;
  o["trvaly"] = s.trvaly;
  o["technik"] = s.technik;
  o["ziadost_do"] = s.ziadost_do;
  o["udalost"] = s.udalost;
  o["udalost_at"] = s.udalost_at;
  o["maly"] = s.maly;
  return o;
}

std::string pruh_uloz(const Poloha& p) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["maly"] = p.maly;
  o["monitor"] = p.monitor ? nlohmann::ordered_json(*p.monitor) : nlohmann::ordered_json(nullptr);
  o["fx"] = p.fx ? nlohmann::ordered_json(*p.fx) : nlohmann::ordered_json(nullptr);
  o["fy"] = p.fy ? nlohmann::ordered_json(*p.fy) : nlohmann::ordered_json(nullptr);
  return o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Poloha pruh_rozober(std::string_view text) {
  if (!jadro::json_hlbka_v_medziach(text)) return {};
  OpakovaneKluce kontrola;
  if (!nlohmann::json::sax_parse(text, &kontrola) || kontrola.opakovany) return {};
  const auto j = jadro::json_citaj(text);
  if (!j) return {};
  const nlohmann::json *maly = nullptr, *monitor = nullptr, *fx = nullptr, *fy = nullptr;
  if (j->is_object()) {
    auto clen = [&](const char* k) { const auto it = j->find(k); return it == j->end() ? nullptr : &*it; };
    maly = clen("maly");
    monitor = clen("monitor");
    fx = clen("fx");
    fy = clen("fy");
  } else if (j->is_array() && j->size() == 4) {
    maly = &(*j)[0];
    monitor = &(*j)[1];
    fx = &(*j)[2];
    fy = &(*j)[3];
  } else {
    return {};
  }
  Poloha p;
  if (maly) {
    if (!maly->is_boolean()) return {};
    p.maly = maly->get<bool>();
  }
  if (monitor && !monitor->is_null()) {
    if (!monitor->is_string()) return {};
    p.monitor = monitor->get<std::string>();
  }
  for (auto [v, ciel] : {std::pair{fx, &p.fx}, std::pair{fy, &p.fy}}) {
    if (!v || v->is_null()) continue;
    if (!v->is_number()) return {};
    *ciel = v->get<double>();
  }
  return p;
}

std::filesystem::path pruh_cestu_zostav() { return jadro::priecinok_dat_urci() / "pruh.json"; }

Poloha pruh_nacitaj(jadro::Aplikacia& app) {
  auto& b = pruh(app);
  {
    std::lock_guard g(b.zamok);
    if (b.poloha) return *b.poloha;
  }
  const auto subor = jadro::subor_citaj_obmedzene(pruh_cestu_zostav(), 64 * 1024);
  const Poloha p = subor.stav == jadro::SuborObsah::Stav::precitany ? pruh_rozober(subor.obsah) : Poloha{};
  std::lock_guard g(b.zamok);
  if (!b.poloha) b.poloha = p;
  return *b.poloha;
}

void pruh_poloha_nahrad(jadro::Aplikacia& app, const Poloha& p) {
  auto& b = pruh(app);
  std::lock_guard g(b.zamok);
  b.poloha = p;
}

PruhStav plocha_stav_zostav(jadro::Aplikacia& app) {
  const auto s = plocha_stav_kopia(app);
  return PruhStav{s.faza,    s.druh,    s.bez_obsluhy, s.trvaly, s.technik, s.ziadost_do,
                  s.udalost, s.udalost_at, pruh_nacitaj(app).maly};
}

std::pair<double, double> pruh_velkost(const std::string& faza, bool maly) {
  if (faza == "ziadost") return {480, 248};
  if (faza == "pripojeny" && maly) return {360, 60};
  return {680, 76};
}

void pruh_obnov(jadro::Aplikacia& app) {
  // The phase is read when the work runs: of two changes posted from two
  // threads, whichever runs last shows the status as it is then.
  app.hlavne().posli([&app] { pruh_ukaz(app, plocha_stav_kopia(app).faza); });
}

jadro::Odpoved plocha_stav(jadro::Aplikacia& app) {
  return jadro::Odpoved::uspech(pruh_stav_json(plocha_stav_zostav(app)));
}

jadro::Odpoved plocha_odpoved(jadro::Aplikacia& app, bool ok) {
  jadro::dennik_zapis(ok ? "vzdialená plocha: obsluha klikla Povoliť" : "vzdialená plocha: obsluha klikla Odmietnuť");
  return jadro::Odpoved::uspech(ziadost_odpovedz(app, ok));
}

jadro::Odpoved plocha_ukonci(jadro::Aplikacia& app) {
  const bool ukoncena = plocha::plocha_relacia_ukonci(app);
  if (ukoncena) jadro::dennik_zapis("vzdialená plocha: ukončená obsluhou z pruhu");
  return jadro::Odpoved::uspech(ukoncena);
}

jadro::Odpoved plocha_maly(jadro::Aplikacia& app, bool maly) {
  jadro::dennik_zapis(maly ? "vzdialená plocha: pruh zmenšený na pilulku" : "vzdialená plocha: pruh zväčšený");
  auto poloha = pruh_nacitaj(app);
  poloha.maly = maly;
  jadro::subor_zapis(pruh_cestu_zostav(), pruh_uloz(poloha));
  pruh_poloha_nahrad(app, poloha);
  jadro::plocha_oznam(app);
  pruh_obnov(app);
  return jadro::Odpoved::uspech(nullptr);
}

}  // namespace plocha
