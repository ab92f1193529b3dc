#include "sprava/snimka.hpp"

#include "jadro/prostredie.hpp"
#include "platforma/obrazovka.hpp"
#include "siet/http.hpp"
#include "sprava/api.hpp"
#include "sprava/zariadenie.hpp"

namespace sprava {

namespace asio = boost::asio;

asio::awaitable<SnimkaVysledok> snimka_zachyt(jadro::Aplikacia& app) {
  auto obrazovka = zariadenie(app).obrazovka;
  auto praca = [obrazovka]() -> SnimkaVysledok {
    platforma::Zachytenie z = obrazovka->zachyt();
    if (!z.obraz) return {std::nullopt, z.chyba};
    // The raw grab is never sent: the first size always runs.
    for (const int hrana : snimka_hrany) {
      std::string jpeg = platforma::jpeg_zmensi(*z.obraz, hrana, snimka_kvalita);
      if (jpeg.empty()) return {std::nullopt, "snímka sa nedá zakódovať ako JPEG"};
      if (jpeg.size() <= snimka_max_bajtov) return {std::move(jpeg), {}};
    }
    return {std::nullopt, "snímka je aj po zmenšení priveľká"};
  };
  co_return co_await jadro::blokujuco(app.prostredie(), std::move(praca));
}

asio::awaitable<std::optional<std::string>> snimka_nahraj(jadro::Aplikacia& app, std::string api, std::string token,
                                                          std::string jpeg) {
  auto p = siet::HttpPoziadavka::post_bajty(api + "/api/pair/snimka", std::move(jpeg), "image/jpeg");
  p.s_tokenom(token);
  const siet::HttpKlient klient = klient_api_zostav();
  const siet::HttpVysledok r = co_await klient.posli(app.prostredie(), std::move(p));
  if (!r) co_return r.chyba;
  if (!r.odpoved->uspech()) co_return "HTTP " + std::to_string(r.odpoved->stav);
  co_return std::nullopt;
}

}  // namespace sprava
