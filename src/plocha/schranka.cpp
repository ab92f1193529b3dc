#include "plocha/schranka.hpp"

#include <mutex>

#include "jadro/prostredie.hpp"
#include "plocha/protokol.hpp"
#include "plocha/stav.hpp"

namespace plocha {

namespace {

std::mutex platforma_zamok;
std::shared_ptr<platforma::Schranka>& platforma_miesto() {
  static std::shared_ptr<platforma::Schranka> s;
  return s;
}

std::string chyba_ramec(const std::string& popis) { return sprava_zostav(chyba_zostav("schránka: " + popis)); }

// The failure of a job that threw, as its description.
template <class F>
auto chranene(F f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    if constexpr (std::is_same_v<decltype(f()), platforma::TextSchranky>)
      return platforma::TextSchranky{std::nullopt, std::string(platforma::schranka_neznama_chyba) + e.what()};
    else
      return std::string(platforma::schranka_neznama_chyba) + e.what();
  }
}

}  // namespace

void schranka_platforma_nastav(std::shared_ptr<platforma::Schranka> s) {
  std::lock_guard g(platforma_zamok);
  platforma_miesto() = std::move(s);
}

std::shared_ptr<platforma::Schranka> schranka_platforma() {
  std::lock_guard g(platforma_zamok);
  auto& s = platforma_miesto();
  if (!s) return std::make_shared<platforma::SchrankaBezOkien>();
  return s;
}

boost::asio::awaitable<std::vector<std::string>> schranka_nastav(jadro::Aplikacia& app, std::string text,
                                                                 std::function<bool()> zastavene) {
  const std::size_t n = znakov(text);
  auto s = schranka_platforma();
  auto plati = [zastavene] { return !zastavene || !zastavene(); };
  auto zapis = [s, text = std::move(text), plati]() -> std::optional<std::string> {
    return chranene([&] { return s->zapis(text, plati); });
  };
  const auto chyba = co_await jadro::blokujuco(app.prostredie(), std::move(zapis));
  // The write's own result tells what became of it. Called off by its check
  // right before the clipboard would change: nothing changed, nothing is
  // told. A failure is told while the session runs. Otherwise the clipboard
  // was replaced, and that is told even when the session stopped right
  // after: the person's clipboard holds the technician's text.
  if (chyba == platforma::schranka_odvolane) co_return std::vector<std::string>{};
  if (chyba) {
    if (!plati()) co_return std::vector<std::string>{};
    co_return std::vector<std::string>{chyba_ramec(*chyba)};
  }
  const std::string udalost = "Technik vložil text do schránky (" + std::to_string(n) + " znakov)";
  oznamenie_ukaz(app, udalost);
  co_return std::vector<std::string>{udalost_zostav(udalost)};
}

boost::asio::awaitable<std::vector<std::string>> schranka_precitaj(jadro::Aplikacia& app) {
  auto s = schranka_platforma();
  auto citanie = [s]() { return chranene([&] { return s->citaj(); }); };
  const auto v = co_await jadro::blokujuco(app.prostredie(), std::move(citanie));
  if (!v.text) co_return std::vector<std::string>{chyba_ramec(v.chyba)};
  const std::string udalost = "Technik si prečítal schránku (" + std::to_string(znakov(*v.text)) + " znakov)";
  oznamenie_ukaz(app, udalost);
  co_return std::vector<std::string>{
      sprava_zostav({{"s", znaky_prvych(*v.text, schranka_najviac_znakov)}, {"t", "schranka"}}), udalost_zostav(udalost)};
}

}  // namespace plocha
