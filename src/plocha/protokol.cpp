#include "plocha/protokol.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "jadro/json.hpp"
#include "jadro/text.hpp"

namespace plocha {

namespace {

using nlohmann::json;

// Any number read as a float and clamped into 0..1; otherwise 0.
double podiel(const json& o, const char* kluc) {
  const json* v = jadro::json_clen(o, kluc);
  if (!v || !v->is_number()) return 0;
  const double d = v->get<double>();
  if (std::isnan(d)) return 0;
  return std::clamp(d, 0.0, 1.0);
}

std::uint32_t pocet_obmedz(const json& o, const char* kluc, std::uint32_t predvolene, std::uint32_t od,
                           std::uint32_t po) {
  const auto p = jadro::json_nezaporne_cele(o, kluc);
  if (!p) return predvolene;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*p, od, po));
}

std::optional<std::string> text(const json& o, const char* kluc) {
  const json* v = jadro::json_clen(o, kluc);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// A scroll step: a JSON integer clamped to -20..20; anything else, or a
// value beyond the signed 64-bit range, is 0.
std::int32_t posun_obmedz(const json& o, const char* kluc) {
  const json* v = jadro::json_clen(o, kluc);
  if (!v) return 0;
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(u, 20));
  }
  if (v->is_number_integer()) return static_cast<std::int32_t>(std::clamp<std::int64_t>(v->get<std::int64_t>(), -20, 20));
  return 0;
}

std::optional<PrikazTechnika> vstup_prikaz(VstupPrikaz v) { return PrikazTechnika(prikaz::Vstup{std::move(v)}); }

}  // namespace

std::size_t znakov(std::string_view t) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < t.size(); ++n) jadro::utf8_dalsi(t, i);
  return n;
}

std::string znaky_prvych(std::string_view t, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < t.size(); ++k) jadro::utf8_dalsi(t, i);
  return std::string(t.substr(0, i));
}

std::optional<PrikazTechnika> sprava_technika_rozober(std::string_view vstup) {
  const auto j = jadro::json_citaj(vstup);
  if (!j || !j->is_object()) return std::nullopt;
  const json& m = *j;
  const auto t = text(m, "t");
  if (!t) return std::nullopt;
  const std::string& druh = *t;

  if (druh == "tap") return vstup_prikaz(vstup::Tap{podiel(m, "x"), podiel(m, "y")});
  if (druh == "dlho") return vstup_prikaz(vstup::Dlho{podiel(m, "x"), podiel(m, "y")});
  if (druh == "pohyb") return vstup_prikaz(vstup::Pohyb{podiel(m, "x"), podiel(m, "y")});
  if (druh == "tah")
    return vstup_prikaz(vstup::Tah{podiel(m, "x1"), podiel(m, "y1"), podiel(m, "x2"), podiel(m, "y2"),
                                   pocet_obmedz(m, "ms", 300, 50, 3000)});
  if (druh == "text") {
    if (const json* e = jadro::json_clen(m, "enter"); e && e->is_boolean() && e->get<bool>()) return vstup_prikaz(vstup::Enter{});
    const auto s = text(m, "s");
    if (!s || s->empty()) return std::nullopt;
    return vstup_prikaz(vstup::Text{znaky_prvych(*s, 500)});
  }
  if (druh == "klaves") {
    vstup::Klaves k{text(m, "k").value_or(""), {}};
    if (const json* mod = jadro::json_clen(m, "mod"); mod && mod->is_array()) {
      for (const char* meno : {"ctrl", "alt", "shift", "cmd"}) {
        const bool je = std::any_of(mod->begin(), mod->end(),
                                    [&](const json& p) { return p.is_string() && p.get_ref<const std::string&>() == meno; });
        if (je) k.mod.emplace_back(meno);
      }
    }
    return vstup_prikaz(std::move(k));
  }
  if (druh == "koliesko") {
    vstup::Koliesko k{podiel(m, "x"), podiel(m, "y"), posun_obmedz(m, "dx"), posun_obmedz(m, "dy")};
    if (k.dx == 0 && k.dy == 0) return std::nullopt;
    return vstup_prikaz(k);
  }
  if (druh == "stav") {
    const auto d = jadro::json_nezaporne_cele(m, "divakov").value_or(0);
    return prikaz::Stav{static_cast<std::uint32_t>(std::min<std::uint64_t>(d, std::numeric_limits<std::uint32_t>::max()))};
  }
  if (druh == "rezim") {
    const json* v = jadro::json_clen(m, "video");
    return prikaz::Rezim{v && v->is_boolean() && v->get<bool>()};
  }
  if (druh == "kvalita") return prikaz::Kvalita{pocet_obmedz(m, "q", 60, 30, 90), pocet_obmedz(m, "max", 1280, 480, 2560)};
  if (druh == "klucovy") return prikaz::Klucovy{};
  if (druh == "koniec") return prikaz::Koniec{text(m, "dovod").value_or("ukončené")};
  if (druh == "monitor") {
    const auto i = jadro::json_nezaporne_cele(m, "i");
    if (!i || *i >= 16) return std::nullopt;
    return prikaz::Monitor{static_cast<std::uint32_t>(*i)};
  }
  if (druh == "schranka") {
    const auto s = text(m, "s");
    if (!s) return std::nullopt;
    return prikaz::Schranka{znaky_prvych(*s, 100000)};
  }
  if (druh == "schranka_ziadost") return prikaz::SchrankaZiadost{};
  if (druh == "nastavenie") return prikaz::Nastavenie{nastavenie_rozober(m)};
  static constexpr std::array<std::string_view, 5> subory = {"subory_zoznam", "subor_stiahni", "subor_zaciatok",
                                                             "subor_koniec", "subor_zrus"};
  if (std::find(subory.begin(), subory.end(), druh) != subory.end()) return prikaz::Subor{druh, m};
  return std::nullopt;
}

