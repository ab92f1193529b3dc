#include "plocha/linka.hpp"

#include <boost/asio/dispatch.hpp>

#include "jadro/vykonaj_na.hpp"

namespace plocha {

namespace {

namespace asio = boost::asio;

// The connection's own operations run on its strand; each holds the
// connection until it ends.
asio::awaitable<boost::system::error_code> citaj_na_strande(std::shared_ptr<siet::WsSpojenie> ws,
                                                           std::shared_ptr<Ramec> r) {
  bool text = false;
  const auto ec = co_await ws->citaj(r->data, text);
  r->druh = text ? Ramec::Druh::text : Ramec::Druh::binarny;
  co_return ec;
}

asio::awaitable<void> zatvor_na_strande(std::shared_ptr<siet::WsSpojenie> ws) { (void)co_await ws->zatvor(false); }

class WsSoket : public SoketRelacie {
 public:
  // The message limit is set on the strand, before any read of the socket
  // can start there.
  explicit WsSoket(std::shared_ptr<siet::WsSpojenie> ws) : ws_(std::move(ws)) {
    asio::dispatch(ws_->executor(), [ws = ws_] { ws->sprava_najviac(sprava_najviac); });
  }

  asio::awaitable<std::optional<std::string>> posli_text(std::string text) override {
    const auto ec = co_await ws_->posli(std::move(text), true, limit_odoslania);
    co_return chyba(ec);
  }
  asio::awaitable<std::optional<std::string>> posli_binarne(std::string data) override {
    const auto ec = co_await ws_->posli(std::move(data), false, limit_odoslania);
    co_return chyba(ec);
  }

  asio::awaitable<Ramec> citaj() override {
    auto r = std::make_shared<Ramec>();
    const auto ec = co_await jadro::vykonaj_na(ws_->executor(), citaj_na_strande(ws_, r));
    if (!ec) co_return std::move(*r);
    if (siet::ws_zatvorene(ec)) co_return Ramec{Ramec::Druh::zatvorenie, {}};
    if (siet::ws_koniec_prudu(ec)) co_return Ramec{Ramec::Druh::koniec, {}};
    co_return Ramec{Ramec::Druh::chyba, ec.message()};
  }

  // The close frame goes without a status code or reason; its wait for the
  // answer is bounded by the connection's own limit.
  asio::awaitable<void> zatvor() override {
    co_await jadro::vykonaj_na(ws_->executor(), zatvor_na_strande(ws_));
  }

  void zrus() override {
    asio::dispatch(ws_->executor(), [ws = ws_] { ws->zrus(); });
  }

 private:
  static std::optional<std::string> chyba(const boost::system::error_code& ec) {
    if (!ec) return std::nullopt;
    return ec.message();
  }

  std::shared_ptr<siet::WsSpojenie> ws_;
};

asio::awaitable<Pokus> pokus(siet::TlsKonfigPtr tls, std::string adresa, std::string bearer) {
  siet::Hlavicky hlavicky;
  hlavicky.emplace_back("authorization", "Bearer " + bearer);
  auto p = co_await siet::WsSpojenie::pripoj(std::move(adresa), std::move(hlavicky), std::move(tls), limit_pripojenia);
  Pokus v;
  v.chyba = p.chyba;
  v.status = p.odmietnute;
  if (p.spojenie) {
    v.vysledok = Pokus::Vysledok::ok;
    v.soket = ws_soket(std::move(p.spojenie));
  } else if (p.zla_adresa) {
    v.vysledok = Pokus::Vysledok::zla_adresa;
  } else if (p.neplatna_hlavicka) {
    v.vysledok = Pokus::Vysledok::zly_token;
  } else if (p.odmietnute >= 400 && p.odmietnute <= 499) {
    v.vysledok = Pokus::Vysledok::odmietnute;
  } else {
    v.vysledok = Pokus::Vysledok::vypadok;
  }
  co_return v;
}

}  // namespace

std::shared_ptr<SoketRelacie> ws_soket(std::shared_ptr<siet::WsSpojenie> ws) {
  return std::make_shared<WsSoket>(std::move(ws));
}

Pripajac ws_pripajac(siet::TlsKonfigPtr tls) {
  return [tls](jadro::Aplikacia&, std::string adresa, std::string bearer) {
    return pokus(tls ? tls : siet::tls_konfig_zostav(), std::move(adresa), std::move(bearer));
  };
}

}  // namespace plocha
