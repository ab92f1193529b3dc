// The command dispatcher: picks a command of a table by its exact name, reads
// its arguments and answers at once on the main thread or from a task.
#include "jadro/prikazy.hpp"

#include <array>
#include <limits>
#include <memory>

#include "jadro/dennik.hpp"
#include "jadro/panika.hpp"
#include "jadro/prostredie.hpp"

namespace jadro {

namespace asio = boost::asio;

// ---- the argument reader ----

Argumenty::Argumenty(std::string prikaz, nlohmann::json hodnoty)
    : prikaz_(std::move(prikaz)), hodnoty_(std::move(hodnoty)) {}

const nlohmann::json* Argumenty::najdi(std::string_view kluc) const {
  if (!hodnoty_.is_object()) return nullptr;
  const auto it = hodnoty_.find(kluc);
  return it == hodnoty_.end() ? nullptr : &*it;
}

void Argumenty::zly_typ(std::string_view kluc, std::string_view typ) const {
  if (najdi(kluc) == nullptr) {
    throw ChybaArgumentu("príkaz " + prikaz_ + ": chýba argument " + std::string(kluc));
  }
  throw ChybaArgumentu("príkaz " + prikaz_ + ": argument " + std::string(kluc) + " má byť " + std::string(typ));
}

std::string Argumenty::text(std::string_view kluc) const {
  const auto* j = najdi(kluc);
  if (j == nullptr || !j->is_string()) zly_typ(kluc, "text");
  return j->get<std::string>();
}

std::optional<std::string> Argumenty::text_volitelny(std::string_view kluc) const {
  const auto* j = najdi(kluc);
  if (j == nullptr || j->is_null()) return std::nullopt;
  if (!j->is_string()) zly_typ(kluc, "text alebo null");
  return j->get<std::string>();
}

bool Argumenty::ano_nie(std::string_view kluc) const {
  const auto* j = najdi(kluc);
  if (j == nullptr || !j->is_boolean()) zly_typ(kluc, "true alebo false");
  return j->get<bool>();
}

namespace {
bool nezaporne_cele(const nlohmann::json& j) {
  return j.is_number_unsigned() || (j.is_number_integer() && j.get<std::int64_t>() >= 0);
}
}  // namespace

std::uint16_t Argumenty::cislo_u16(std::string_view kluc) const {
  const auto* j = najdi(kluc);
  if (j == nullptr || !nezaporne_cele(*j) || j->get<std::uint64_t>() > std::numeric_limits<std::uint16_t>::max()) {
    zly_typ(kluc, "celé číslo od 0 do 65535");
  }
  return static_cast<std::uint16_t>(j->get<std::uint64_t>());
}

std::uint64_t Argumenty::cislo_u64(std::string_view kluc) const {
  const auto* j = najdi(kluc);
  if (j == nullptr || !nezaporne_cele(*j)) zly_typ(kluc, "nezáporné celé číslo");
  return j->get<std::uint64_t>();
}

namespace {

Odpoved vnutorna_chyba(const std::string& nazov) { return Odpoved::odmietnutie("príkaz " + nazov + " zlyhal"); }

// The body of a task command: reads the arguments, runs the command and
// answers. A command that fails inside still answers, so the interface is
// never left waiting; the failure is a panic of the task all the same.
asio::awaitable<void> uloha_vykonaj(Aplikacia& app, const Prikaz* prikaz, std::shared_ptr<VolaniePrikazu> volanie) {
  Odpoved odpoved;
  try {
    odpoved = co_await prikaz->uloha(app, Argumenty(volanie->nazov, volanie->argumenty));
  } catch (const ChybaArgumentu& e) {
    odpoved = Odpoved::odmietnutie(e.what());
  } catch (...) {
    volanie->odpovedz(vnutorna_chyba(volanie->nazov));
    throw;
  }
  volanie->odpovedz(std::move(odpoved));
}

}  // namespace

const Prikaz* prikaz_najdi(std::span<const Prikaz> tabulka, std::string_view nazov) {
  for (const auto& p : tabulka) {
    if (p.nazov == nazov) return &p;
  }
  return nullptr;
}

bool okno_zname(std::string_view label) { return label == "main" || label == "nastavenia" || label == "plocha"; }

bool prikaz_obsluz(Aplikacia& app, std::span<const Prikaz> tabulka, VolaniePrikazu volanie) {
  const Prikaz* prikaz = prikaz_najdi(tabulka, volanie.nazov);
  if (prikaz == nullptr) return false;
  // Only the app's own windows reach the dispatcher; a label it does not
  // know means a caller it must not serve.
  if (!okno_zname(volanie.okno)) {
    volanie.odpovedz(Odpoved::odmietnutie("príkaz " + volanie.nazov + " z neznámeho okna"));
    return true;
  }
  if (prikaz->uloha != nullptr) {
    auto v = std::make_shared<VolaniePrikazu>(std::move(volanie));
    uloha_spusti(app.prostredie(), [&app, prikaz, v] { return uloha_vykonaj(app, prikaz, v); });
    return true;
  }
  Odpoved odpoved;
  try {
    odpoved = prikaz->hned(app, Argumenty(volanie.nazov, volanie.argumenty));
  } catch (const ChybaArgumentu& e) {
    odpoved = Odpoved::odmietnutie(e.what());
  } catch (...) {
    panika_zapis(panika_sprava(std::current_exception(), std::source_location::current()));
    odpoved = vnutorna_chyba(volanie.nazov);
  }
  volanie.odpovedz(std::move(odpoved));
  return true;
}

}  // namespace jadro
