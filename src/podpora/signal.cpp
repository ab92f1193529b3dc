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
#include "siet/ws.hpp"

// GCC 12 reports a mismatched operator delete for the frames of the larger
// coroutines below; the frame's allocation and release are Asio's own pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace podpora {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using siet::WsSpojenie;

namespace {

constexpr auto limit_pripojenia = 15s;
constexpr auto interval_pingu = 30s;
constexpr auto ticho_max = 75s;
constexpr auto dlhe_spojenie = 60s;

std::uint32_t o_jeden_viac(std::uint32_t n) { return n == UINT32_MAX ? n : n + 1; }

double nahodne(jadro::Aplikacia& app) {
  if (const auto& f = podpora(app).napojenia.nahoda) return f();
  static std::mt19937_64 gen(std::random_device{}());
  static std::mutex zamok;
  std::lock_guard g(zamok);
  return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

// What the reader and the ticker of one connection share (on its strand).
struct Spojenie {
  explicit Spojenie(asio::any_io_executor ex) : casovac(ex) {}
  std::chrono::steady_clock::time_point posledny;  // the last frame of any kind
  bool skoncene = false;
  asio::steady_timer casovac;
};

// Every 30 s (the first tick at once): give up a silent server, close when
// the socket is no longer needed, ping otherwise.
asio::awaitable<void> tikac(jadro::Aplikacia& app, std::shared_ptr<siet::WsSpojenie> ws, std::shared_ptr<Spojenie> s) {
  auto dalsi = std::chrono::steady_clock::now();
  bool prvy = true;
  for (;;) {
    if (!prvy) {
      s->casovac.expires_at(dalsi);
      boost::system::error_code ec;
      co_await s->casovac.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (s->skoncene) co_return;
      if (jadro::hodiny().teraz() - s->posledny > ticho_max) {
        ws->zrus();
        co_return;
      }
      if (!signal_potreba_over(app)) {
        (void)co_await ws->zatvor();
        ws->zrus();
        co_return;
      }
      if (co_await ws->ping()) {
        ws->zrus();
        co_return;
      }
    }
    prvy = false;
    dalsi += jadro::hodiny().skutocne(interval_pingu);
  }
}

// Serves one connection until it ends.
asio::awaitable<void> spojenie_obsluz(jadro::Aplikacia& app, std::shared_ptr<siet::WsSpojenie> ws) {
  auto s = std::make_shared<Spojenie>(ws->executor());
  s->posledny = jadro::hodiny().teraz();
  ws->pri_riadiacom([s](siet::WsSpojenie::Riadiaci) { s->posledny = jadro::hodiny().teraz(); });
  asio::co_spawn(ws->executor(), tikac(app, ws, s), asio::detached);
  for (;;) {
    std::string data;
    bool text = false;
    const auto ec = co_await ws->citaj(data, text);
    if (ec) break;
    s->posledny = jadro::hodiny().teraz();
    if (text && sprava::signal_poll_rozpoznaj(data)) podpora(app).podnet.upozorni();
  }
  s->skoncene = true;
  s->casovac.cancel();
}

void signal_nastav(jadro::Aplikacia& app, bool pripojene) {
  podpora_stav_zmen(app, [pripojene](PodporaStav& st) { st.signal = pripojene; });
}

}  // namespace

std::string signal_adresa_zostav(std::string_view api, std::string_view podpora_id,
                                 const std::optional<std::string>& relacia) {
  if (relacia) {
    return siet::socket_adresa_zostav(api, "/api/pair/podpora/plocha?id=" + std::string(podpora_id) + "&r=" + *relacia);
  }
  return siet::socket_adresa_zostav(api, "/api/pair/podpora/signal?id=" + std::string(podpora_id));
}

asio::awaitable<void> podpora_signal_pocuvaj(jadro::Aplikacia& app) {
  auto& p = podpora(app);
  std::uint32_t zlyhania = 0;
  for (;;) {
    const auto n = app.jadro().nastavenia_ziskaj();
    if (!signal_potreba_over(app) || !registracia_pouzitelna(n.podpora_id, n.podpora_tajomstvo)) {
      co_await p.podnet.cakaj_najviac(2s);
      continue;
    }
    const std::string adresa = signal_adresa_zostav(sprava::api_adresa_zisti(n.api_url), n.podpora_id);
    siet::Hlavicky hlavicky;
    hlavicky.emplace_back("authorization", "Bearer " + n.podpora_tajomstvo);
    auto pokus = co_await siet::WsSpojenie::pripoj(adresa, std::move(hlavicky), siet::tls_konfig_zostav(),
                                             limit_pripojenia);
    if (!pokus.spojenie) {
      if (pokus.zla_adresa) {
        co_await jadro::cakaj(30s);
      } else if (pokus.odmietnute >= 400 && pokus.odmietnute <= 499) {
        jadro::dennik_zapis("podpora signál: server odmietol (" + std::to_string(pokus.odmietnute) + ")");
        co_await jadro::cakaj(60s);
      } else {
        const auto odklad = sprava::signal_odklad(zlyhania, nahodne(app));
        co_await jadro::cakaj(odklad);
        zlyhania = o_jeden_viac(zlyhania);
      }
      continue;
    }

    auto ws = pokus.spojenie;
    const auto otvorenie = jadro::hodiny().teraz();
    signal_nastav(app, true);
    p.podnet.upozorni();
    // The connection is served on its own strand.
    co_await asio::co_spawn(ws->executor(), spojenie_obsluz(app, ws), asio::use_awaitable);
    signal_nastav(app, false);
    if (jadro::hodiny().teraz() - otvorenie > dlhe_spojenie) zlyhania = 0;
    const auto odklad = sprava::signal_odklad(zlyhania, nahodne(app));
    zlyhania = o_jeden_viac(zlyhania);
    co_await p.podnet.cakaj_najviac(odklad);
    ws->zrus();
  }
}

}  // namespace podpora