std::string sprava_zostav(const json& objekt) { return objekt.dump(-1, ' ', false, json::error_handler_t::replace); }

json info_zostav(const InfoVstup& v) {
  json monitory = json::array();
  for (const auto& m : v.monitory)
    monitory.push_back({{"h", m.h}, {"hlavny", m.hlavny}, {"i", m.i}, {"id", m.id}, {"nazov", m.nazov}, {"w", m.w}});
  auto cele = [](double d) -> json {
    if (!std::isfinite(d)) return nullptr;
    return static_cast<std::int64_t>(std::round(d));
  };
  return {{"android", 0},         {"h", cele(v.h)}, {"model", v.model},  {"monitor", v.monitor},
          {"monitory", monitory}, {"os", v.os},     {"t", "info"},       {"verzia", v.verzia},
          {"video", true},        {"w", cele(v.w)}};
}

json zije_zostav() { return {{"t", "zije"}}; }
json udalost_sprava(std::string_view s) { return {{"s", s}, {"t", "udalost"}}; }
std::string udalost_zostav(std::string_view s) { return sprava_zostav(udalost_sprava(s)); }
json chyba_zostav(std::string_view s) { return {{"s", s}, {"t", "chyba"}}; }
json koniec_zostav() { return {{"t", "koniec"}}; }
json pritomnost_zostav() { return {{"t", "pritomnost"}}; }
json potvrdenie_zostav(bool ok) { return {{"ok", ok}, {"t", "potvrdenie"}}; }
json potvrdenie_trvaly_zostav(std::uint64_t grant) { return {{"ok", true}, {"t", "potvrdenie"}, {"trvaly", grant}}; }
json potvrdenie_bez_obsluhy_zostav(std::uint64_t necinny_s) {
  return {{"bez_obsluhy", true}, {"necinny_s", necinny_s}, {"ok", true}, {"t", "potvrdenie"}};
}

json stat_zostav(const StatOkno& o) {
  const double s = o.sekund > 0 ? o.sekund : 0;
  auto podiel_okna = [&](double x) { return s > 0 ? x / s : 0.0; };
  const double fps = std::round(podiel_okna(static_cast<double>(o.snimok)) * 10.0) / 10.0;
  const double kbps = std::round(podiel_okna(static_cast<double>(o.bajtov) * 8.0 / 1000.0));
  const double snimka_ms = o.uloh ? std::round(o.cas_uloh_ms / static_cast<double>(o.uloh)) : 0.0;
  const double kb = o.snimok ? std::round(static_cast<double>(o.bajtov) / 1024.0 / static_cast<double>(o.snimok)) : 0.0;
  json ping = nullptr;
  if (o.ping_ms && std::isfinite(*o.ping_ms)) ping = std::round(*o.ping_ms);
  return {{"fps", fps},
          {"interval_ms", static_cast<std::uint64_t>(std::max(o.interval_ms, 0.0))},
          {"kb", kb},
          {"kbps", kbps},
          {"max", o.max},
          {"ping_ms", ping},
          {"q", o.q},
          {"rezim", "obrazky"},
          {"snimka_ms", snimka_ms},
          {"stupen", o.stupen},
          {"t", "stat"}};
}

}  // namespace plocha
