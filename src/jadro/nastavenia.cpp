#include "jadro/nastavenia.hpp"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <stdexcept>

#include "jadro/dennik.hpp"
#include "jadro/subory.hpp"
#include "jadro/text.hpp"

namespace jadro {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// An invalid settings file found at start: kept aside before the first save.
std::atomic<bool> poskodeny_zachovat{false};

// Builds a DOM like nlohmann's own parser, but keeps repeated keys visible:
// the value of a key that occurs a second time in one object becomes a
// binary value (which JSON text cannot hold) and the later values are parsed
// and dropped. Each key costs one lookup, so any number of repeats reads in
// linear time.
class Citac {
 public:
  bool null() { return hodnota(json(nullptr)); }
  bool boolean(bool b) { return hodnota(json(b)); }
  bool number_integer(json::number_integer_t v) { return hodnota(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return hodnota(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return hodnota(json(v)); }
  bool string(json::string_t& s) { return hodnota(json(s)); }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return zacni(json::object()); }
  bool key(json::string_t& k) {
    json& objekt = *zasobnik_.back();
    const auto it = objekt.find(k);
    opakovany_ = it != objekt.end();
    if (opakovany_) {
      *it = json::binary({});
    } else {
      kluc_ = k;
    }
    return true;
  }
  bool end_object() { return skonci(); }
  bool start_array(std::size_t) { return zacni(json::array()); }
  bool end_array() { return skonci(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  json koren;

 private:
  json* vloz(json&& v) {
    if (zasobnik_.empty()) {
      koren = std::move(v);
      return &koren;
    }
    json& rodic = *zasobnik_.back();
    if (rodic.is_array()) {
      rodic.push_back(std::move(v));
      return &rodic.back();
    }
    if (opakovany_) {
      // A deque keeps the place of every value it holds, also of the ones
      // still open on the stack.
      opakovany_ = false;
      zahodene_.push_back(std::move(v));
      return &zahodene_.back();
    }
    json& miesto = rodic[kluc_];
    miesto = std::move(v);
    return &miesto;
  }
  bool hodnota(json&& v) {
    vloz(std::move(v));
    return true;
  }
  bool zacni(json&& v) {
    zasobnik_.push_back(vloz(std::move(v)));
    return true;
  }
  bool skonci() {
    zasobnik_.pop_back();
    return true;
  }

  std::vector<json*> zasobnik_;
  std::string kluc_;
  bool opakovany_ = false;
  std::deque<json> zahodene_;
};

struct Chyba : std::runtime_error {
  Chyba() : std::runtime_error("neplatné nastavenia") {}
};

void text_citaj(const json& v, std::string& ciel) {
  if (!v.is_string()) throw Chyba();
  ciel = v.get<std::string>();
}

void bool_citaj(const json& v, bool& ciel) {
  if (!v.is_boolean()) throw Chyba();
  ciel = v.get<bool>();
}

void i64_citaj(const json& v, std::int64_t& ciel) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw Chyba();
    ciel = static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    ciel = v.get<std::int64_t>();
  } else {
    throw Chyba();
  }
}

void u64_citaj(const json& v, std::uint64_t& ciel) {
  if (v.is_number_unsigned()) {
    ciel = v.get<std::uint64_t>();
  } else if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    ciel = static_cast<std::uint64_t>(v.get<std::int64_t>());
  } else {
    throw Chyba();
  }
}

void u64_volitelne_citaj(const json& v, std::optional<std::uint64_t>& ciel) {
  if (v.is_null()) {
    ciel.reset();
    return;
  }
  std::uint64_t u = 0;
  u64_citaj(v, u);
  ciel = u;
}

void f64_citaj(const json& v, double& ciel) {
  if (!v.is_number()) throw Chyba();
  ciel = v.get<double>();
}

void texty_citaj(const json& v, std::vector<std::string>& ciel) {
  if (!v.is_array()) throw Chyba();
  ciel.clear();
  for (const auto& prvok : v) {
    std::string s;
    text_citaj(prvok, s);
    ciel.push_back(std::move(s));
  }
}

// Reads a record given as an object (keys in any order, unknown keys skipped,
// a known key twice is an error) or as an array of its values in order.
// `polia` lists the keys in order with their readers; the first `povinne`
// must be present.
template <class Pole>
void zaznam_citaj(const json& v, const std::vector<std::pair<std::string_view, Pole>>& polia,
                  std::size_t povinne) {
  if (v.is_object()) {
    std::size_t najdene_povinne = 0;
    for (std::size_t i = 0; i < polia.size(); ++i) {
      const auto it = v.find(std::string(polia[i].first));
      if (it == v.end()) continue;
      if (it->is_binary()) throw Chyba();  // the key occurs more than once
      polia[i].second(*it);
      if (i < povinne) ++najdene_povinne;
    }
    if (najdene_povinne < povinne) throw Chyba();
  } else if (v.is_array()) {
    if (v.size() > polia.size() || v.size() < povinne) throw Chyba();
    for (std::size_t i = 0; i < v.size(); ++i) polia[i].second(v[i]);
  } else {
    throw Chyba();
  }
}

using Citanie = std::function<void(const json&)>;

TrvalyPristup pristup_citaj(const json& v) {
  TrvalyPristup t;
  const std::vector<std::pair<std::string_view, Citanie>> polia = {
      {"id", [&](const json& x) { u64_citaj(x, t.id); }},
      {"instancia", [&](const json& x) { text_citaj(x, t.instancia); }},
      {"rozsah", [&](const json& x) { text_citaj(x, t.rozsah); }},
      {"user_id", [&](const json& x) { u64_volitelne_citaj(x, t.user_id); }},
      {"workspace_id", [&](const json& x) { u64_volitelne_citaj(x, t.workspace_id); }},
      {"technik", [&](const json& x) { text_citaj(x, t.technik); }},
      {"firma", [&](const json& x) { text_citaj(x, t.firma); }},
      {"udelene", [&](const json& x) { text_citaj(x, t.udelene); }},
      {"overenie", [&](const json& x) { text_citaj(x, t.overenie); }},
  };
  zaznam_citaj(v, polia, 3);
  return t;
}

Nastavenia nastavenia_z_json(const json& v) {
  Nastavenia n;
  const std::vector<std::pair<std::string_view, Citanie>> polia = {
      {"api_url", [&](const json& x) { text_citaj(x, n.api_url); }},
      {"token", [&](const json& x) { text_citaj(x, n.token); }},
      {"url", [&](const json& x) { text_citaj(x, n.url); }},
      {"domeny", [&](const json& x) { texty_citaj(x, n.domeny); }},
      {"kiosk", [&](const json& x) { bool_citaj(x, n.kiosk); }},
      {"znacka", [&](const json& x) { text_citaj(x, n.znacka); }},
      {"nazov", [&](const json& x) { text_citaj(x, n.nazov); }},
      {"id", [&](const json& x) { i64_citaj(x, n.id); }},
      {"pin_hash", [&](const json& x) { text_citaj(x, n.pin_hash); }},
      {"pin_sol", [&](const json& x) { text_citaj(x, n.pin_sol); }},
      {"posledna_diagnostika", [&](const json& x) { text_citaj(x, n.posledna_diagnostika); }},
      {"posledna_auto_zaloha", [&](const json& x) { text_citaj(x, n.posledna_auto_zaloha); }},
      {"url_po_sparovani", [&](const json& x) { text_citaj(x, n.url_po_sparovani); }},
      {"priblizenie", [&](const json& x) { f64_citaj(x, n.priblizenie); }},
      {"ukazka", [&](const json& x) { bool_citaj(x, n.ukazka); }},
      {"podpora_id", [&](const json& x) { text_citaj(x, n.podpora_id); }},
      {"podpora_tajomstvo", [&](const json& x) { text_citaj(x, n.podpora_tajomstvo); }},
      {"podpora_trvale",
       [&](const json& x) {
         if (!x.is_array()) throw Chyba();
         n.podpora_trvale.clear();
         for (const auto& g : x) n.podpora_trvale.push_back(pristup_citaj(g));
       }},
  };
  zaznam_citaj(v, polia, 0);
  return n;
}

}  // namespace

