/*
 * Assembles the device state that the command `stav` answers with. One copy of the settings, a
 * clone of the run record, the API address, the local IPv4 and the saved login backups fill a
 * StavZariadenia. That record is then turned into an ordered JSON object with a nested run object
 * and an array of backups.
 */
#include "aplikacia/stav.hpp"

#include "jadro/dennik.hpp"
#include "kiosk/zalohy.hpp"
#include "konfig.hpp"
#include "sprava/api.hpp"
#include "sprava/diagnostika.hpp"

namespace aplikacia {

using namespace jadro;

StavZariadenia stav_zariadenia_zostav(Aplikacia& app) {
  // Taken once, so every settings field below comes from the same copy.
  const Nastavenia n = app.jadro().nastavenia_ziskaj();
  StavZariadenia s;
  s.beh = app.jadro().beh_klonuj();
  s.sparovane = n.sparovane();
  s.nazov = n.nazov;
  s.id = n.id;
  s.url = n.url;
  s.api = sprava::api_adresa_zisti(n.api_url);
  s.kiosk = n.kiosk;
  s.znacka = n.znacka;
  s.verzia = konfig::verzia;
  if (const auto ip = sprava::ip_miestna_zisti()) s.ip = ip->to_string();
  for (const auto& z : kiosk::zalohy_nacitaj()) {
    // Each backup reports only its name, its creation time (empty when not representable) and its
    // cookie count.
    s.zalohy.push_back({z.nazov, cas_sformatuj(z.vytvorene), z.cookies.size()});
  }
  s.ma_vlastny_pin = !n.pin_hash.empty();
  // Demo mode is reported only while the device is unpaired, even when the stored flag stays set.
  s.ukazka = n.ukazka && !n.sparovane();
  return s;
}

nlohmann::ordered_json stav_zariadenia_json(const StavZariadenia& s) {
  using J = nlohmann::ordered_json;
  // Only these eight run fields are exposed.
  J beh = J::object();
  beh["online"] = s.beh.online;
  beh["posledny_poll"] = s.beh.posledny_poll;
  beh["posledna_chyba"] = s.beh.posledna_chyba;
  beh["posledny_prikaz"] = s.beh.posledny_prikaz;
  beh["posledny_vysledok"] = s.beh.posledny_vysledok;
  beh["posledna_telemetria"] = s.beh.posledna_telemetria;
  beh["odchylka_s"] = s.beh.odchylka_s;
  beh["odomknute_do"] = s.beh.odomknute_do;

  J zalohy = J::array();
  for (const auto& z : s.zalohy) {
    J o = J::object();
    o["nazov"] = z.nazov;
    o["vytvorene"] = z.vytvorene;
    o["pocet"] = z.pocet;
    zalohy.push_back(std::move(o));
  }

  J o = J::object();
  o["sparovane"] = s.sparovane;
  o["nazov"] = s.nazov;
  o["id"] = s.id;
  o["url"] = s.url;
  o["api"] = s.api;
  o["kiosk"] = s.kiosk;
  o["znacka"] = s.znacka;
  o["verzia"] = s.verzia;
  o["ip"] = s.ip;
  o["beh"] = std::move(beh);
  o["zalohy"] = std::move(zalohy);
  o["ma_vlastny_pin"] = s.ma_vlastny_pin;
  o["ukazka"] = s.ukazka;
  return o;
}

}  // namespace aplikacia
