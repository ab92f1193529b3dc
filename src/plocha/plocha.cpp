#include "plocha/plocha.hpp"

#include "jadro/prostredie.hpp"
#include "jadro/text.hpp"
#include "plocha/displeje.hpp"
#include "plocha/pripajanie.hpp"

namespace plocha {

Plocha& plocha(jadro::Aplikacia& app) { return app.sluzba<Plocha>(); }

void Zastavenie::zastav() { zastavene_.store(true); }
bool Zastavenie::zastavene() const { return zastavene_.load(); }

boost::asio::awaitable<void> Zastavenie::cakaj() const {
  while (!zastavene()) co_await jadro::cakaj(std::chrono::milliseconds(25));
}

std::optional<std::string> relacia_over(std::string_view r) {
  std::string id(jadro::orez(r));
  if (id.size() != 32) return std::nullopt;
  for (char& c : id) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return id;
}

std::string plocha_spusti(jadro::Aplikacia& app, const std::string& api, const std::string& poverenie,
                          const std::string& relacia, const std::optional<std::string>& podpora_id) {
  const auto id = relacia_over(relacia);
  if (!id) return "plocha: neplatná relácia";
  if (poverenie.empty()) return "plocha: zariadenie nie je spárované";
  auto& p = plocha(app);
  // There are no settings panes to open here: missing control only narrows
  // the session to the picture, missing capture refuses it.
  const bool snimanie =
      p.napojenia.snimanie_mozne ? p.napojenia.snimanie_mozne() : obrazovky_platforma()->snimanie_mozne();
  if (!snimanie)
    return "plocha: chýba oprávnenie Nahrávanie obrazovky — Nastavenia systému → Súkromie a bezpečnosť → "
           "Nahrávanie obrazovky → povoliť Tellavora";

  auto zastavenie = std::make_shared<Zastavenie>();
  auto skoncena = std::make_shared<std::atomic<bool>>(false);
  std::optional<RelaciaPlochy> stara;
  std::shared_ptr<std::atomic<bool>> predchodca;
  {
    std::lock_guard g(p.zamok);
    if (p.slot && p.slot->relacia == *id) return "plocha: už beží";
    stara.swap(p.slot);
    p.slot = RelaciaPlochy{*id, zastavenie, skoncena};
    predchodca = std::exchange(p.posledna, skoncena);
  }
  // A replaced session ends first, with its whole end sequence; the new one
  // starts only after it.
  if (stara) stara->zastavenie->zastav();

  ParametreRelacie par{*id, api, poverenie, podpora_id};
  jadro::uloha_spusti(app.prostredie(), [&app, par, zastavenie, skoncena, predchodca]() {
    return plocha_pripajaj(app, par, zastavenie, skoncena, predchodca);
  });
  const bool ovladanie =
      p.napojenia.ovladanie_mozne ? p.napojenia.ovladanie_mozne() : obrazovky_platforma()->ovladanie_mozne();
  return ovladanie ? "plocha: pripájam" : "plocha: pripájam — len obraz, chýba oprávnenie Prístupnosť";
}

bool plocha_relacia_ukonci(jadro::Aplikacia& app) {
  auto& p = plocha(app);
  std::optional<RelaciaPlochy> r;
  {
    std::lock_guard g(p.zamok);
    r.swap(p.slot);
  }
  if (!r) return false;
  r->zastavenie->zastav();
  return true;
}

bool plocha_bezi(jadro::Aplikacia& app) {
  auto& p = plocha(app);
  std::lock_guard g(p.zamok);
  return p.slot.has_value();
}

std::int64_t relacia_koniec_cas(jadro::Aplikacia& app) { return plocha(app).koniec.load(); }

std::optional<jadro::RelaciaInfo> relacia_info_skopiruj(jadro::Aplikacia& app) {
  auto& p = plocha(app);
  std::lock_guard g(p.info_zamok);
  return p.info;
}

void relacia_info_zmen(jadro::Aplikacia& app, const std::function<void(jadro::RelaciaInfo&)>& f) {
  auto& p = plocha(app);
  std::lock_guard g(p.info_zamok);
  if (!p.info) p.info.emplace();
  f(*p.info);
}

jadro::SluzbaRelacie relacia_sluzba() {
  return {.spusti = plocha_spusti,
          .ukonci = plocha_relacia_ukonci,
          .bezi = plocha_bezi,
          .koniec_cas = relacia_koniec_cas,
          .info = relacia_info_skopiruj};
}

}  // namespace plocha
