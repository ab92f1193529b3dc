// The HTTP and WebSocket clients against loopback servers: the TLS policy
// (versions, trust, host names, SNI), user agents and headers, plain http and
// ws only to this machine, a refused upgrade's status, an unreadable body.
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include "pomocka_sprava.hpp"
#include "sprava/api.hpp"
#include "siet/http.hpp"
#include "siet/ws.hpp"
#include "testovacia_ca.hpp"

namespace {

using namespace std::chrono_literals;
using test::citaj;
namespace fs = std::filesystem;
namespace asio = boost::asio;

class KlientiTest : public test::SpravaTest {
 protected:
  void SetUp() override {
    SpravaTest::SetUp();
    zostav();
  }

  static siet::HttpKlient klient(siet::TlsKonfigPtr tls, const devserver::TestovaciaCa& ca) {
    // The client trusts the test CA's certificate on top of the TLS policy passed in, and it sends
    // the API user agent. sprava::klient_api_zostav, used in later tests, has no test CA, and the
    // case of an untrusted but correctly issued certificate depends on that.
    return siet::HttpKlient({.tls = siet::TlsKonfig::s_ca_pre_testy(tls, ca.ca().cert_pem),
                               .limit = 20s,
                               .user_agent = sprava::user_agent_api()});
  }
  siet::HttpVysledok get(const siet::HttpKlient& k, const std::string& adresa) {
    // k and adresa are captured by reference, so both must stay alive for as long as the work that
    // spusti runs.
    return spusti<siet::HttpVysledok>([&]() { return k.posli(app->prostredie(), siet::HttpPoziadavka::get(adresa)); });
  }
  siet::WsSpojenie::Pripojenie ws(const std::string& adresa, siet::TlsKonfigPtr tls,
                                    siet::Hlavicky h = {{"authorization", "Bearer x"}}) {
    return spusti<siet::WsSpojenie::Pripojenie>(
        [&]() { return siet::WsSpojenie::pripoj(adresa, h, tls, 20s); });
  }

