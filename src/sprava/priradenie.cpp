#include "sprava/priradenie.hpp"

#include <array>

#include "jadro/json.hpp"
#include "konfig.hpp"

namespace sprava {

namespace {

using json = nlohmann::json;

constexpr std::array<std::string_view, 10> polia = {"id",     "name",    "purpose",    "path",     "domeny",
                                                    "kiosk",  "prikaz",  "nastavenia", "vodoznak", "verejna_ip"};

// Builds the document while refusing a repeated field of the record itself
// (keys inside `nastavenia` and unknown keys may repeat: the last one holds).
class Citac : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  using Zaklad = nlohmann::detail::json_sax_dom_parser<json>;
  explicit Citac(json& koren) : Zaklad(koren, false) {}

  bool start_object(std::size_t n) {
    if (hlbka_ == 0) objekt_ = true;
    ++hlbka_;
    return Zaklad::start_object(n);
  }
  bool end_object() {
    --hlbka_;
    return Zaklad::end_object();
  }
  bool start_array(std::size_t n) {
    ++hlbka_;
    return Zaklad::start_array(n);
  }
  bool end_array() {
    --hlbka_;
    return Zaklad::end_array();
  }
  bool key(std::string& k) {
    if (hlbka_ == 1 && objekt_) {
      for (std::size_t i = 0; i < polia.size(); ++i) {
        if (polia[i] != k) continue;
        if (videne_[i]) {
          chyba = "duplicate field `" + k + "`";
          return false;
        }
        videne_[i] = true;
      }
    }
    return Zaklad::key(k);
  }
  template <class Vynimka>
  bool parse_error(std::size_t, const std::string&, const Vynimka& e) {
    std::string text = e.what();
    if (text.starts_with("[json.exception.")) {
      const auto koniec = text.find("] ");
      if (koniec != std::string::npos) text = text.substr(koniec + 2);
    }
    chyba = text;
    return false;
  }

  std::string chyba;

 private:
  int hlbka_ = 0;
  bool objekt_ = false;
  std::array<bool, polia.size()> videne_{};
};

std::string typ_popis(const json& h) {
  switch (h.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (h.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer: return "integer `" + h.dump() + "`";
    case json::value_t::number_unsigned: return "integer `" + h.dump() + "`";
    case json::value_t::number_float: return "floating point `" + h.dump() + "`";
    case json::value_t::string: return "string " + h.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string zly_typ(const json& h, std::string_view ocakavane) {
  return "invalid type: " + typ_popis(h) + ", expected " + std::string(ocakavane);
}

// One field from its JSON value; an error description or empty.
std::string pole_nastav(Stav& s, std::size_t i, const json& h) {
  switch (i) {
    case 0:  // id
      if (h.is_number_unsigned()) {
        s.id = h.get<std::uint64_t>();
      } else if (h.is_number_integer() && h.get<std::int64_t>() >= 0) {
        s.id = static_cast<std::uint64_t>(h.get<std::int64_t>());
      } else if (h.is_number_integer()) {
        return "invalid value: " + typ_popis(h) + ", expected u64";
      } else {
        return zly_typ(h, "u64");
      }
      return {};
    case 1:
    case 2: {
      if (!h.is_string()) return zly_typ(h, "a string");
      (i == 1 ? s.name : s.purpose) = h.get<std::string>();
      return {};
    }
    case 3:
    case 6:
    case 9: {
      auto& ciel = i == 3 ? s.path : (i == 6 ? s.prikaz : s.verejna_ip);
      if (h.is_null()) {
        ciel.reset();
      } else if (h.is_string()) {
        ciel = h.get<std::string>();
      } else {
        return zly_typ(h, "a string");
      }
      return {};
    }
    case 4:
      if (!h.is_array()) return zly_typ(h, "a sequence");
      s.domeny.clear();
      for (const auto& d : h) {
        if (!d.is_string()) return zly_typ(d, "a string");
        s.domeny.push_back(d.get<std::string>());
      }
      return {};
    case 5:
      if (h.is_null()) {
        s.kiosk.reset();
      } else if (h.is_boolean()) {
        s.kiosk = h.get<bool>();
      } else {
        return zly_typ(h, "a boolean");
      }
      return {};
    case 7:
      s.nastavenia = h;
      return {};
    case 8:
      if (!h.is_boolean()) return zly_typ(h, "a boolean");
      s.vodoznak = h.get<bool>();
      return {};
  }
  return {};
}

}  // namespace

PriradenieVysledok priradenie_citaj(std::string_view text) {
  // Nesting is bounded before the document is built: the value of
  // `nastavenia` is copied into the record, and copying recurses per level.
  if (!jadro::json_hlbka_v_medziach(text)) return {std::nullopt, "recursion limit exceeded"};
  json koren;
  Citac citac(koren);
  if (!json::sax_parse(text.begin(), text.end(), &citac, json::input_format_t::json, true)) {
    return {std::nullopt, citac.chyba.empty() ? std::string("invalid JSON") : citac.chyba};
  }
  Stav s;
  if (koren.is_object()) {
    for (std::size_t i = 0; i < polia.size(); ++i) {
      auto it = koren.find(std::string(polia[i]));
      if (it == koren.end()) continue;
      if (auto chyba = pole_nastav(s, i, *it); !chyba.empty()) return {std::nullopt, chyba};
    }
  } else if (koren.is_array()) {
    if (koren.size() > polia.size()) {
      return {std::nullopt, "invalid length " + std::to_string(koren.size()) + ", expected struct Stav with 10 elements"};
    }
    for (std::size_t i = 0; i < koren.size(); ++i) {
      if (auto chyba = pole_nastav(s, i, koren[i]); !chyba.empty()) return {std::nullopt, chyba};
    }
  } else {
    return {std::nullopt, zly_typ(koren, "struct Stav")};
  }
  return {std::move(s), {}};
}

std::string znacka_zo_stavu(const Stav& s) {
  if (!s.nastavenia.is_object()) return {};
  auto it = s.nastavenia.find("znacka");
  if (it == s.nastavenia.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

void znacka_uplatni(jadro::Aplikacia& app) {
  const bool dochadzka = app.jadro().nastavenia_ziskaj().znacka == znacka_dochadzka_kluc;
  const std::string nazov = dochadzka ? konfig::znacka_dochadzka : konfig::produkt;
  // Directly on the main thread (setup), else handed to it and awaited.
  app.hlavne().vykonaj([&] { app.shell().znacka_zobraz(nazov, dochadzka); });
}

}  // namespace sprava
