/*
 * Serves the permanent support access commands: the status as ordered JSON, the grant and the
 * revoke. A grant passes the scope and live-session checks, asks the owner through the
 * administrator dialog on the blocking pool, and posts the scope and the confirmation's text to
 * the server with the registration secret. It then stores the returned grant under an
 * UdelenieStraz, switches on the login item and starts the support tasks. A revoke removes the
 * grant from the settings first, switches the login item off once none remain, and only then tells
 * the server.
 */
#include "podpora/trvale.hpp"

#include <cstdlib>
#include <exception>

#include "jadro/dennik.hpp"
#include "jadro/json.hpp"
#include "jadro/prostredie.hpp"
#include "jadro/relacia.hpp"
#include "jadro/text.hpp"
#include "jadro/udalosti.hpp"
#include "platforma/linux/autostart.hpp"
#include "platforma/linux/spravca_linux.hpp"
#include "platforma/system.hpp"
#include "podpora/klient.hpp"
#include "podpora/podpora.hpp"
#include "sprava/api.hpp"

// GCC 12 reports a mismatched operator delete for the frames of the larger
// coroutines below; the frame's allocation and release are Asio's own pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace podpora {

namespace {

using json = nlohmann::json;

// The longest server-given name that goes into the owner's prompt.
constexpr std::size_t meno_vo_vyzve_max = 60;

// The member's string, or empty when it is missing or is not a string.
std::string text_clena(const json& o, const char* meno) {
  const json* v = jadro::json_clen(o, meno);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Whom the grant is for, as the prompt and the journal name it. Both names
// come from the server: bounded and without control characters.
std::string popis_udelenia(const std::string& rozsah, const jadro::RelaciaInfo& info) {
  // Any scope other than technik is treated as the firm, whose offered name is dereferenced, so
  // callers must have checked ponuka_firma; a blank technician name falls back to the word
  // technik.
  if (rozsah == "technik") {
    std::string meno(jadro::orez(jadro::riadiace_vynechaj(info.technik, meno_vo_vyzve_max)));
    return "technikovi " + (meno.empty() ? std::string("technik") : meno);
  }
  return "celej firme " + std::string(jadro::orez(jadro::riadiace_vynechaj(*info.ponuka_firma, meno_vo_vyzve_max)));
}

// Either pristup is set, or chyba holds the sentence the command refuses with.
struct Precitane {
  std::optional<jadro::TrvalyPristup> pristup;
  std::string chyba;
};

// The server's answer to the grant request.
Precitane udelenie_precitaj(const siet::HttpVysledok& v, const std::string& overenie) {
  // No answer at all, as opposed to an HTTP error status below.
  if (!v) return {std::nullopt, "Nepodarilo sa spojiť so serverom"};
  const auto& o = *v.odpoved;
  const auto j = jadro::json_citaj(o.telo);
  // On an error status the body's statusMessage, else dovod, is shown shortened when it is a
  // string; otherwise only the status number is given.
  if (!o.uspech()) {
    const json* clen = nullptr;
    if (j && j->is_object()) {
      clen = jadro::json_clen(*j, "statusMessage");
      if (!clen) clen = jadro::json_clen(*j, "dovod");
    }
    if (clen && clen->is_string()) return {std::nullopt, jadro::text_servera_skrat(clen->get_ref<const std::string&>())};
    return {std::nullopt, "Server trvalý prístup neuložil (HTTP " + std::to_string(o.stav) + ")"};
  }
  if (!j) return {std::nullopt, "Nezrozumiteľná odpoveď servera"};
  const json* t = j->is_object() ? jadro::json_clen(*j, "trvaly") : nullptr;
  if (!t) return {std::nullopt, "Server nevrátil prístup"};
  // Only a non-negative integer id inside the trvaly object is required; other missing members
  // become empty strings or empty numbers.
  const auto id = t->is_object() ? jadro::json_nezaporne_cele(*t, "id") : std::nullopt;
  if (!id) return {std::nullopt, "Server nevrátil číslo prístupu"};
  jadro::TrvalyPristup p;
  p.id = *id;
  p.instancia = text_clena(*t, "instancia");
  p.rozsah = text_clena(*t, "rozsah");
  p.user_id = jadro::json_nezaporne_cele(*t, "user_id");
  p.workspace_id = jadro::json_nezaporne_cele(*t, "workspace_id");
  p.technik = text_clena(*t, "technik");
  p.firma = text_clena(*t, "firma");
  p.udelene = text_clena(*t, "udelene_at");
  // The confirmation text comes from the local dialog, not from the server's answer.
  p.overenie = overenie;
  return {std::move(p), {}};
}

}  // namespace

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
    // Null when the session offers no firm grant, so the key is always present.
    rel["ponuka_firma"] = r->ponuka_firma ? nlohmann::ordered_json(*r->ponuka_firma) : nullptr;
    o["relacia"] = std::move(rel);
  } else {
    o["relacia"] = nullptr;
  }
  o["os"] = platforma::os_nazov;
  return o;
}

