// The pure rules of the administration link: the API address, socket
// addresses, the assignment reader, the clock offset, the nudge test and the
// nudge socket's back-off.
#include <gtest/gtest.h>

#include <limits>

#include "konfig.hpp"
#include "pomocka.hpp"
#include "sprava/api.hpp"
#include "sprava/hliadka.hpp"
#include "sprava/priradenie.hpp"
#include "sprava/signal.hpp"
#include "siet/adresy.hpp"
#include "siet/soket.hpp"
#include "siet/tls.hpp"

namespace {

TEST(ApiAdresa, Tabulka) {
  const std::string predvolena = konfig::api_predvolena;
  const struct {
    std::string vstup, vysledok;
  } pripady[] = {
      {"  https://a.example/// ", "https://a.example"},
      {"\u00a0\u3000https://a.example/\u2028\t", "https://a.example"},
      {"", predvolena},
      {" \u2003\u0085 ", predvolena},
      {"///", predvolena},
      {" / / ", predvolena.empty() ? "" : "/ "},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"https://a.example/ /", "https://a.example/ "},
      {"ftp://x/", "ftp://x"},
  };
  for (const auto& p : pripady) EXPECT_EQ(sprava::api_adresa_zisti(p.vstup), p.vysledok) << p.vstup;
}

TEST(SocketAdresa, SchemaSaMeniLenPreHttpAHttps) {
  EXPECT_EQ(siet::socket_adresa_zostav("https://a.example", "/api/pair/signal"), "wss://a.example/api/pair/signal");
  EXPECT_EQ(siet::socket_adresa_zostav("http://127.0.0.1:9/", "/api/pair/signal"), "ws://127.0.0.1:9/api/pair/signal");
  EXPECT_EQ(siet::socket_adresa_zostav("ftp://a.example", "/s"), "ftp://a.example/s");
  EXPECT_EQ(siet::socket_adresa_zostav("HTTPS://a.example", "/s"), "HTTPS://a.example/s");
}

TEST(MiestnyHostitel, LenSlucka) {
  for (const char* h : {"127.0.0.1", "127.9.8.7", "[::1]", "::1", "localhost", "LOCALHOST"}) {
    EXPECT_TRUE(siet::miestny_hostitel_je(h)) << h;
  }
  for (const char* h : {"10.0.0.1", "a.example", "localhost.example", "128.0.0.1", "", "[::2]"}) {
    EXPECT_FALSE(siet::miestny_hostitel_je(h)) << h;
  }
  EXPECT_TRUE(siet::miestna_nesifrovana_adresa_je("http://127.0.0.1:5/x"));
  EXPECT_FALSE(siet::miestna_nesifrovana_adresa_je("http://a.example/x"));
  EXPECT_FALSE(siet::miestna_nesifrovana_adresa_je("https://127.0.0.1/x"));
}

