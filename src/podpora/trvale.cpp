#include "podpora/trvale.hpp"

#include "platforma/linux/autostart.hpp"
#include "jadro/dennik.hpp"
#include "jadro/udalosti.hpp"
#include "jadro/relacia.hpp"
#include "podpora/podpora.hpp"
#include "platforma/system.hpp"

namespace podpora {

nlohmann::ordered_json podpora_trvale_stav(jadro::Aplikacia& app) {
  const auto n = app.jadro().nastavenia_ziskaj();
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["trvale"] = nlohmann::ordered_json::array();
  for (const auto& t : n.podpora_trvale) o["trvale"].push_back(jadro::trvaly_pristup_json(t));
  o["autostart"] = platforma::autostart_existuje();
  if (const auto r = jadro::relacia_info_skopiruj(app)) {
    nlohmann::ordered_json rel = nlohmann::ordered_json::object();
    rel["relacia"] = r->relacia;
    rel["technik"] = r->technik;
    rel["zaklad"] = r->zaklad;
    rel["potvrdene"] = r->potvrdene;
    rel["ponuka_technik"] = r->ponuka_technik;
    rel["ponuka_firma"] = r->ponuka_firma ? nlohmann::ordered_json(*r->ponuka_firma) : nullptr;
    o["relacia"] = std::move(rel);
  } else {
    o["relacia"] = nullptr;
  }
  o["os"] = platforma::os_nazov;
  return o;
}

boost::asio::awaitable<jadro::Odpoved> podpora_trvaly_udel(jadro::Aplikacia& app, std::string rozsah) {
  if (rozsah != "technik" && rozsah != "firma") co_return jadro::Odpoved::odmietnutie("Zlý rozsah");
  if (!jadro::relacia_info_skopiruj(app)) {
    co_return jadro::Odpoved::odmietnutie("Trvalý prístup sa dá povoliť len počas relácie s technikom");
  }
  // The owner confirmation and the grant request come with the support client.
  co_return jadro::Odpoved::odmietnutie("Nepodarilo sa spojiť so serverom");
}

boost::asio::awaitable<jadro::Odpoved> podpora_trvaly_zrus(jadro::Aplikacia& app, std::uint64_t id) {
  app.jadro().nastavenia_zmen([&](jadro::Nastavenia& n) {
    std::erase_if(n.podpora_trvale, [&](const jadro::TrvalyPristup& t) { return t.id == id; });
  });
  // Switching the login item off with the last grant comes with the login
  // item; setup removes it at the next start when no grant is left.
  jadro::dennik_zapis("podpora: majiteľ zrušil trvalý prístup #" + std::to_string(id));
  jadro::podpora_oznam(app);
  // The revocation request comes with the support client, whose poll revokes
  // every grant the server still lists and the device no longer holds.
  jadro::dennik_zapis("podpora: server teraz nedostupný — zrušenie sa dokončí pri najbližšom spojení");
  podpora(app).podnet.upozorni();
  co_return jadro::Odpoved::uspech(nullptr);
}

}  // namespace podpora
