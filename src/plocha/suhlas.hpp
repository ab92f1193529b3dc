// Consent and presence as pure decisions: the session settings the server
// sends, what the device does on them, and the cleaning of technician names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "jadro/nastavenia.hpp"

namespace plocha {

// The permanent grant the server claims covers the session.
struct TrvalyNarok {
  std::uint64_t id = 0;
  std::string instancia;
  std::string rozsah;
  std::optional<std::uint64_t> user_id;
  std::optional<std::uint64_t> workspace_id;

  bool operator==(const TrvalyNarok&) const = default;
};

// One "nastavenie" message as read; values of the wrong JSON type count as
// missing and take the defaults below.
struct NastavenieRelacie {
  std::string rezim;
  std::optional<std::uint64_t> v;
  bool obraz = true;
  bool ovladanie = true;
  bool subory = true;
  std::string potvrdenie;
  bool potvrdene = false;
  std::string technik;
  std::string zaklad;
  std::uint64_t necinnost_s = 0;
  bool pritomnost = false;
  std::optional<TrvalyNarok> trvaly;
  bool ponuka_technik = false;
  std::optional<std::string> ponuka_firma;

  // Whether the message comes from a server that decides consent: a version
  // above 1 or a named mode. An older server's scope and ground are ignored.
  bool plati() const { return (v && *v > 1) || !rezim.empty(); }
  // Whether the attendant need not be asked.
  bool bez_suhlasu() const { return potvrdenie != "ano" || potvrdene; }

  bool operator==(const NastavenieRelacie&) const = default;
};

NastavenieRelacie nastavenie_rozober(const nlohmann::json& sprava);

// The decision on one "nastavenie".
namespace rozhodnutie {
struct Prijat {
  bool operator==(const Prijat&) const = default;
};
struct Opytat {
  std::string druh;  // "suhlas" or "pritomnost"
  bool operator==(const Opytat&) const = default;
};
struct BezObsluhy {
  std::uint64_t necinny_s = 0;
  bool operator==(const BezObsluhy&) const = default;
};
struct Trvaly {
  std::uint64_t id = 0;
  bool operator==(const Trvaly&) const = default;
};
struct Nic {
  bool operator==(const Nic&) const = default;
};
}  // namespace rozhodnutie
using Rozhodnutie = std::variant<rozhodnutie::Prijat, rozhodnutie::Opytat, rozhodnutie::BezObsluhy,
                                 rozhodnutie::Trvaly, rozhodnutie::Nic>;

// What the connection knows when the settings arrive.
struct StavSpojenia {
  bool pripojeny = false;                   // the technician is admitted now
  bool caka_server = false;                 // an admission was proposed to the server
  std::optional<std::string> ziadost_druh;  // the kind of the request shown, if any
};

// necinnost: the idle seconds, nothing when not measured; zhoda: whether the
// claimed grant matched one stored here.
Rozhodnutie suhlas_rozhodni(const NastavenieRelacie& n, const StavSpojenia& s,
                            std::optional<std::uint64_t> necinnost, bool zhoda);

// Whether the claimed grant is one of the stored grants.
enum class Zhoda { ziadny_narok, zhoda, nezhoda };
Zhoda trvaly_pristup_porovnaj(const std::optional<TrvalyNarok>& narok,
                              const std::vector<jadro::TrvalyPristup>& ulozene);

// A technician's name as the device shows it: control characters dropped, at
// most 60 characters, trimmed; "technik" when nothing is left.
std::string text_vycisti(std::string_view text);

}  // namespace plocha