  // Each test gets a fresh CA. Every certificate issued through it in a test chains to this one
  // root.
  devserver::TestovaciaCa ca{"Dorventis testovacia CA"};
};

// The same certificate is served twice. The first server is capped at TLS 1.2 and the second is
// left open, so the version is the only thing that differs.
TEST_F(KlientiTest, PrisnaKonfiguraciaOdmietneServerLenSTls12) {
  const auto cert = ca.vydaj({"localhost"}, {"127.0.0.1"});
  devserver::Server s(devserver::TlsNastavenie{cert.cert_pem, cert.kluc_pem, TLS1_2_VERSION});
  const auto prisna = get(klient(siet::tls_konfig_zostav(), ca), s.adresa() + "/api/pair/me");
  EXPECT_FALSE(prisna) << prisna.odpoved->stav;
  EXPECT_FALSE(prisna.chyba.empty());
  const auto siroka = get(klient(siet::tls_konfig_siroky_zostav(), ca), s.adresa() + "/api/pair/me");
  ASSERT_TRUE(siroka) << siroka.chyba;
  // The request carries no token, so a 401 shows that the wide policy finished the handshake and
  // the server answered.
  EXPECT_EQ(siroka.odpoved->stav, 401);

  // With TLS 1.3 the strict one gets through.
  devserver::Server s13(devserver::TlsNastavenie{cert.cert_pem, cert.kluc_pem, 0});
  const auto v = get(klient(siet::tls_konfig_zostav(), ca), s13.adresa() + "/api/pair/me");
  ASSERT_TRUE(v) << v.chyba;
}

// s1 has a valid name but an unknown issuer. s2 has a trusted issuer but names only iny.example,
// so it covers neither localhost nor 127.0.0.1.
TEST_F(KlientiTest, CudziaCaAZlyHostitelSaOdmietnu) {
  devserver::TestovaciaCa ina("Iná CA");
  const auto cudzi = ina.vydaj({"localhost"}, {"127.0.0.1"});
  const auto zle_meno = ca.vydaj({"iny.example"}, {});
  devserver::Server s1(devserver::TlsNastavenie{cudzi.cert_pem, cudzi.kluc_pem, 0});
  devserver::Server s2(devserver::TlsNastavenie{zle_meno.cert_pem, zle_meno.kluc_pem, 0});
  for (auto* s : {&s1, &s2}) {
    EXPECT_FALSE(get(klient(siet::tls_konfig_zostav(), ca), s->adresa() + "/x")) << s->adresa();
    EXPECT_FALSE(get(klient(siet::tls_konfig_siroky_zostav(), ca), s->adresa() + "/x")) << s->adresa();
    const auto w = ws(siet::socket_adresa_zostav(s->adresa(), "/api/pair/signal"),
                      siet::TlsKonfig::s_ca_pre_testy(siet::tls_konfig_zostav(), ca.ca().cert_pem));
    EXPECT_FALSE(w.spojenie) << s->adresa();
    // The WebSocket attempt fails in the TLS handshake, before any HTTP answer arrives, so no
    // refusal status is recorded.
    EXPECT_EQ(w.odmietnute, 0);
  }
  // Without the test CA even the right certificate is not trusted: only
  // the built-in roots count.
  const auto dobry = ca.vydaj({"localhost"}, {"127.0.0.1"});
  devserver::Server s3(devserver::TlsNastavenie{dobry.cert_pem, dobry.kluc_pem, 0});
  EXPECT_FALSE(get(sprava::klient_api_zostav(), s3.adresa() + "/x"));
  EXPECT_TRUE(get(klient(siet::tls_konfig_zostav(), ca), s3.adresa() + "/x"));
}

TEST_F(KlientiTest, HttpsNesieUserAgentTokenASni) {
  const auto cert = ca.vydaj({"localhost"}, {"127.0.0.1"});
  devserver::Server s(devserver::TlsNastavenie{cert.cert_pem, cert.kluc_pem, 0});
  const auto k = klient(siet::tls_konfig_zostav(), ca);
  auto p = siet::HttpPoziadavka::post_json("https://localhost:" + std::to_string(s.port()) + "/api/pair/me",
                                             R"({"a":1})");
  p.s_tokenom(s.token());
  const auto v = spusti<siet::HttpVysledok>([&]() { return k.posli(app->prostredie(), p); });
  ASSERT_TRUE(v) << v.chyba;
  const auto z = s.ziadosti("/api/pair/me");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].hlavicky.at("user-agent"), "Tellavora-mac/" + std::string(konfig::verzia));
  EXPECT_EQ(z[0].hlavicky.at("authorization"), "Bearer " + s.token());
  EXPECT_EQ(z[0].hlavicky.at("content-type"), "application/json");
  EXPECT_EQ(z[0].telo, R"({"a":1})");
  EXPECT_EQ(z[0].sni, "localhost");
  // Every header of the answer is kept.
  EXPECT_TRUE(v.odpoved->hlavicka("DATE"));
  EXPECT_EQ(v.odpoved->hlavicka("server"), "dorventis-dev-server");
}

// Unlike the HTTP client, the WebSocket handshake is expected to carry only the headers given to
// it, with no user agent.
TEST_F(KlientiTest, WssNesieTokenBezUserAgenta) {
  const auto cert = ca.vydaj({"localhost"}, {"127.0.0.1"});
  devserver::Server s(devserver::TlsNastavenie{cert.cert_pem, cert.kluc_pem, 0});
  const auto tls = siet::TlsKonfig::s_ca_pre_testy(siet::tls_konfig_zostav(), ca.ca().cert_pem);
  const auto w = ws("wss://localhost:" + std::to_string(s.port()) + "/api/pair/signal", tls,
                    {{"authorization", "Bearer " + s.token()}});
  ASSERT_TRUE(w.spojenie) << w.chyba;
  const auto z = s.ziadosti("/api/pair/signal");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_FALSE(z[0].ma_hlavicku("user-agent"));
  EXPECT_EQ(z[0].hlavicky.at("authorization"), "Bearer " + s.token());
  EXPECT_EQ(z[0].sni, "localhost");
  // pockaj polls the condition until it holds or 10 s pass, because the server may register the
  // open socket after the client returns.
  EXPECT_TRUE(devserver::Server::pockaj([&] { return s.signal_otvorene() == 1; }, 10s));
}

