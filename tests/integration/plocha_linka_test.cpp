// The session's link on the WebSocket client against the loopback server's
// session sockets: how each kind of failed attempt is told, frames both ways
// (also through a technician socket that relays them), the close frame
// without a code, and the server's close.
#include <gtest/gtest.h>

#include "plocha.hpp"
#include "plocha/linka.hpp"
#include "pomocka_sprava.hpp"
#include "siet/adresy.hpp"

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using plocha::Pokus;
using plocha::Ramec;

class PlochaLinkaTest : public test::SpravaTest {
 protected:
  void SetUp() override {
    SpravaTest::SetUp();
    zostav();
  }
  Pokus pokus(const std::string& adresa, const std::string& bearer) {
    return spusti<Pokus>([&]() { return plocha::ws_pripajac()(*app, adresa, bearer); });
  }
  std::string adresa(const std::string& cesta) { return siet::socket_adresa_zostav(server.adresa(), cesta); }
  Ramec citaj(plocha::SoketRelacie& s) {
    return spusti<Ramec>([&]() { return s.citaj(); });
  }
  std::optional<std::string> posli(plocha::SoketRelacie& s, std::string data, bool text) {
    return spusti<std::optional<std::string>>(
        [&]() { return text ? s.posli_text(std::move(data)) : s.posli_binarne(std::move(data)); });
  }

  const std::string r = "0123456789abcdef0123456789abcdef";
  devserver::Server server;
};

TEST_F(PlochaLinkaTest, NeuspesnePokusySaRozlisia) {
  unsigned short zavrety_port = 0;
  {
    devserver::Server iny;
    zavrety_port = iny.port();
  }
  struct Pripad {
    std::string adresa, bearer;
    Pokus::Vysledok vysledok;
    int status;
  };
  const Pripad pripady[] = {
      {adresa("/api/pair/plocha?r=" + r), server.token(), Pokus::Vysledok::ok, 0},
      {adresa("/api/pair/plocha?r=" + r), "iny", Pokus::Vysledok::odmietnute, 401},
      {adresa("/api/pair/podpora/plocha?id=1&r=" + r), server.token(), Pokus::Vysledok::odmietnute, 401},
      {adresa("/api/pair/plocha?r=" + r), "a\r\nx-iny: 1", Pokus::Vysledok::zly_token, 0},
      {"ws s://x/api/pair/plocha", "t", Pokus::Vysledok::zla_adresa, 0},
      {"ws://127.0.0.1:" + std::to_string(zavrety_port) + "/api/pair/plocha?r=" + r, "t", Pokus::Vysledok::vypadok, 0},
      // Another scheme is only an outage: the attempt simply fails.
      {"ftp://127.0.0.1/api/pair/plocha?r=" + r, "t", Pokus::Vysledok::vypadok, 0},
  };
  for (const auto& p : pripady) {
    const auto v = pokus(p.adresa, p.bearer);
    EXPECT_EQ(v.vysledok, p.vysledok) << p.adresa << " " << v.chyba;
    EXPECT_EQ(v.status, p.status) << p.adresa;
    EXPECT_EQ(v.soket != nullptr, p.vysledok == Pokus::Vysledok::ok) << p.adresa;
    EXPECT_EQ(v.chyba.empty(), p.vysledok == Pokus::Vysledok::ok) << p.adresa;
  }
  // The accepted attempt carried exactly the Bearer value and no user agent.
  const auto z = server.ziadosti("/api/pair/plocha");
  ASSERT_FALSE(z.empty());
  EXPECT_EQ(z[0].hlavicky.at("authorization"), "Bearer " + server.token());
  EXPECT_FALSE(z[0].ma_hlavicku("user-agent"));
}