// Page addresses as an administrator types them read as a browser reads
// them: the normalised text, its host, or no address at all.
TEST(Adresa, CitaSaAkoVPrehliadaci) {
  const struct {
    const char* vstup;
    std::optional<std::string> text;
    std::optional<std::string> hostitel = std::nullopt;
  } pripady[] = {
      {"https://kiosk.example/jedálny-lístok?den=štvrtok#ďalej",
       "https://kiosk.example/jed%C3%A1lny-l%C3%ADstok?den=%C5%A1tvrtok#%C4%8Falej", "kiosk.example"},
      {"http://127.0.0.1:8080/ranné menu?jedlo=polievka dňa",
       "http://127.0.0.1:8080/rann%C3%A9%20menu?jedlo=polievka%20d%C5%88a", "127.0.0.1"},
      {" \t\n https://kiosk.example/a \r\n\x01", "https://kiosk.example/a"},
      {"https://kiosk.exa\tmple/a\nb", "https://kiosk.example/ab"},  // tabs and line breaks inside go too
      {"https://ŠKOLA.example/menu", "https://xn--kola-f6a.example/menu", "xn--kola-f6a.example"},
      {"https://Jedáleň.Škola.sk", "https://xn--jedle-zqa73e.xn--kola-f6a.sk/", "xn--jedle-zqa73e.xn--kola-f6a.sk"},
      {"HTTPS://Kiosk.Example:8443/a/./b/../c", "https://kiosk.example:8443/a/c", "kiosk.example"},
      {"https://kiosk.example:443/a", "https://kiosk.example/a"},  // the default port is no port
      {"https://[::1]:9/a", "https://[::1]:9/a", "[::1]"},
      // The standard's sets: what each part encodes, "%" and the encoded left alone.
      {"https://k.example/a\"<>`{}^|%20?q=\"'<>`{}|%C5%A1#f\"<>`{}'",
       "https://k.example/a%22%3C%3E%60%7B%7D%5E|%20?q=%22%27%3C%3E`{}|%C5%A1#f%22%3C%3E%60{}'"},
      {"file:///a b", "file:///a%20b", std::nullopt},
      {"https://kiosk.example/a?#", "https://kiosk.example/a"},  // an empty query or fragment is none
      // No address: no scheme, a bad port, a blank in the host, nothing.
      {"nie je adresa", std::nullopt},
      {"kiosk.example/a", std::nullopt},
      {"https://kiosk.example:99999/", std::nullopt},
      {"https://kiosk example/", std::nullopt},
      {"  ", std::nullopt},
  };
  for (const auto& p : pripady) {
    const auto a = siet::Adresa::citaj(p.vstup);
    ASSERT_EQ(a.has_value(), p.text.has_value()) << p.vstup;
    if (!a) continue;
    EXPECT_EQ(a->text(), *p.text) << p.vstup;
    if (p.hostitel) {
      EXPECT_EQ(a->hostitel(), p.hostitel) << p.vstup;
    }
    // The normalised text reads back as itself.
    const auto znova = siet::Adresa::citaj(a->text());
    ASSERT_TRUE(znova) << a->text();
    EXPECT_EQ(znova->text(), a->text());
  }
  // A NUL inside the text (a string_view may hold one) is no address either.
  EXPECT_FALSE(siet::Adresa::citaj(std::string_view("https://kiosk.example/a\0b", 25)));
}

TEST(Adresa, ZmenyOstavajuNormalizovane) {
  const auto a = siet::Adresa::citaj("https://Škola.example:8/firma/kiosk/123456?q=1#f");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->s_cestou_bez_dotazu("/jedáleň/kiosk").text(), "https://xn--kola-f6a.example:8/jed%C3%A1le%C5%88/kiosk#f");
  EXPECT_EQ(a->bez_dotazu_a_fragmentu().text(), "https://xn--kola-f6a.example:8/firma/kiosk/123456");
  EXPECT_EQ(a->bez_dotazu().s_fragmentom("tvtok=a b").text(), "https://xn--kola-f6a.example:8/firma/kiosk/123456#tvtok=a%20b");
  const struct {
    const char* odkaz;
    std::optional<std::string> text;
  } odkazy[] = {
      {"/terminal?x=1", "https://xn--kola-f6a.example:8/terminal?x=1"},
      {"terminal", "https://xn--kola-f6a.example:8/firma/kiosk/terminal"},
      {"../a b", "https://xn--kola-f6a.example:8/firma/a%20b"},
      {"https://Iná.example/t", "https://xn--in-nia.example/t"},
      {"http://a:99999/", std::nullopt},
  };
  for (const auto& o : odkazy) {
    const auto v = a->vyries(o.odkaz);
    ASSERT_EQ(v.has_value(), o.text.has_value()) << o.odkaz;
    if (v) {
      EXPECT_EQ(v->text(), *o.text) << o.odkaz;
    }
  }
  EXPECT_TRUE(siet::Adresa::citaj("http://localhost:5/x")->miestna_nesifrovana_je());
  EXPECT_FALSE(siet::Adresa::citaj("https://localhost:5/x")->miestna_nesifrovana_je());
  EXPECT_FALSE(siet::Adresa::citaj("http://a.example/x")->miestna_nesifrovana_je());
  EXPECT_TRUE(siet::Adresa::citaj("http://10.1.2.3/")->hostitel_ip_je());
  EXPECT_TRUE(siet::Adresa::citaj("http://[::1]/")->hostitel_ip_je());
  EXPECT_FALSE(siet::Adresa::citaj("http://a.example/")->hostitel_ip_je());
}