platforma::PotvrdenieSpravcu spravca_potvrd(jadro::Aplikacia& app, const std::string& vyzva) {
  // The injected hook is preferred; the platform's dialog is made only when none is set.
  auto spravca = podpora(app).napojenia.spravca;
  if (!spravca) spravca = platforma::spravca_linux();
  // The dialog may wait for a person for minutes: a stop of the program
  // closes it.
  return spravca->potvrd(vyzva, app.prostredie().zastavenie());
}

std::string ucet_zisti() {
  const char* u = std::getenv("USER");
  if (!u || !jadro::utf8_platne(u)) return {};
  return jadro::riadiace_vynechaj(u, 80);
}

boost::asio::awaitable<jadro::Odpoved> podpora_trvaly_udel(jadro::Aplikacia& app, std::string rozsah) {
  using jadro::Odpoved;
  // Checks run in this order, and each refuses before anything is asked or stored: the scope, a
  // live session, the owner's approval of the technician with the base obsluha, and the server's
  // offer for that scope.
  if (rozsah != "technik" && rozsah != "firma") co_return Odpoved::odmietnutie("Zlý rozsah");
  const auto info = jadro::relacia_info_skopiruj(app);
  if (!info) co_return Odpoved::odmietnutie("Trvalý prístup sa dá povoliť len počas relácie s technikom");
  if (!info->potvrdene || info->zaklad != "obsluha") {
    co_return Odpoved::odmietnutie("Najprv technika povoľte tlačidlom Povoliť");
  }
  if (rozsah == "technik" && !info->ponuka_technik) {
    co_return Odpoved::odmietnutie("Server pri tejto relácii trvalý prístup neponúka");
  }
  if (rozsah == "firma" && !info->ponuka_firma) {
    co_return Odpoved::odmietnutie("Technik sa nepripojil za firmu — dá sa povoliť len jemu");
  }

  const std::string popis = popis_udelenia(rozsah, *info);
  jadro::dennik_zapis("podpora: majiteľ žiada trvalý prístup " + popis + " — overenie systémom");

  // The owner's confirmation, on the blocking pool while this task waits.
  const std::string vyzva =
      "Dorventis: povoliť trvalý prístup " + popis + " — pripojí sa kedykoľvek bez kódu a bez potvrdenia";
  platforma::PotvrdenieSpravcu potvrdenie;
  auto potvrd = [&app, vyzva] { return spravca_potvrd(app, vyzva); };
  try {
    // An exception from the dialog becomes a refusal carrying its message.
    potvrdenie = co_await jadro::blokujuco(app.prostredie(), std::move(potvrd));
  } catch (const std::exception& e) {
    co_return Odpoved::odmietnutie(e.what());
  }
  // The text is the refusal's reason on failure and, on success, the verification that is sent to
  // the server and journalled.
  if (!potvrdenie.ok) co_return Odpoved::odmietnutie(potvrdenie.text);
  const std::string overenie = potvrdenie.text;

  const auto n = app.jadro().nastavenia_ziskaj();
  nlohmann::ordered_json telo = nlohmann::ordered_json::object();
  telo["relacia"] = info->relacia;
  telo["rozsah"] = rozsah;
  telo["overenie"] = overenie;
  telo["ucet"] = ucet_zisti();
  auto poziadavka = siet::HttpPoziadavka::post_json(
      sprava::api_adresa_zisti(n.api_url) + "/api/pair/podpora/trvaly?id=" + n.podpora_id,
      telo.dump(-1, ' ', false, json::error_handler_t::replace));
  // The request is authorised by the registration secret.
  poziadavka.s_tokenom(n.podpora_tajomstvo);

  Precitane precitane;
  {
    // From before the request until the grant is stored, a poll answer read
    // meanwhile (it may not list the grant yet) leaves the lists alone.
    UdelenieStraz straz(app);
    const auto klient = klient_podpory_zostav();
    const siet::HttpVysledok v = co_await klient.posli(app.prostredie(), std::move(poziadavka));
    precitane = udelenie_precitaj(v, overenie);
    // A failed or unreadable answer refuses with nothing stored, and leaving here also ends the
    // guard.
    if (!precitane.pristup) co_return Odpoved::odmietnutie(precitane.chyba);
    app.jadro().trvaly_pristup_pridaj(*precitane.pristup);
  }
  // The reference points into precitane, which lives until the coroutine ends.
  const jadro::TrvalyPristup& pristup = *precitane.pristup;

  // A login item that cannot be set is only journalled; the grant stays stored and the command
  // still succeeds.
  if (const auto chyba = platforma::autostart_nastav(true)) {
    jadro::dennik_zapis("podpora: automatický štart sa nezapol: " + *chyba);
  }
  jadro::dennik_zapis("podpora: trvalý prístup #" + std::to_string(pristup.id) + " povolený " + popis +
                      " (overenie " + overenie + ")");
  // The change is announced first, then the support tasks are started.
  jadro::podpora_oznam(app);
  podpora_ulohy_spusti(app);
  co_return Odpoved::uspech(jadro::trvaly_pristup_json(pristup));
}