fs::path nastavenia_cesta() { return priecinok_dat_urci() / "tellavora.json"; }

std::optional<Nastavenia> nastavenia_precitaj(std::string_view text) {
  if (!utf8_platne(text)) return std::nullopt;
  // The JSON reader would skip a byte-order mark; it is not JSON.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  try {
    Citac citac;
    if (!json::sax_parse(text, &citac, json::input_format_t::json, true)) return std::nullopt;
    return nastavenia_z_json(citac.koren);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Nastavenia nastavenia_nacitaj() {
  // Anything at the path that is not a readable regular file of sane size,
  // or not valid settings, is kept aside like an invalid file.
  auto subor = subor_citaj_obmedzene(nastavenia_cesta(), nastavenia_max_bajtov);
  if (subor.stav == SuborObsah::Stav::nie_je) return Nastavenia{};
  if (subor.stav == SuborObsah::Stav::precitany) {
    if (auto n = nastavenia_precitaj(subor.obsah)) return std::move(*n);
  }
  poskodeny_zachovat = true;
  return Nastavenia{};
}

nlohmann::ordered_json trvaly_pristup_json(const TrvalyPristup& t) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["id"] = t.id;
  o["instancia"] = t.instancia;
  o["rozsah"] = t.rozsah;
  o["user_id"] = t.user_id ? nlohmann::ordered_json(*t.user_id) : nlohmann::ordered_json(nullptr);
  o["workspace_id"] = t.workspace_id ? nlohmann::ordered_json(*t.workspace_id) : nlohmann::ordered_json(nullptr);
  o["technik"] = t.technik;
  o["firma"] = t.firma;
  o["udelene"] = t.udelene;
  o["overenie"] = t.overenie;
  return o;
}

