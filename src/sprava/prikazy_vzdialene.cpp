#include "sprava/prikazy_vzdialene.hpp"

#include <nlohmann/json.hpp>

#include "jadro/relacia.hpp"
#include "sprava/api.hpp"

namespace sprava {

// Of the commands, only the remote-desktop pair is carried out so far; the
// others answer that they are not supported until they are built.
boost::asio::awaitable<std::string> prikaz_vykonaj(jadro::Aplikacia& app, std::string prikaz,
                                                  jadro::Nastavenia n) {
  const auto dvojbodka = prikaz.find(':');
  const std::string meno = prikaz.substr(0, dvojbodka);
  const std::string argument = dvojbodka == std::string::npos ? std::string() : prikaz.substr(dvojbodka + 1);
  if (meno == "vzdialena_plocha") {
    co_return jadro::plocha_spusti(app, api_adresa_zisti(n.api_url), n.token, argument, std::nullopt);
  }
  if (meno == "vzdialena_plocha_koniec") {
    co_return jadro::plocha_relacia_ukonci(app) ? "plocha: ukončená" : "plocha: nebežala";
  }
  co_return meno + ": na macOS nepodporované";
}

boost::asio::awaitable<void> prikaz_hotovo_posli(jadro::Aplikacia& app, std::string api, std::string token,
                                                std::string prikaz, std::string vysledok) {
  // nlohmann::json keeps its keys in ascending byte order.
  nlohmann::json sprava = {{"prikaz", prikaz}, {"vysledok", vysledok}};
  auto p = siet::HttpPoziadavka::post_json(api + "/api/pair/prikaz-hotovo",
                                     sprava.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  p.s_tokenom(token);
  const siet::HttpKlient klient = klient_api_zostav();
  co_await klient.posli(app.prostredie(), std::move(p));
}

std::string prikaz_zamaskuj(std::string_view prikaz) {
  if (prikaz.starts_with("nastav_pin:")) return "nastav_pin:…";
  return std::string(prikaz);
}

}  // namespace sprava