TEST_F(KlientiTest, OdmietnutyUpgradeDaStav) {
  devserver::Server s;
  s.signal_rezim(devserver::SignalRezim::odmietni, 403);
  const auto adresa = siet::socket_adresa_zostav(s.adresa(), "/api/pair/signal");
  const auto w = ws(adresa, siet::tls_konfig_zostav(), {{"authorization", "Bearer " + s.token()}});
  EXPECT_FALSE(w.spojenie);
  EXPECT_EQ(w.odmietnute, 403);
  s.signal_rezim(devserver::SignalRezim::odmietni, 500);
  // Switching the refusal status shows that odmietnute carries the server's actual status, not a
  // fixed value.
  EXPECT_EQ(ws(adresa, siet::tls_konfig_zostav(), {{"authorization", "Bearer " + s.token()}}).odmietnute, 500);
  // A header value that cannot be sent.
  const auto zla = ws(adresa, siet::tls_konfig_zostav(), {{"authorization", "Bearer a\r\nb: c"}});
  EXPECT_TRUE(zla.neplatna_hlavicka);
}

TEST_F(KlientiTest, PripojenieJeOhranicene) {
  devserver::Server s;
  // The stalled server never completes the upgrade. Only the 500 ms limit ends the attempt, which
  // reports vyprsalo instead of an error.
  s.signal_rezim(devserver::SignalRezim::zasekni);
  const auto w = spusti<siet::WsSpojenie::Pripojenie>([&]() {
    return siet::WsSpojenie::pripoj(siet::socket_adresa_zostav(s.adresa(), "/api/pair/signal"),
                                      {{"authorization", "Bearer " + s.token()}}, siet::tls_konfig_zostav(), 500ms);
  });
  EXPECT_FALSE(w.spojenie);
  EXPECT_TRUE(w.vyprsalo);
}

TEST_F(KlientiTest, NesifrovaneLenNaTentoPocitac) {
  // Plain http to an address off this machine is refused with a fixed message. The check happens
  // before any connection, so nothing needs to listen there.
  const auto h = get(sprava::klient_api_zostav(), "http://192.0.2.1/api/pair/me");
  EXPECT_FALSE(h);
  EXPECT_EQ(h.chyba, "nešifrované http je dovolené len na tento počítač");
  const auto w = ws("ws://192.0.2.1/api/pair/signal", siet::tls_konfig_zostav());
  EXPECT_FALSE(w.spojenie);
  EXPECT_EQ(w.chyba, "nešifrované ws je dovolené len na tento počítač");
  // The space in the scheme makes the address unparsable, which is reported as zla_adresa rather
  // than as a network error.
  EXPECT_TRUE(ws("http s://x", siet::tls_konfig_zostav()).zla_adresa);
  EXPECT_FALSE(get(sprava::klient_api_zostav(), "ftp://127.0.0.1/x"));
  // Injected header lines are refused before anything is sent.
  devserver::Server s;
  auto p = siet::HttpPoziadavka::get(s.adresa() + "/api/pair/me");
  // A token containing CR LF is rejected. The zero request count at the server shows that it was
  // refused before anything reached the wire.
  p.s_tokenom("a\r\nx-iny: 1");
  const auto k = sprava::klient_api_zostav();
  EXPECT_FALSE(spusti<siet::HttpVysledok>([&]() { return k.posli(app->prostredie(), p); }));
  EXPECT_EQ(s.pocet("/api/pair/me"), 0u);
}

