#include "sprava/parovanie.hpp"

#include <limits>

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include "jadro/dennik.hpp"
#include "jadro/json.hpp"
#include "jadro/text.hpp"
#include "konfig.hpp"
#include "sprava/api.hpp"
#include "sprava/hliadka.hpp"

namespace sprava {

namespace {

using json = nlohmann::json;

const std::string zlyhanie_siete = "Nepodarilo sa spojiť so serverom. Skontroluj sieť.";

// The device id: a signed 64-bit integer taken unchanged, anything else 0.
std::int64_t id_zariadenia(const json& odpoved) {
  auto d = odpoved.find("device");
  if (d == odpoved.end() || !d->is_object()) return 0;
  auto id = d->find("id");
  if (id == d->end()) return 0;
  if (id->is_number_unsigned()) {
    const auto u = id->get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(u)
                                                                                      : 0;
  }
  if (id->is_number_integer()) return id->get<std::int64_t>();
  return 0;
}

std::string text_zariadenia(const json& odpoved, const char* kluc) {
  auto d = odpoved.find("device");
  if (d == odpoved.end() || !d->is_object()) return {};
  auto h = d->find(kluc);
  return h != d->end() && h->is_string() ? h->get<std::string>() : std::string();
}

}  // namespace

boost::asio::awaitable<jadro::Odpoved> sparuj(jadro::Aplikacia& app, std::string kod_vstup,
                                              std::optional<std::string> api_vstup) {
  std::string kod;
  for (char c : kod_vstup) {
    if (c >= '0' && c <= '9') kod += c;
  }
  if (kod.size() != 6) co_return jadro::Odpoved::odmietnutie("Kód má šesť číslic");

  // The address to store; https, or plain http to this machine only.
  const std::string adresa(siet::api_orez(api_vstup.value_or(std::string())));
  if (!adresa.empty() && !adresa.starts_with("https://") &&
      !(adresa.starts_with("http://") && siet::miestna_nesifrovana_adresa_je(adresa))) {
    co_return jadro::Odpoved::odmietnutie("Adresa servera musí byť https://");
  }
  const std::string zaklad = adresa.empty() ? std::string(konfig::api_predvolena) : adresa;

  auto ziadost = siet::HttpPoziadavka::post_json(zaklad + "/api/pair/claim", json{{"code", kod}}.dump());
  const siet::HttpKlient klient = klient_api_zostav();
  const siet::HttpVysledok r = co_await klient.posli(app.prostredie(), std::move(ziadost));

  std::string chyba;
  std::string token, nazov;
  std::int64_t id = 0;
  if (!r) {
    chyba = zlyhanie_siete;
  } else {
    const std::string telo = r.odpoved->text();
    const std::optional<json> odpoved = jadro::json_citaj(telo);
    if (r.odpoved->uspech()) {
      if (!odpoved) {
        chyba = "Server vrátil nezrozumiteľnú odpoveď";
      } else {
        auto t = odpoved->is_object() ? odpoved->find("token") : odpoved->end();
        if (t == odpoved->end() || !t->is_string() || t->get<std::string>().empty()) {
          chyba = "Server nevrátil token";
        } else {
          token = t->get<std::string>();
          id = id_zariadenia(*odpoved);
          nazov = jadro::text_servera_skrat(text_zariadenia(*odpoved, "name"));
        }
      }
    } else {
      const json* m = nullptr;
      if (odpoved && odpoved->is_object()) {
        if (const auto it = odpoved->find("statusMessage"); it != odpoved->end()) m = &*it;
      }
      if (m != nullptr && m->is_string() && !m->get_ref<const std::string&>().empty()) {
        chyba = jadro::text_servera_skrat(m->get<std::string>());
      } else {
        chyba = "Párovanie zlyhalo (HTTP " + std::to_string(r.odpoved->stav) + ")";
      }
    }
  }
  if (!chyba.empty()) {
    jadro::dennik_zapis("párovanie zlyhalo: " + siet::riadiace_odstran(chyba));
    co_return jadro::Odpoved::odmietnutie(chyba);
  }

  jadro::dennik_zapis("spárované s " + siet::riadiace_odstran(zaklad) + " ako „" + siet::riadiace_odstran(nazov) + "“ (#" +
                      std::to_string(id) + ")");
  app.jadro().nastavenia_zmen([&](jadro::Nastavenia& n) {
    n.api_url = adresa;
    n.token = token;
    n.nazov = nazov;
    n.id = id;
    n.ukazka = false;
  });

  co_await hliadka_dopytuj(app);

  if (!app.jadro().nastavenia_ziskaj().url.empty()) co_return jadro::Odpoved::uspech("Spárované");
  co_return jadro::Odpoved::uspech(
      "Spárované. Zariadenie zatiaľ nemá čo zobrazovať — nastav mu obrazovku v administrácii.");
}

}  // namespace sprava