TEST_F(PlochaLinkaTest, RamceIduObomaSmermiAjCezTechnika) {
  auto v = pokus(adresa("/api/pair/plocha?r=" + r), server.token());
  ASSERT_EQ(v.vysledok, Pokus::Vysledok::ok) << v.chyba;
  auto& soket = *v.soket;
  // A technician joins the session through the relay.
  auto t = spusti<siet::WsSpojenie::Pripojenie>(
      [&]() { return siet::WsSpojenie::pripoj(adresa("/technik/plocha?r=" + r), {}, siet::tls_konfig_zostav(), 20s); });
  ASSERT_TRUE(t.spojenie) << t.chyba;
  auto technik = plocha::ws_soket(t.spojenie);
  ASSERT_TRUE(devserver::Server::pockaj(
      [&] { return server.plocha().zaznam(r) && server.plocha().zaznam(r)->technikov == 1; }, 20s));

  EXPECT_FALSE(posli(soket, R"({"t":"info"})", true));
  EXPECT_FALSE(posli(soket, std::string("\xFF\xD8jpeg", 6), false));
  ASSERT_TRUE(devserver::Server::pockaj(
      [&] { return server.plocha().zaznam(r) && server.plocha().zaznam(r)->prijate.size() == 2; }, 20s));
  const auto zaznam = *server.plocha().zaznam(r);
  EXPECT_TRUE(zaznam.prijate[0].text);
  EXPECT_EQ(zaznam.prijate[0].data, R"({"t":"info"})");
  EXPECT_FALSE(zaznam.prijate[1].text);
  EXPECT_EQ(zaznam.prijate[1].data, std::string("\xFF\xD8jpeg", 6));
  EXPECT_EQ(server.plocha().spravy(r, "info").size(), 1u);

  // The technician saw both, as they were.
  const auto t1 = citaj(*technik);
  EXPECT_EQ(t1.druh, Ramec::Druh::text);
  EXPECT_EQ(t1.data, R"({"t":"info"})");
  const auto t2 = citaj(*technik);
  EXPECT_EQ(t2.druh, Ramec::Druh::binarny);
  EXPECT_EQ(t2.data, std::string("\xFF\xD8jpeg", 6));

  // The technician's frames and the server's own reach the device.
  EXPECT_FALSE(posli(*technik, R"({"t":"stav","divakov":1})", true));
  EXPECT_FALSE(posli(*technik, "F\x01", false));
  const auto d1 = citaj(soket);
  EXPECT_EQ(d1.druh, Ramec::Druh::text);
  EXPECT_EQ(d1.data, R"({"t":"stav","divakov":1})");
  const auto d2 = citaj(soket);
  EXPECT_EQ(d2.druh, Ramec::Druh::binarny);
  EXPECT_EQ(d2.data, "F\x01");
  ASSERT_TRUE(server.plocha().posli(r, {true, R"({"t":"koniec"})"}));
  EXPECT_EQ(citaj(soket).data, R"({"t":"koniec"})");

  // The device's close frame carries no code.
  spusti_void([&]() { return soket.zatvor(); });
  ASSERT_TRUE(devserver::Server::pockaj([&] { return !server.plocha().zaznam(r)->otvorene; }, 20s));
  EXPECT_EQ(server.plocha().zaznam(r)->kod_zatvorenia, 0);
  soket.zrus();
  technik->zrus();
}

// The largest message the technician may send is read whole; a larger one
// fails the read instead of being taken into memory.
TEST_F(PlochaLinkaTest, SpravaNadNajvacsiuSaNeprecita) {
  auto v = pokus(adresa("/api/pair/plocha?r=" + r), server.token());
  ASSERT_EQ(v.vysledok, Pokus::Vysledok::ok) << v.chyba;
  ASSERT_TRUE(devserver::Server::pockaj([&] { return server.plocha().zaznam(r).has_value(); }, 20s));
  const std::string najvacsia(plocha::sprava_najviac, 'x');
  ASSERT_TRUE(server.plocha().posli(r, {true, najvacsia}));
  const auto d = citaj(*v.soket);
  EXPECT_EQ(d.druh, Ramec::Druh::text);
  EXPECT_EQ(d.data.size(), najvacsia.size());
  ASSERT_TRUE(server.plocha().posli(r, {false, najvacsia + "x"}));
  EXPECT_EQ(citaj(*v.soket).druh, Ramec::Druh::chyba);
  v.soket->zrus();
}

TEST_F(PlochaLinkaTest, ZatvorenieServeromAZrusenie) {
  auto v = pokus(adresa("/api/pair/plocha?r=" + r), server.token());
  ASSERT_EQ(v.vysledok, Pokus::Vysledok::ok) << v.chyba;
  ASSERT_TRUE(devserver::Server::pockaj([&] { return server.plocha().zaznam(r).has_value(); }, 20s));
  ASSERT_TRUE(server.plocha().zatvor(r));
  EXPECT_EQ(citaj(*v.soket).druh, Ramec::Druh::zatvorenie);

  // A read under way ends when the connection is dropped.
  auto w = pokus(adresa("/api/pair/plocha?r=" + r), server.token());
  ASSERT_EQ(w.vysledok, Pokus::Vysledok::ok) << w.chyba;
  auto citanie = asio::co_spawn(app->prostredie().executor(), w.soket->citaj(), asio::use_future);
  std::this_thread::sleep_for(50ms);
  w.soket->zrus();
  ASSERT_EQ(citanie.wait_for(20s), std::future_status::ready);
  const auto koniec = citanie.get();
  EXPECT_TRUE(koniec.druh == Ramec::Druh::chyba || koniec.druh == Ramec::Druh::koniec);
  EXPECT_TRUE(posli(*w.soket, "x", true));
}

}  // namespace
