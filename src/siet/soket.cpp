#include "siet/soket.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>

#include "jadro/hodiny.hpp"
#include "jadro/panika.hpp"
#include "jadro/prostredie.hpp"
#include "jadro/vykonaj_na.hpp"

namespace siet {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

std::chrono::milliseconds odklad_vypocitaj(std::uint32_t zlyhania, double r) {
  const std::uint32_t k = std::min<std::uint32_t>(zlyhania, 10);
  const double zaklad = std::min(3000.0 * std::pow(2.0, static_cast<double>(k)), 300000.0);
  return std::chrono::milliseconds(static_cast<std::int64_t>((r + 0.5) * zaklad));
}

std::chrono::milliseconds Odklad::dalsi() {
  const auto v = odklad_vypocitaj(zlyhania_, nahoda_ ? nahoda_() : 0.5);
  if (zlyhania_ != UINT32_MAX) ++zlyhania_;
  return v;
}

namespace {

// What the reader and the ticker of one connection share; touched only on
// the connection's strand.
struct Stav {
  std::chrono::steady_clock::time_point zaciatok;
  std::chrono::steady_clock::time_point posledny;  // the last frame of any kind
  bool rozhodnute = false;                        // the connection's end is decided
};

// The reader runs as a task of its own, so that a connection closed by us
// can go on reading the peer's answer after its end has been reported. Its
// outcome (or its exception) comes back through this channel.
using Kanal = asio::experimental::channel<void(boost::system::error_code, std::exception_ptr, KoniecSpojenia)>;

asio::awaitable<KoniecSpojenia> citaj(std::shared_ptr<WsSpojenie> ws, std::shared_ptr<Stav> s,
                                      std::shared_ptr<const PravidlaSpojenia> p) {
  for (;;) {
    std::string data;
    bool text = false;
    const auto ec = co_await ws->citaj(data, text);
    if (ec) {
      KoniecSpojenia k;
      if (ws_zatvorene(ec)) {
        k.druh = KoniecSpojenia::Druh::zatvorene;
        k.kod = ws->kod_zatvorenia();
      } else if (ws_koniec_prudu(ec)) {
        k.druh = KoniecSpojenia::Druh::koniec;
      } else {
        k.druh = KoniecSpojenia::Druh::chyba;
        k.chyba = ec.message();
      }
      co_return k;
    }
    s->posledny = jadro::hodiny().teraz();
    if (!s->rozhodnute && p->sprava) p->sprava(data, text);
  }
}

asio::awaitable<KoniecSpojenia> citac_skoncil(std::shared_ptr<Kanal> kanal) {
  auto [ec, chyba, koniec] = co_await kanal->async_receive(asio::as_tuple(asio::use_awaitable));
  if (chyba) std::rethrow_exception(chyba);
  if (ec) throw boost::system::system_error(ec);
  co_return std::move(koniec);
}

// Sends the close frame and waits for the answer (bounded by the
// connection's own limit), then drops the socket.
asio::awaitable<void> zatvor(std::shared_ptr<WsSpojenie> ws) {
  (void)co_await ws->zatvor();
  ws->zrus();
}

asio::awaitable<KoniecSpojenia> tikaj(std::shared_ptr<WsSpojenie> ws, std::shared_ptr<Stav> s,
                                      std::shared_ptr<const PravidlaSpojenia> p) {
  asio::steady_timer casovac(co_await asio::this_coro::executor);
  auto dalsi = std::chrono::steady_clock::now();
  KoniecSpojenia k;
  for (;;) {
    dalsi += jadro::hodiny().skutocne(p->interval);
    casovac.expires_at(dalsi);
    co_await casovac.async_wait(asio::use_awaitable);
    if (jadro::hodiny().teraz() - s->posledny > p->ticho_max) {
      k.druh = KoniecSpojenia::Druh::ticho;
      co_return k;
    }
    if (p->potrebne && !p->potrebne()) {
      s->rozhodnute = true;
      jadro::uloha_spusti(ws->executor(), [ws] { return zatvor(ws); });
      k.druh = KoniecSpojenia::Druh::nepotrebne;
      co_return k;
    }
    if (co_await ws->ping()) {
      k.druh = KoniecSpojenia::Druh::ping;
      co_return k;
    }
  }
}

// An outcome or the exception that ended a side of the race. The race
// waits for the first side that succeeds; a side that threw must end it too.
struct Strana {
  KoniecSpojenia koniec;
  std::exception_ptr chyba;
};

asio::awaitable<Strana> zachyt(asio::awaitable<KoniecSpojenia> a) {
  Strana v;
  try {
    v.koniec = co_await std::move(a);
  } catch (...) {
    v.chyba = std::current_exception();
  }
  co_return v;
}

// However the serving of a connection ends (an exception included), its end
// is decided and the socket dropped, unless its closing task owns it.
struct Ukoncenie {
  std::shared_ptr<WsSpojenie> ws;
  std::shared_ptr<Stav> s;
  bool zatvara_sa = false;
  ~Ukoncenie() {
    s->rozhodnute = true;
    if (!zatvara_sa) ws->zrus();
  }
};

asio::awaitable<KoniecSpojenia> obsluz(std::shared_ptr<WsSpojenie> ws, std::shared_ptr<const PravidlaSpojenia> p) {
  auto ex = co_await asio::this_coro::executor;
  auto s = std::make_shared<Stav>();
  Ukoncenie ukoncenie{ws, s};
  s->zaciatok = s->posledny = jadro::hodiny().teraz();
  ws->pri_riadiacom([s](WsSpojenie::Riadiaci) { s->posledny = jadro::hodiny().teraz(); });

  auto kanal = std::make_shared<Kanal>(ex, 1);
  const auto miesto = std::source_location::current();
  auto hotovo = [kanal, s, miesto](std::exception_ptr chyba, KoniecSpojenia k) {
    // Nobody waits any more once the end is decided: a late exception is
    // a panic of its own.
    if (chyba && s->rozhodnute) {
      jadro::panika_zapis(jadro::panika_sprava(chyba, miesto));
      return;
    }
    kanal->try_send(boost::system::error_code{}, chyba, std::move(k));
  };
  asio::co_spawn(ex, citaj(ws, s, p), std::move(hotovo));

  auto citanie = zachyt(citac_skoncil(kanal));
  auto tikanie = zachyt(tikaj(ws, s, p));
  const auto vysledok = co_await (std::move(citanie) || std::move(tikanie));
  const Strana& strana = vysledok.index() == 0 ? std::get<0>(vysledok) : std::get<1>(vysledok);
  if (strana.chyba) std::rethrow_exception(strana.chyba);
  KoniecSpojenia k = strana.koniec;
  k.trvanie = jadro::hodiny().teraz() - s->zaciatok;
  ukoncenie.zatvara_sa = k.druh == KoniecSpojenia::Druh::nepotrebne;
  co_return k;
}

}  // namespace

asio::awaitable<KoniecSpojenia> spojenie_udrzuj(std::shared_ptr<WsSpojenie> ws,
                                                std::shared_ptr<const PravidlaSpojenia> pravidla) {
  // The connection is served on its own strand.
  auto ex = ws->executor();
  auto obsluha = obsluz(std::move(ws), std::move(pravidla));
  co_return co_await jadro::vykonaj_na(ex, std::move(obsluha));
}

asio::awaitable<void> soket_udrzuj(SoketPravidla pravidla) {
  Odklad odklad(pravidla.nahoda);
  const auto spojenie = std::make_shared<const PravidlaSpojenia>(pravidla.spojenie);
  for (;;) {
    const std::optional<SoketCiel> ciel = co_await pravidla.ciel();
    if (!ciel) continue;
    auto p = co_await WsSpojenie::pripoj(ciel->adresa, ciel->hlavicky, ciel->tls, pravidla.limit_pripojenia);
    SoketVysledok v;
    if (!p.spojenie) {
      v.chyba = p.chyba;
      v.stav = p.odmietnute;
      if (p.zla_adresa) {
        v.druh = SoketVysledok::Druh::zla_adresa;
      } else if (p.neplatna_hlavicka) {
        v.druh = SoketVysledok::Druh::zla_hlavicka;
      } else if (p.odmietnute >= 400 && p.odmietnute <= 499) {
        v.druh = SoketVysledok::Druh::odmietnute;
      } else if (p.vyprsalo) {
        v.druh = SoketVysledok::Druh::vyprsalo;
      } else {
        v.druh = SoketVysledok::Druh::zlyhanie;
      }
    } else {
      if (pravidla.pripojene) pravidla.pripojene();
      v.druh = SoketVysledok::Druh::spojenie;
      v.koniec = co_await spojenie_udrzuj(p.spojenie, spojenie);
      if (v.koniec.trvanie > pravidla.dlhe_spojenie) odklad.vynuluj();
    }
    co_await pravidla.po(v, odklad);
  }
}

}  // namespace siet
