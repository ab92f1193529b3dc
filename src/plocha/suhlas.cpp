/*
 * Parses a server "nastavenie" message and decides what the device does about it.
 * nastavenie_rozober reads the message leniently. trvaly_pristup_porovnaj checks the claimed
 * permanent grant against the stored grants; per the header, the `zhoda` argument of
 * suhlas_rozhodni is whether that check matched. suhlas_rozhodni then turns the settings and the
 * connection state into one decision variant. text_vycisti cleans the technician name for display.
 */
#include "plocha/suhlas.hpp"

#include "jadro/json.hpp"
#include "jadro/text.hpp"

namespace plocha {

namespace {

using nlohmann::json;

std::string text(const json& o, const char* kluc) {
  const json* v = jadro::json_clen(o, kluc);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool pravda(const json& o, const char* kluc) {
  const json* v = jadro::json_clen(o, kluc);
  return v && v->is_boolean() && v->get<bool>();
}

}  // namespace

NastavenieRelacie nastavenie_rozober(const json& m) {
  NastavenieRelacie n;
  n.rezim = text(m, "rezim");
  n.v = jadro::json_nezaporne_cele(m, "v");
  // When "rozsah" is missing, ovladanie and subory keep their default of true. When it is present,
  // a missing or non-boolean key in it turns that right off.
  if (const json* r = jadro::json_clen(m, "rozsah"); r && r->is_object()) {
    const json* obraz = jadro::json_clen(*r, "obraz");
    // Image stays on unless "obraz" is explicitly false, so a missing or malformed key keeps it
    // on.
    n.obraz = !(obraz && obraz->is_boolean() && !obraz->get<bool>());
    n.ovladanie = pravda(*r, "ovladanie");
    n.subory = pravda(*r, "subory");
  }
  n.potvrdenie = text(m, "potvrdenie");
  n.potvrdene = pravda(m, "potvrdene");
  n.technik = text(m, "technik");
  n.zaklad = text(m, "zaklad");
  n.necinnost_s = jadro::json_nezaporne_cele(m, "necinnost_s").value_or(0);
  n.pritomnost = pravda(m, "pritomnost");
  if (const json* t = jadro::json_clen(m, "trvaly"); t && t->is_object()) {
    TrvalyNarok narok;
    narok.id = jadro::json_nezaporne_cele(*t, "id").value_or(0);
    narok.instancia = text(*t, "instancia");
    narok.rozsah = text(*t, "rozsah");
    narok.user_id = jadro::json_nezaporne_cele(*t, "user_id");
    narok.workspace_id = jadro::json_nezaporne_cele(*t, "workspace_id");
    n.trvaly = std::move(narok);
  }
  if (const json* p = jadro::json_clen(m, "trvaly_ponuka"); p && p->is_object()) {
    n.ponuka_technik = pravda(*p, "technik");
    if (const json* f = jadro::json_clen(*p, "firma"); f && f->is_string()) n.ponuka_firma = f->get<std::string>();
  }
  return n;
}

Rozhodnutie suhlas_rozhodni(const NastavenieRelacie& n, const StavSpojenia& s,
                            std::optional<std::uint64_t> necinnost, bool zhoda) {
  using namespace rozhodnutie;
  // A request already on screen turns every would-be "suhlas" or "pritomnost" question into Nic,
  // so it is never asked twice.
  const bool ziadost = s.ziadost_druh.has_value();
  const Rozhodnutie opytat_ak_volno =
      ziadost ? Rozhodnutie(Nic{}) : Rozhodnutie(Opytat{"suhlas"});
  // For an older server, for example v 1 with no mode, potvrdenie "ano", not confirmed, not
  // admitted and no request shown, the result is Opytat{"suhlas"}.
  if (!n.plati()) {
    if (n.bez_suhlasu() || s.pripojeny) return Prijat{};
    return opytat_ak_volno;
  }
  if (n.bez_suhlasu()) return Prijat{};
  if (n.pritomnost) return ziadost ? Rozhodnutie(Nic{}) : Rozhodnutie(Opytat{"pritomnost"});
  if (n.rezim == "trvaly") {
    if (ziadost) return Nic{};
    if (s.caka_server) return Opytat{"suhlas"};
    if (n.trvaly && n.trvaly->id != 0 && zhoda) return Trvaly{n.trvaly->id};
    return Opytat{"suhlas"};
  }
  if (n.rezim == "bez_obsluhy") {
    if (s.caka_server) return opytat_ak_volno;
    if (ziadost) return Nic{};
    // A necinnost_s of zero disables unattended access. With 300 and 320 idle seconds measured,
    // the result is BezObsluhy{320}.
    if (n.necinnost_s != 0 && necinnost && *necinnost >= n.necinnost_s) return BezObsluhy{*necinnost};
    return Opytat{"suhlas"};
  }
  return opytat_ak_volno;
}

Zhoda trvaly_pristup_porovnaj(const std::optional<TrvalyNarok>& narok,
                              const std::vector<jadro::TrvalyPristup>& ulozene) {
  if (!narok) return Zhoda::ziadny_narok;
  // A claim with id 0 never matches, even if a stored grant has id 0.
  if (narok->id == 0) return Zhoda::nezhoda;
  for (const auto& g : ulozene) {
    // Id, instance and scope must all match exactly. A scope other than "firma" or "technik" can
    // never produce a match.
    if (g.id != narok->id || g.instancia != narok->instancia || g.rozsah != narok->rozsah) continue;
    if (g.rozsah == "firma" && g.workspace_id && narok->workspace_id && *g.workspace_id == *narok->workspace_id)
      return Zhoda::zhoda;
    if (g.rozsah == "technik" && g.user_id && narok->user_id && *g.user_id == *narok->user_id)
      return Zhoda::zhoda;
  }
  return Zhoda::nezhoda;
}

std::string text_vycisti(std::string_view vstup) {
  std::string vysledok(jadro::orez(jadro::riadiace_vynechaj(vstup, 60)));
  return vysledok.empty() ? std::string("technik") : vysledok;
}

}  // namespace plocha