std::string nastavenia_text(const Nastavenia& n) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["api_url"] = n.api_url;
  o["token"] = n.token;
  o["url"] = n.url;
  o["domeny"] = n.domeny;
  o["kiosk"] = n.kiosk;
  o["znacka"] = n.znacka;
  o["nazov"] = n.nazov;
  o["id"] = n.id;
  o["pin_hash"] = n.pin_hash;
  o["pin_sol"] = n.pin_sol;
  o["posledna_diagnostika"] = n.posledna_diagnostika;
  o["posledna_auto_zaloha"] = n.posledna_auto_zaloha;
  o["url_po_sparovani"] = n.url_po_sparovani;
  o["priblizenie"] = n.priblizenie;
  o["ukazka"] = n.ukazka;
  o["podpora_id"] = n.podpora_id;
  o["podpora_tajomstvo"] = n.podpora_tajomstvo;
  o["podpora_trvale"] = nlohmann::ordered_json::array();
  for (const auto& t : n.podpora_trvale) o["podpora_trvale"].push_back(trvaly_pristup_json(t));
  return o.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void nastavenia_uloz(const Nastavenia& n) {
  try {
    const fs::path cesta = nastavenia_cesta();
    priecinok_vytvor(cesta.parent_path());
    if (poskodeny_zachovat.exchange(false)) {
      fs::path zaloha = cesta;
      zaloha += ".poskodeny";
      std::rename(cesta.c_str(), zaloha.c_str());
    }
    subor_zapis(cesta, nastavenia_text(n));
  } catch (...) {
    // A failed save is silent; the record in memory keeps the change.
  }
}

}  // namespace jadro