TEST(ServerovyText, RiadiaceAFormatovacieZnakySaVypustia) {
  const struct {
    std::string vstup, vysledok;
  } pripady[] = {
      {"ok\r\nfalošný riadok\t\x7f", "okfalošný riadok"},
      {"\u0085\u009fč", "č"},
      // Bidirectional overrides and isolates, zero-width characters, the
      // byte order mark, a soft hyphen and tags.
      {"abc\u202edef\u202c", "abcdef"},
      {"\u2066x\u2069\u200b\u200d\u200e\ufeffy", "xy"},
      {"ná\u00advrh\U000e0041", "návrh"},
      // Visible text around them stays as it is.
      {"Žltý kôň – \u2014 \U0001f600", "Žltý kôň – \u2014 \U0001f600"},
  };
  for (const auto& p : pripady) EXPECT_EQ(siet::riadiace_odstran(p.vstup), p.vysledok) << p.vstup;
}

// Building a configuration may journal: inside a private home.
class TlsSkupiny : public test::DocasnyDomov {};

TEST_F(TlsSkupiny, NeznameSaVynechaju) {
  EXPECT_EQ(siet::tls_skupiny_filtruj("NEZNAMA:X25519:P-256"), "X25519:P-256");
  EXPECT_EQ(siet::tls_skupiny_filtruj("NEZNAMA"), "");
  EXPECT_TRUE(siet::tls_konfig_zostav()->pouzitelna());
  EXPECT_TRUE(siet::tls_konfig_siroky_zostav()->pouzitelna());
}

TEST_F(TlsSkupiny, PrisnaPonukaPraveJednuSkupinu) {
  EXPECT_EQ(siet::tls_skupina_prisna("NEZNAMA:X25519:P-256"), "X25519");
  EXPECT_EQ(siet::tls_skupina_prisna("NEZNAMA"), "");
  // The hybrid group where this OpenSSL has it, X25519 otherwise; never a
  // list with a classical fallback.
  const bool hybrid = !siet::tls_skupiny_filtruj("X25519MLKEM768").empty();
  const std::string ocakavana = hybrid ? "X25519MLKEM768" : "X25519";
  EXPECT_EQ(siet::tls_konfig_zostav()->skupiny(), ocakavana);
  EXPECT_EQ(siet::tls_konfig_zostav()->skupiny(), ocakavana);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  ASSERT_TRUE(ctx);
  EXPECT_TRUE(siet::tls_konfig_zostav()->uplatni(ctx));
  SSL_CTX_free(ctx);
  // The fallback is journalled once per process.
  siet::tls_skupinu_oznam();
  siet::tls_skupinu_oznam();
  const std::string riadok = "sieť: TLS skupina X25519MLKEM768 v tejto knižnici TLS nie je";
  const std::string d = test::citaj(data / "dennik.log");
  std::size_t krat = 0;
  for (auto i = d.find(riadok); i != std::string::npos; i = d.find(riadok, i + 1)) ++krat;
  EXPECT_EQ(krat, hybrid ? 0u : 1u) << d;
}

TEST(Priradenie, PrazdnyObjekt) {
  const auto v = sprava::priradenie_citaj(" {} \n");
  ASSERT_TRUE(v.stav) << v.chyba;
  EXPECT_EQ(v.stav->id, 0u);
  EXPECT_EQ(v.stav->name, "");
  EXPECT_FALSE(v.stav->path);
  EXPECT_TRUE(v.stav->domeny.empty());
  EXPECT_FALSE(v.stav->kiosk);
  EXPECT_FALSE(v.stav->prikaz);
  EXPECT_TRUE(v.stav->nastavenia.is_null());
  EXPECT_EQ(sprava::znacka_zo_stavu(*v.stav), "");
}

