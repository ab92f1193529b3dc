// The network diagnosis against loopback targets: names that resolve and that
// do not, open and closed ports, TLS servers that are trusted and that are
// not, TLS 1.2 only, hosts written with a port, no local address.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <boost/asio.hpp>

#include "pomocka_sprava.hpp"
#include "sprava/diagnostika.hpp"
#include "sprava/zariadenie.hpp"
#include "testovacia_ca.hpp"

namespace {

namespace asio = boost::asio;

class DiagnostikaTest : public test::SpravaTest {
 protected:
  void SetUp() override {
    SpravaTest::SetUp();
    zostav();
    ip_nastav(asio::ip::make_address_v4("127.0.0.9"));
  }
  // Replaces the device's local-address source with one that returns `ip`; std::nullopt means no
  // local address, and the last check of TabulkaCielov expects "bez siete" for it.
  void ip_nastav(std::optional<asio::ip::address_v4> ip) {
    sprava::Zariadenie z;
    z.miestna_ip = [ip] { return ip; };
    sprava::zariadenie_nastav(*app, z);
  }
  // Runs the diagnosis through spusti with two TLS configurations that both trust the test CA; in
  // the TLS 1.2 case, the API probe fails and the kiosk probe succeeds on the same server, which
  // shows the second configuration is the one used for the kiosk host.
  std::string diagnostika(const std::string& api, const std::string& url) {
    return spusti<std::string>([&]() {
      return sprava::diagnostika_vykonaj(*app, api, url, sprava::TlsDiagnostiky{
          siet::TlsKonfig::s_ca_pre_testy(siet::tls_konfig_zostav(), ca.ca().cert_pem),
          siet::TlsKonfig::s_ca_pre_testy(siet::tls_konfig_siroky_zostav(), ca.ca().cert_pem)});
    });
  }

