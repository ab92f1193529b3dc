/*
 * Keeps named cookie backups as one JSON array in a file in the data folder and writes the whole
 * list back on each change. Adding and removing hold the file mutex across the whole read, change
 * and write; loading holds it only for the read. Reading takes two passes: a SAX pass with
 * OpakovaneKluce rejects repeated keys, then a full parse converts the tree through helpers that
 * throw Neplatne on any missing or mistyped field, so one bad entry voids the whole list. The
 * daily automatic backup and the two commands sit on top of zaloha_pridaj and zaloha_nahraj.
 */
#include "kiosk/zalohy.hpp"

#include <limits>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "jadro/dennik.hpp"
#include "jadro/json.hpp"
#include "jadro/subory.hpp"
#include "jadro/text.hpp"
#include "jadro/udalosti.hpp"
#include "kiosk/cookies.hpp"
#include "kiosk/obsah.hpp"

namespace kiosk {

using json = nlohmann::json;

namespace {

// One read-change-write of the file at a time: two callers that overlap
// would otherwise lose one change.
std::mutex subor_zamok;

// Wraps a name in Slovak quotation marks for the answers.
std::string v_uvodzovkach(std::string_view nazov) { return "„" + std::string(nazov) + "“"; }

// Finds a key repeated within one object anywhere in the text.
class OpakovaneKluce {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(json::number_integer_t) { return true; }
  bool number_unsigned(json::number_unsigned_t) { return true; }
  bool number_float(json::number_float_t, const json::string_t&) { return true; }
  bool string(json::string_t&) { return true; }
  bool binary(json::binary_t&) { return true; }
  // Each object pushes a fresh key set, so a nested object's keys never clash with its parent's.
  bool start_object(std::size_t) {
    kluce_.emplace_back();
    return true;
  }
  // insert reports false for a key already seen in this object, and a false return stops the SAX
  // parse: {"a":1,"a":2} fails at the second "a".
  bool key(json::string_t& k) { return kluce_.back().insert(k).second; }
  // Popping the finished object's set lets a sibling object reuse its keys.
  bool end_object() {
    kluce_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  // A syntax error ends the check with failure rather than an exception.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  std::vector<std::set<std::string>> kluce_;
};

// Thrown by the field helpers and caught only in zalohy_precitaj, where it becomes "no list".
struct Neplatne {};

// A missing key throws; a key present as null is returned and then rejected by the typed helper
// that reads it.
const json& kluc(const json& o, const char* meno) {
  auto it = o.find(meno);
  if (it == o.end()) throw Neplatne{};
  return *it;
}

std::string text(const json& v) {
  if (!v.is_string()) throw Neplatne{};
  return v.get<std::string>();
}

bool pravda(const json& v) {
  if (!v.is_boolean()) throw Neplatne{};
  return v.get<bool>();
}

// Unsigned numbers are accepted only up to the int64 maximum: 9223372036854775808 throws, and
// negative integers pass.
std::int64_t cele(const json& v) {
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw Neplatne{};
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  if (!v.is_number_integer()) throw Neplatne{};
  return v.get<std::int64_t>();
}

// Absent or null gives nothing; a present value that is not a string throws.
std::optional<std::string> volitelny_text(const json& o, const char* meno) {
  auto it = o.find(meno);
  if (it == o.end() || it->is_null()) return std::nullopt;
  return text(*it);
}

// Keys not read here are ignored; the seven read ones are all required, except domain and path.
Susienka susienka_z(const json& o) {
  if (!o.is_object()) throw Neplatne{};
  Susienka s;
  s.name = text(kluc(o, "name"));
  s.value = text(kluc(o, "value"));
  s.domain = volitelny_text(o, "domain");
  s.path = volitelny_text(o, "path");
  s.secure = pravda(kluc(o, "secure"));
  s.http_only = pravda(kluc(o, "http_only"));
  s.expires = cele(kluc(o, "expires"));
  return s;
}

Zaloha zaloha_z(const json& o) {
  if (!o.is_object()) throw Neplatne{};
  Zaloha z;
  z.nazov = text(kluc(o, "nazov"));
  z.adresa = text(kluc(o, "adresa"));
  z.vytvorene = cele(kluc(o, "vytvorene"));
  const json& c = kluc(o, "cookies");
  if (!c.is_array()) throw Neplatne{};
  for (const auto& s : c) z.cookies.push_back(susienka_z(s));
  return z;
}

// ordered_json keeps insertion order, so every entry is written with its keys in this fixed order.
nlohmann::ordered_json susienka_json(const Susienka& s) {
  nlohmann::ordered_json o;
  o["name"] = s.name;
  o["value"] = s.value;
  // A missing domain or path is written as null, which volitelny_text reads back as nothing, so
  // the round trip keeps the absence.
  o["domain"] = s.domain ? nlohmann::ordered_json(*s.domain) : nlohmann::ordered_json(nullptr);
  o["path"] = s.path ? nlohmann::ordered_json(*s.path) : nlohmann::ordered_json(nullptr);
  o["secure"] = s.secure;
  o["http_only"] = s.http_only;
  o["expires"] = s.expires;
  return o;
}

// Callers hold subor_zamok. A missing or invalid file gives an empty list, so the next add or
// removal writes a file built from that empty list.
std::vector<Zaloha> nacitaj() {
  const auto t = jadro::subor_citaj(zalohy_cesta());
  if (!t) return {};
  return zalohy_precitaj(*t).value_or(std::vector<Zaloha>{});
}

}  // namespace

// The trailing space is part of the prefix, so a name that is only "automatická" does not count.
bool zaloha_automaticka_je(std::string_view nazov) { return nazov.starts_with("automatická "); }

std::filesystem::path zalohy_cesta() { return jadro::priecinok_dat_urci() / "zalohy.json"; }

std::string zalohy_text(const std::vector<Zaloha>& zalohy) {
  nlohmann::ordered_json pole = nlohmann::ordered_json::array();
  for (const auto& z : zalohy) {
    nlohmann::ordered_json o;
    o["nazov"] = z.nazov;
    o["adresa"] = z.adresa;
    o["vytvorene"] = z.vytvorene;
    o["cookies"] = nlohmann::ordered_json::array();
    for (const auto& s : z.cookies) o["cookies"].push_back(susienka_json(s));
    pole.push_back(std::move(o));
  }
  // Compact output; invalid UTF-8 in a name or value is replaced rather than throwing.
  return pole.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::vector<Zaloha>> zalohy_precitaj(std::string_view t) {
  // Invalid UTF-8, a leading byte-order mark, or a nesting depth that jadro::json_hlbka_v_medziach
  // rejects ends the read before any parse.
  if (!jadro::utf8_platne(t) || t.starts_with("\xEF\xBB\xBF") || !jadro::json_hlbka_v_medziach(t)) {
    return std::nullopt;
  }
  try {
    OpakovaneKluce kontrola;
    // Strict mode: any content after the array makes the check fail.
    if (!json::sax_parse(t, &kontrola, json::input_format_t::json, true)) return std::nullopt;
    // The full parse runs only after the duplicate-key check has passed.
    const json koren = json::parse(t);
    if (!koren.is_array()) return std::nullopt;
    std::vector<Zaloha> v;
    // Entries keep file order; the first invalid one throws and discards them all.
    for (const auto& z : koren) v.push_back(zaloha_z(z));
    return v;
  } catch (const Neplatne&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<Zaloha> zalohy_nacitaj() {
  // The lock covers only the read; the returned copy is used without it.
  std::lock_guard g(subor_zamok);
  return nacitaj();
}

// Takes no lock itself: zaloha_pridaj and zaloha_vymaz call it while holding subor_zamok.
void zalohy_uloz(const std::vector<Zaloha>& zalohy) {
  const auto cesta = zalohy_cesta();
  jadro::priecinok_vytvor(cesta.parent_path());
  jadro::subor_zapis(cesta, zalohy_text(zalohy));
}

jadro::Odpoved zaloha_pridaj(std::string_view nazov, const std::string& adresa, const std::vector<Susienka>& cookies) {
  // A name that trims to empty is refused before the file is read.
  const std::string meno(jadro::orez(nazov));
  if (meno.empty()) return jadro::Odpoved::odmietnutie("Zadaj názov zálohy");
  if (cookies.empty()) return jadro::Odpoved::odmietnutie("Kiosk nemá žiadne prihlásenie, ktoré by sa dalo zálohovať");
  // Held until return, across the load, the change and the save.
  std::lock_guard g(subor_zamok);
  auto zalohy = nacitaj();
  // A backup with the same name is removed and the new one appended, so a replaced backup moves to
  // the end of the list.
  std::erase_if(zalohy, [&](const Zaloha& z) { return z.nazov == meno; });
  // A negative clock reading is stored as 0.
  zalohy.push_back(Zaloha{meno, adresa, std::max<std::int64_t>(0, jadro::cas_zisti()), cookies});
  auto automaticke = [&] {
    return static_cast<std::size_t>(
        std::count_if(zalohy.begin(), zalohy.end(), [](const Zaloha& z) { return zaloha_automaticka_je(z.nazov); }));
  };
  // Removes automatic backups from the front of the list (the oldest added) until at most 4
  // remain: with 4 stored and a new one, the first is dropped.
  while (automaticke() > zalohy_max_automatickych) {
    zalohy.erase(std::find_if(zalohy.begin(), zalohy.end(), [](const Zaloha& z) { return zaloha_automaticka_je(z.nazov); }));
  }
  // Checked after the automatic trimming. With 10 stored and a new name, 11 is refused and nothing
  // is written; replacing a name keeps the count, so it passes.
  if (zalohy.size() > zalohy_max) {
    return jadro::Odpoved::odmietnutie("Najviac " + std::to_string(zalohy_max) + " záloh — najprv niektorú zmaž");
  }
  zalohy_uloz(zalohy);
  return jadro::Odpoved::uspech("záloha " + v_uvodzovkach(meno) + " uložená (" + std::to_string(cookies.size()) +
                                " cookies)");
}

// Reads through zalohy_nacitaj, so the lock is not held while cookies are set.
jadro::Odpoved zaloha_nahraj(jadro::Aplikacia& app, const std::string& nazov) {
  const std::string meno(jadro::orez(nazov));
  const auto zalohy = zalohy_nacitaj();
  auto it = std::find_if(zalohy.begin(), zalohy.end(), [&](const Zaloha& z) { return z.nazov == meno; });
  // The refusal quotes the name as given, untrimmed.
  if (it == zalohy.end()) return jadro::Odpoved::odmietnutie("záloha " + v_uvodzovkach(nazov) + " neexistuje");
  if (!main_existuje(app)) return jadro::Odpoved::odmietnutie("bez okna");
  std::size_t pocet = 0;
  // Counts only the cookies whose request the store took.
  for (const auto& s : it->cookies) {
    if (susienka_vloz(app, s)) ++pocet;
  }
  // Shows the content again, now with the restored cookies.
  obsah_zobraz(app);
  return jadro::Odpoved::uspech("obnovených " + std::to_string(pocet) + " cookies zo zálohy " +
                                v_uvodzovkach(it->nazov));
}

jadro::Odpoved zaloha_vymaz(const std::string& nazov) {
  const std::string meno(jadro::orez(nazov));
  std::lock_guard g(subor_zamok);
  auto zalohy = nacitaj();
  if (std::erase_if(zalohy, [&](const Zaloha& z) { return z.nazov == meno; }) == 0) {
    return jadro::Odpoved::odmietnutie("záloha " + v_uvodzovkach(meno) + " neexistuje");
  }
  zalohy_uloz(zalohy);
  return jadro::Odpoved::uspech("záloha " + v_uvodzovkach(meno) + " zmazaná");
}

boost::asio::awaitable<void> zaloha_automaticka(jadro::Aplikacia& app) {
  const std::int64_t teraz = jadro::cas_zisti();
  const std::string dnes = jadro::den_sformatuj(teraz);
  const auto n = app.jadro().nastavenia_ziskaj();
  // At most once per local day, and only when a content URL is set.
  if (n.posledna_auto_zaloha == dnes || n.url.empty()) co_return;
  const auto cookies = co_await cookies_stranky_ziskaj(app);
  // Returning without marking the day lets the next cycle retry.
  if (cookies.empty()) co_return;
  // The "automatická " prefix makes the backup count toward the automatic limit; a refusal also
  // leaves the day unmarked.
  if (!zaloha_pridaj("automatická " + jadro::cas_sformatuj(teraz), n.url, cookies).ok) co_return;
  jadro::dennik_zapis("automatická záloha uložená");
  // The day is marked only after a successful save.
  app.jadro().nastavenia_zmen([&](jadro::Nastavenia& m) { m.posledna_auto_zaloha = dnes; });
}

boost::asio::awaitable<jadro::Odpoved> zaloha_uloz(jadro::Aplikacia& app, std::string nazov) {
  const std::string url = app.jadro().nastavenia_ziskaj().url;
  const auto cookies = co_await cookies_stranky_ziskaj(app);
  auto o = zaloha_pridaj(nazov, url, cookies);
  // Announces the state after every attempt, whether it saved or was refused.
  jadro::stav_oznam(app);
  co_return o;
}

boost::asio::awaitable<jadro::Odpoved> zaloha_obnov(jadro::Aplikacia& app, std::string nazov) {
  // Wraps the synchronous restore as a coroutine for the command interface.
  co_return zaloha_nahraj(app, nazov);
}

}  // namespace kiosk