TEST(Priradenie, PlnyZaznam) {
  const auto v = sprava::priradenie_citaj(
      R"({"id":18446744073709551615,"name":"Vrátnica","purpose":"x","path":"https://p.example/a",)"
      R"("domeny":["p.example"],"kiosk":true,"prikaz":"tcp:h:1:2","nastavenia":{"znacka":"dorsavita","z":1,"z":2},)"
      R"("vodoznak":true,"verejna_ip":null,"navyse":{"a":[1,2]},"navyse":3})");
  ASSERT_TRUE(v.stav) << v.chyba;
  EXPECT_EQ(v.stav->id, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(v.stav->name, "Vrátnica");
  EXPECT_EQ(*v.stav->path, "https://p.example/a");
  EXPECT_EQ(v.stav->domeny, std::vector<std::string>{"p.example"});
  EXPECT_EQ(v.stav->kiosk, std::optional<bool>(true));
  EXPECT_EQ(*v.stav->prikaz, "tcp:h:1:2");
  EXPECT_EQ(sprava::znacka_zo_stavu(*v.stav), "dorsavita");
  EXPECT_TRUE(v.stav->vodoznak);
  EXPECT_FALSE(v.stav->verejna_ip);
}

TEST(Priradenie, PoleSaCitaPodlaPoradia) {
  const auto v = sprava::priradenie_citaj(R"([5, "meno", "", null, ["d"]])");
  ASSERT_TRUE(v.stav) << v.chyba;
  EXPECT_EQ(v.stav->id, 5u);
  EXPECT_EQ(v.stav->name, "meno");
  EXPECT_EQ(v.stav->domeny, std::vector<std::string>{"d"});
  EXPECT_FALSE(v.stav->kiosk);
  EXPECT_FALSE(sprava::priradenie_citaj("[0,\"\",\"\",null,[],null,null,null,false,null,1]").stav);
}

TEST(Priradenie, Necitatelne) {
  const struct {
    const char* text;
    const char* chyba;  // a part of the description, or ""
  } pripady[] = {
      {R"({"kiosk":true,"kiosk":false})", "duplicate field `kiosk`"},
      {R"({"id":1,"id":1})", "duplicate field `id`"},
      {R"({"id":-1})", ""},
      {R"({"id":1.5})", ""},
      {R"({"id":18446744073709551616})", ""},
      {R"({"id":null})", ""},
      {R"({"id":"1"})", ""},
      {R"({"name":null})", ""},
      {R"({"purpose":3})", ""},
      {R"({"domeny":null})", ""},
      {R"({"domeny":["a",null]})", ""},
      {R"({"domeny":"a"})", ""},
      {R"({"vodoznak":null})", ""},
      {R"({"kiosk":"true"})", ""},
      {R"({"path":5})", ""},
      {R"({"prikaz":[]})", ""},
      {R"({} x)", ""},
      {R"({}{})", ""},
      {"", ""},
      {"\"text\"", ""},
      {"42", ""},
      {"null", ""},
  };
  for (const auto& p : pripady) {
    const auto v = sprava::priradenie_citaj(p.text);
    EXPECT_FALSE(v.stav) << p.text;
    EXPECT_FALSE(v.chyba.empty()) << p.text;
    EXPECT_NE(v.chyba.find(p.chyba), std::string::npos) << p.text << " → " << v.chyba;
  }
}

TEST(Priradenie, NullTamKdeJeDovoleny) {
  const auto v = sprava::priradenie_citaj(
      R"({"path":null,"kiosk":null,"prikaz":null,"verejna_ip":null,"nastavenia":null})");
  ASSERT_TRUE(v.stav) << v.chyba;
  EXPECT_FALSE(v.stav->path);
  EXPECT_FALSE(v.stav->kiosk);
}

TEST(Priradenie, Znacka) {
  const struct {
    const char* nastavenia;
    const char* znacka;
  } pripady[] = {
      {R"("dorsavita")", ""}, {"[\"dorsavita\"]", ""},       {"null", ""},
      {"{}", ""},             {R"({"znacka":5})", ""},        {R"({"znacka":"Dorsavita"})", "Dorsavita"},
      {R"({"znacka":"dorsavita"})", "dorsavita"},
  };
  for (const auto& p : pripady) {
    const auto v = sprava::priradenie_citaj(std::string(R"({"nastavenia":)") + p.nastavenia + "}");
    ASSERT_TRUE(v.stav) << p.nastavenia;
    EXPECT_EQ(sprava::znacka_zo_stavu(*v.stav), p.znacka) << p.nastavenia;
  }
}

TEST(Odchylka, Tabulka) {
  constexpr std::int64_t server = 784'111'777;  // Sun, 06 Nov 1994 08:49:37 GMT
  const struct {
    std::string datum;
    std::int64_t lokalne_ms;
    std::int64_t odchylka;
  } pripady[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784'111'700'900, 76},
      {"Sun, 06 Nov 1994 08:49:37 GMT", server * 1000 + 900, 0},
      {"Sun, 06 Nov 1994 08:49:37 GMT", (server + 10) * 1000, -10},
      {"Sun,  06\tNov 1994   08:49:37 GMT", server * 1000 - 5000, 5},
      {"x +06 Nov +1994 08:49:37 y", server * 1000 - 1000, 1},
      {"Sun, 06 Nov 1994 08:49 GMT", 0, 0},
      {"06-Nov-1994", 0, 0},
      {"Sun, 06 nov 1994 08:49:37 GMT", 0, 0},
      {"Sun, 06 Nov 1994 08:49:37", 0, 0},
      {"Sun, 6x Nov 1994 08:49:37 GMT", 0, 0},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0, 0},
      {"Thu, 01 Mar 2000 00:00:00 GMT", 0, 951'868'800},
      {"Sat, 29 Feb 2000 00:00:00 GMT", 0, 951'782'400},
      {"Wed, 31 Dec -0001 00:00:00 GMT", 0, -62'167'305'600},
      // Overflow anywhere gives 0.
      {"Sun, 06 Nov 9223372036854775807 08:49:37 GMT", 0, 0},
      {"Sun, 06 Jan -9223372036854775808 08:49:37 GMT", 0, 0},
      {"Sun, 9223372036854775807 Nov 1994 08:49:37 GMT", 0, 0},
      {"Sun, 06 Nov 1994 9223372036854775807:00:00 GMT", 0, 0},
      {"Sun, 06 Nov 392277026 08:49:37 GMT", 0, 0},
      {"Sun, 06 Nov 1994 08:49:37 GMT", std::numeric_limits<std::int64_t>::min(), 0},
      {"Sun, 06 Nov 1994 99999999999999999999:00:00 GMT", 0, 0},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(sprava::odchylka_zisti(p.datum, p.lokalne_ms), p.odchylka) << p.datum << " @ " << p.lokalne_ms;
  }
}

TEST(SignalPodnet, Rozpoznanie) {
  for (const char* t : {R"({"t":"poll"})", R"( {"x":1,"t":"poll"} )", R"({"t":"x","t":"poll"})"}) {
    EXPECT_TRUE(sprava::signal_poll_rozpoznaj(t)) << t;
  }
  const std::string hlboke = R"({"t":"poll","x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  for (const std::string t : {R"({"t":"POLL"})", R"({"t":1})", R"(["poll"])", R"({"t":["poll"]})", "poll",
                              R"({"t":"poll"} x)", "", R"("poll")", hlboke.c_str()}) {
    EXPECT_FALSE(sprava::signal_poll_rozpoznaj(t)) << t.substr(0, 80);
  }
}

TEST(SignalOdklad, Postupnost) {
  const std::int64_t zaklad[] = {3, 6, 12, 24, 48, 96, 192, 300, 300, 300, 300, 300};
  for (std::uint32_t k = 0; k < 12; ++k) {
    EXPECT_EQ(siet::odklad_vypocitaj(k, 0.0).count(), zaklad[k] * 500) << k;
    EXPECT_EQ(siet::odklad_vypocitaj(k, 0.5).count(), zaklad[k] * 1000) << k;
    EXPECT_LE(siet::odklad_vypocitaj(k, 0.999999).count(), zaklad[k] * 1500) << k;
  }
  EXPECT_EQ(siet::odklad_vypocitaj(UINT32_MAX, 0.0).count(), 150'000);
  EXPECT_EQ(siet::odklad_vypocitaj(0, 0.3333).count(), 2'499);
}

}  // namespace