boost::asio::awaitable<jadro::Odpoved> podpora_trvaly_zrus(jadro::Aplikacia& app, std::uint64_t id) {
  // Every grant with this number is removed; an unknown number changes nothing here but is still
  // revoked on the server and answered with success.
  const auto n = app.jadro().nastavenia_zmen([&](jadro::Nastavenia& m) {
    std::erase_if(m.podpora_trvale, [&](const jadro::TrvalyPristup& t) { return t.id == id; });
  });
  // The login item goes only with the last grant, and an error from this is ignored.
  if (n.podpora_trvale.empty()) (void)platforma::autostart_nastav(false);
  jadro::dennik_zapis("podpora: majiteľ zrušil trvalý prístup #" + std::to_string(id));
  jadro::podpora_oznam(app);
  // The grant is already removed locally, so a server that is unreachable or refuses does not fail
  // the command.
  const bool prijate = co_await trvaly_pristup_odvolaj(app.prostredie(), sprava::api_adresa_zisti(n.api_url),
                                                       n.podpora_id, n.podpora_tajomstvo, id,
                                                       "majiteľ zrušil v Dorventise");
  if (!prijate) {
    jadro::dennik_zapis("podpora: server teraz nedostupný — zrušenie sa dokončí pri najbližšom spojení");
  }
  // Wakes the poll after the revoke attempt, whatever its outcome.
  podpora(app).podnet.upozorni();
  co_return jadro::Odpoved::uspech(nullptr);
}

}  // namespace podpora