  devserver::TestovaciaCa ca{"Dorventis test CA"};
  devserver::Certifikat cert = ca.vydaj({"localhost"}, {"127.0.0.1"});
};

TEST_F(DiagnostikaTest, TabulkaCielov) {
  devserver::Server dobry(devserver::TlsNastavenie{cert.cert_pem, cert.kluc_pem});
  devserver::TestovaciaCa cudzia("Cudzia CA");
  const auto cudzi_cert = cudzia.vydaj({"localhost"}, {"127.0.0.1"});
  // A server whose certificate comes from an unrelated CA, so the TLS probe fails with
  // "certifikát/proxy" even though the port is open.
  devserver::Server cudzi(devserver::TlsNastavenie{cudzi_cert.cert_pem, cudzi_cert.kluc_pem});
  devserver::Server stary(devserver::TlsNastavenie{cert.cert_pem, cert.kluc_pem, TLS1_2_VERSION});
  // A server started and destroyed inside the block leaves a port that nobody listens on, which
  // the cases expect to show as "✗ spojenie".
  unsigned short zatvoreny = 0;
  {
    devserver::Server s;
    zatvoreny = s.port();
  }
  const std::string d = std::to_string(dobry.port()), c = std::to_string(cudzi.port()),
                    st = std::to_string(stary.port()), z = std::to_string(zatvoreny);
  struct Pripad {
    std::string api, url, text;
  };
  // Each case holds an API URL, a page URL (empty means no kiosk probes) and the whole expected
  // summary, whose parts are joined by " · ". Example: the trusted server answers "/" with 404,
  // giving "API TLS ✓ HTTP 404". A name that does not resolve stops its chain at "DNS ✗ (host)". A
  // user part before the host is dropped from the probes.
  const std::vector<Pripad> pripady = {
      {"https://127.0.0.1:" + d, "",
       "IP 127.0.0.9 · API DNS 127.0.0.1 · API " + d + " ✓ · API TLS ✓ HTTP 404"},
      {"https://127.0.0.1:" + c, "",
       "IP 127.0.0.9 · API DNS 127.0.0.1 · API " + c + " ✓ · API TLS ✗ certifikát/proxy"},
      {"https://127.0.0.1:" + z, "",
       "IP 127.0.0.9 · API DNS 127.0.0.1 · API " + z + " ✗ · API TLS ✗ spojenie"},
      // The page's address keeps its path and query out of the probes; only
      // the kiosk host may speak TLS 1.2.
      {"https://127.0.0.1:" + st, "https://127.0.0.1:" + st + "/terminal/x?a=1",
       "IP 127.0.0.9 · API DNS 127.0.0.1 · API " + st + " ✓ · API TLS ✗ certifikát/proxy · kiosk DNS 127.0.0.1 · kiosk " +
           st + " ✓ · kiosk TLS ✓ HTTP 404"},
      {"https://tlaciaren.example", "stranka.example/x",
       "IP 127.0.0.9 · API DNS ✗ (tlaciaren.example) · kiosk DNS ✗ (stranka.example)"},
      {"https://uzivatel@127.0.0.1:" + d, "http://127.0.0.1:" + z,
       "IP 127.0.0.9 · API DNS 127.0.0.1 · API " + d + " ✓ · API TLS ✓ HTTP 404 · kiosk DNS 127.0.0.1 · kiosk " + z +
           " ✗ · kiosk TLS ✗ spojenie"},
  };
  // Streaming the URLs shows which case failed.
  for (const auto& p : pripady) EXPECT_EQ(diagnostika(p.api, p.url), p.text) << p.api << " " << p.url;

  // A name resolves through the system resolver; the probe sends no header
  // of the program's own.
  const std::string localhost = diagnostika("https://localhost:" + d, "");
  // Probes of "/" on the trusted server come from the first case, the user@host case and this
  // localhost run, which is why at least 3 are expected below.
  EXPECT_NE(localhost.find("API TLS ✓ HTTP 404"), std::string::npos) << localhost;
  for (const auto& z : dobry.ziadosti("/")) {
    EXPECT_FALSE(z.ma_hlavicku("user-agent"));
    EXPECT_FALSE(z.ma_hlavicku("authorization"));
  }
  EXPECT_GE(dobry.pocet("/"), 3u);

  // With no local address the summary starts "bez siete", and DNS is still tried.
  ip_nastav(std::nullopt);
  EXPECT_EQ(diagnostika("https://tlaciaren.example", ""), "bez siete · API DNS ✗ (tlaciaren.example)");
}

// The interface command takes the API URL from the settings. It stores the text in
// posledna_diagnostika, and the settings file is written with it. The server speaks plain HTTP, so
// only the prefix up to "API TLS ✗ " is pinned; the reason that follows is not checked.
TEST_F(DiagnostikaTest, PrikazRozhraniaUloziVysledok) {
  devserver::Server s;
  app->jadro().nastavenia_zmen([&](jadro::Nastavenia& n) { n.api_url = s.adresa(); });
  const auto o = spusti<jadro::Odpoved>([&]() { return sprava::diagnostika(*app); });
  ASSERT_TRUE(o.ok);
  const std::string text = o.hodnota.get<std::string>();
  // rfind with a start position of 0 can only match at the beginning, so comparing the result to 0
  // is a prefix test.
  EXPECT_EQ(text.rfind("IP 127.0.0.9 · API DNS 127.0.0.1 · API " + std::to_string(s.port()) + " ✓ · API TLS ✗ ", 0), 0u)
      << text;
  EXPECT_EQ(app->jadro().nastavenia_ziskaj().posledna_diagnostika, text);
  EXPECT_NE(test::citaj(data / "tellavora.json").find("API DNS 127.0.0.1"), std::string::npos);
}

TEST(SpojenieOver, OtvorenyZatvorenyANepovolenyHostitel) {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
  const auto port = a.local_endpoint().port();
  // `over` blocks on the future until the coroutine on this one-thread environment sets the
  // result; the promise lives on the caller's stack until then, so the reference capture stays
  // valid.
  jadro::Prostredie p(1);
  auto over = [&](std::string h, std::uint16_t port) {
    std::promise<bool> v;
    jadro::uloha_spusti(p, [&]() -> asio::awaitable<void> {
      v.set_value(co_await sprava::spojenie_over(h, port, std::chrono::milliseconds(3000)));
    });
    return v.get_future().get();
  };
  EXPECT_TRUE(over("127.0.0.1", port));
  EXPECT_TRUE(over("localhost", port));
  // Closing the acceptor makes the same port refuse connections, so the check that follows expects
  // false.
  a.close();
  EXPECT_FALSE(over("127.0.0.1", port));
  EXPECT_FALSE(over("tlaciaren.example", 9100));
  EXPECT_FALSE(over("", 9100));
}

}  // namespace
