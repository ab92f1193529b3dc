/*
 * Keeps the support signal WebSocket up by filling a siet::SoketPravidla and handing it to
 * siet::soket_udrzuj, which calls back into this file. ciel decides on each pass whether to
 * connect and builds the address, the bearer header and the TLS settings. pripojene sets the
 * support state's signal flag and wakes the poll, and a text message recognised as a poll nudge
 * wakes it too. po picks the wait after each ended attempt, and nahodne feeds randomness to the
 * back-off.
 */
#include "podpora/signal.hpp"

#include <memory>
#include <mutex>
#include <random>

#include <boost/asio.hpp>

#include "jadro/dennik.hpp"
#include "jadro/hodiny.hpp"
#include "jadro/text.hpp"
#include "podpora/podpora.hpp"
#include "sprava/api.hpp"
#include "sprava/signal.hpp"
#include "siet/soket.hpp"

// GCC 12 reports a mismatched operator delete for the frames of the larger
// coroutines below; the frame's allocation and release are Asio's own pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace podpora {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

// Fixed waits after a pass: not yet ready to connect, a rejected address or header, and a refusal
// by the server; timeouts and other failures use the back-off instead.
constexpr auto cakanie_nepripravene = 2s;
constexpr auto cakanie_zla_adresa = 30s;
constexpr auto cakanie_odmietnute = 60s;

// A value in [0, 1): the injected hook when one is set, else one generator seeded once per
// process, locked because the static is shared by every caller.
double nahodne(jadro::Aplikacia& app) {
  if (const auto& f = podpora(app).napojenia.nahoda) return f();
  static std::mt19937_64 gen(std::random_device{}());
  static std::mutex zamok;
  std::lock_guard g(zamok);
  return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

// Only the signal flag of the shared support state changes; podpora_stav_zmen applies it.
void signal_nastav(jadro::Aplikacia& app, bool pripojene) {
  podpora_stav_zmen(app, [pripojene](PodporaStav& st) { st.signal = pripojene; });
}

// A pass connects only while the socket is needed and the registration is
// usable; otherwise it re-checks after 2 s or a notification.
asio::awaitable<std::optional<siet::SoketCiel>> ciel(jadro::Aplikacia& app) {
  const auto n = app.jadro().nastavenia_ziskaj();
  if (!signal_potreba_over(app) || !registracia_pouzitelna(n.podpora_id, n.podpora_tajomstvo)) {
    co_await podpora(app).podnet.cakaj_najviac(cakanie_nepripravene);
    co_return std::nullopt;
  }
  siet::SoketCiel c;
  // The registration identifier goes into the address and its secret into a bearer header, so a
  // pass always uses the settings read at its start.
  c.adresa = signal_adresa_zostav(sprava::api_adresa_zisti(n.api_url), n.podpora_id);
  c.hlavicky.emplace_back("authorization", "Bearer " + n.podpora_tajomstvo);
  c.tls = siet::tls_konfig_zostav();
  co_return c;
}

void pripojene(jadro::Aplikacia& app) {
  signal_nastav(app, true);
  // The poll asks at once after every (re)connection.
  podpora(app).podnet.upozorni();
}

// Waits before the next pass. Only a lost connection clears the signal flag, and only its wait
// goes through the notifier, so a nudge can cut it short; a refusal also journals the HTTP status.
asio::awaitable<void> po(jadro::Aplikacia& app, const siet::SoketVysledok& v, siet::Odklad& odklad) {
  using D = siet::SoketVysledok::Druh;
  switch (v.druh) {
    case D::zla_adresa:
    case D::zla_hlavicka:
      co_await jadro::cakaj(cakanie_zla_adresa);
      break;
    case D::odmietnute:
      jadro::dennik_zapis("podpora signál: server odmietol (" + std::to_string(v.stav) + ")");
      co_await jadro::cakaj(cakanie_odmietnute);
      break;
    case D::vyprsalo:
    case D::zlyhanie:
      co_await jadro::cakaj(odklad.dalsi());
      break;
    case D::spojenie: {
      signal_nastav(app, false);
      co_await podpora(app).podnet.cakaj_najviac(odklad.dalsi());
      break;
    }
  }
}

}  // namespace

std::string signal_adresa_zostav(std::string_view api, std::string_view podpora_id,
                                 const std::optional<std::string>& relacia) {
  if (relacia) {
    return siet::socket_adresa_zostav(api, "/api/pair/podpora/plocha?id=" + std::string(podpora_id) + "&r=" + *relacia);
  }
  return siet::socket_adresa_zostav(api, "/api/pair/podpora/signal?id=" + std::string(podpora_id));
}

// Every callback captures app by reference, so app must outlive this task.
asio::awaitable<void> podpora_signal_pocuvaj(jadro::Aplikacia& app) {
  siet::SoketPravidla p;
  p.ciel = [&app] { return ciel(app); };
  p.pripojene = [&app] { pripojene(app); };
  p.spojenie.sprava = [&app](std::string_view data, bool text) {
    // Binary frames and unrecognised texts are ignored.
    if (text && sprava::signal_poll_rozpoznaj(data)) podpora(app).podnet.upozorni();
  };
  // No longer needed: support off, no session, no grant.
  p.spojenie.potrebne = [&app] { return signal_potreba_over(app); };
  p.po = [&app](const siet::SoketVysledok& v, siet::Odklad& odklad) { return po(app, v, odklad); };
  p.nahoda = [&app] { return nahodne(app); };
  co_await siet::soket_udrzuj(std::move(p));
}

}  // namespace podpora