TEST_F(KlientiTest, NedocitaneTeloJeOdpovedBezTela) {
  devserver::Server s;
  devserver::Odpoved o;
  // Content-Length promises 100 bytes but only a few follow. The result is still a success with
  // status 200, but it is marked unread and has an empty text.
  o.surova = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"id\":";
  s.odpoved_nastav("/api/pair/me", o);
  const auto v = get(sprava::klient_api_zostav(), s.adresa() + "/api/pair/me");
  ASSERT_TRUE(v) << v.chyba;
  EXPECT_EQ(v.odpoved->stav, 200);
  EXPECT_FALSE(v.odpoved->telo_precitane);
  EXPECT_EQ(v.odpoved->text(), "");
}

TEST_F(KlientiTest, PrilisVelkeTeloJeZlyhanie) {
  devserver::Server s;
  const std::size_t max = siet::max_telo_api;
  devserver::Odpoved s_dlzkou;
  // The quotes add two bytes, so the body is (max - 1) + 2 = max + 1 bytes, which is one over the
  // limit when the length is declared.
  s_dlzkou.telo = "\"" + std::string(max - 1, 'x') + "\"";
  // Without a length the body runs until the connection closes.
  devserver::Odpoved bez_dlzky;
  bez_dlzky.surova = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" +
                     std::string(max + 1, 'x');
  for (const auto* o : {&s_dlzkou, &bez_dlzky}) {
    s.odpoved_nastav("/api/pair/me", *o);
    const auto v = get(sprava::klient_api_zostav(), s.adresa() + "/api/pair/me");
    EXPECT_FALSE(v) << v.odpoved->stav;
    EXPECT_EQ(v.chyba, "odpoveď servera je väčšia ako " + std::to_string(max) + " B");
  }
  // A body of exactly the limit is read whole.
  devserver::Odpoved presne;
  // Exactly max bytes passes, so the limit is inclusive.
  presne.telo = std::string(max, 'y');
  s.odpoved_nastav("/api/pair/me", presne);
  const auto v = get(sprava::klient_api_zostav(), s.adresa() + "/api/pair/me");
  ASSERT_TRUE(v) << v.chyba;
  EXPECT_EQ(v.odpoved->telo.size(), max);
}

TEST_F(KlientiTest, StiahnutieMaVlastnyLimit) {
  devserver::Server s;
  const struct {
    std::size_t limit, dlzka;
    bool uspech;
  } pripady[] = {{10, 10, true}, {10, 11, false}, {siet::max_telo_api * 4, siet::max_telo_api * 2, true}};
  for (const auto& p : pripady) {
    devserver::Odpoved o;
    o.typ = "application/octet-stream";
    o.telo = std::string(p.dlzka, 'z');
    s.odpoved_nastav("/balik", o);
    siet::HttpKlient::Nastavenie n;
    n.tls = siet::tls_konfig_zostav();
    n.limit = 20s;
    n.max_telo = p.limit;
    const siet::HttpKlient k(n);
    const auto v = get(k, s.adresa() + "/balik");
    EXPECT_EQ(static_cast<bool>(v), p.uspech) << p.limit << " " << p.dlzka << " " << v.chyba;
    if (v) {
      EXPECT_EQ(v.odpoved->telo.size(), p.dlzka);
    }
  }
}

// The server is destroyed at the end of the block, so its port no longer listens and the
// connection attempt fails. The failure is expected to come back as non-empty text.
TEST_F(KlientiTest, ChybaSpojeniaJeText) {
  unsigned short port = 0;
  {
    devserver::Server s;
    port = s.port();
  }
  const auto v = get(sprava::klient_api_zostav(), "http://127.0.0.1:" + std::to_string(port) + "/api/pair/me");
  EXPECT_FALSE(v);
  EXPECT_FALSE(v.chyba.empty());
}

}  // namespace
