// The readers of the remote commands' arguments, the diagnosis targets and
// hints, the telemetry's summaries, the machine facts' parsers and the JPEG
// shrinking.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <ctime>

#include "jadro/dennik.hpp"
#include "platforma/obrazovka.hpp"
#include "platforma/system.hpp"
#include "sprava/diagnostika.hpp"
#include "sprava/prikazy_vzdialene.hpp"
#include "sprava/telemetria.hpp"

namespace {

// port_citaj accepts only digits with an optional leading plus, from 0 to 65535. A sign alone, a
// minus, a leading space, an empty text or a value past the range, even one too long for 64 bits,
// gives nothing.
TEST(PrikazyVzdialene, CitanieArgumentov) {
  struct Port {
    std::string text;
    std::optional<std::uint16_t> port;
  };
  for (const auto& p : std::vector<Port>{{"631", 631}, {"+9100", 9100}, {"0", 0}, {"65535", 65535}, {"65536", {}},
                                         {"", {}}, {"+", {}}, {"-1", {}}, {" 80", {}}, {"99999999999999999999", {}}}) {
    EXPECT_EQ(sprava::port_citaj(p.text), p.port) << p.text;
  }
  struct Tcp {
    std::string argument, hostitel;
    std::uint16_t port;
  };
  // tcp_ciel defaults to port 9100 and splits at the last colon, so a bare IPv6 address with a
  // port (fe80::1:631) keeps fe80::1 as the host. Brackets are removed, and a port that is missing
  // or not a number falls back to 9100 while the host is kept.
  for (const auto& t : std::vector<Tcp>{{"printer.local", "printer.local", 9100},
                                        {"10.0.0.5:abc", "10.0.0.5", 9100},
                                        {"fe80::1:631", "fe80::1", 631},
                                        {"[fe80::1]:631", "fe80::1", 631},
                                        {"[::1]", "::1", 9100},
                                        {"[::1]:x", "::1", 9100},
                                        {"host:", "host", 9100},
                                        {"", "", 9100}}) {
    EXPECT_EQ(sprava::tcp_ciel(t.argument), std::make_pair(t.hostitel, t.port)) << t.argument;
  }
  struct Minuty {
    std::string text;
    std::int64_t minuty;
  };
  // minuty_citaj returns 5 when the text is empty, has a leading space or overflows. It clamps
  // other numbers into 1 to 60, so 0, −3 and the smallest 64-bit value all give 1, and 500 gives
  // 60.
  for (const auto& m : std::vector<Minuty>{{"", 5}, {"0", 1}, {"-3", 1}, {"500", 60}, {" 10", 5}, {"+7", 7},
                                           {"99999999999999999999", 5}, {"-9223372036854775808", 1}}) {
    EXPECT_EQ(sprava::minuty_citaj(m.text), m.minuty) << m.text;
  }
  // Only the nastav_pin command has its argument replaced by an ellipsis, so the PIN text never
  // appears in the masked form; other commands are kept as given.
  EXPECT_EQ(sprava::prikaz_zamaskuj("nastav_pin:12-34"), "nastav_pin:…");
  EXPECT_EQ(sprava::prikaz_zamaskuj("tcp:x"), "tcp:x");
}

// ciel_diagnostiky strips every leading scheme, even repeated ones, and the path, and the port is
// 443 unless one is given. meno is the bare host without brackets or user part, while autorita
// keeps an explicit port and the IPv6 brackets.
TEST(Diagnostika, CieleANapovedy) {
  struct Ciel {
    std::string adresa, hostitel, meno;
    std::uint16_t port;
    std::string autorita;
  };
  for (const auto& c : std::vector<Ciel>{
           {"https://api.example/x", "api.example", "api.example", 443, "api.example"},
           {"https://https://http://a.example", "a.example", "a.example", 443, "a.example"},
           {"stranka.example/terminal?x=1", "stranka.example", "stranka.example", 443, "stranka.example"},
           {"https://a.example:8443/", "a.example:8443", "a.example", 8443, "a.example:8443"},
           {"https://ja@a.example?q=1", "ja@a.example?q=1", "a.example", 443, "a.example"},
           {"https://[::1]:8443/x", "[::1]:8443", "::1", 8443, "[::1]:8443"},
       }) {
    const auto v = sprava::ciel_diagnostiky(c.adresa);
    EXPECT_EQ(v.hostitel, c.hostitel) << c.adresa;
    EXPECT_EQ(v.meno, c.meno) << c.adresa;
    EXPECT_EQ(v.port, c.port) << c.adresa;
    EXPECT_EQ(v.autorita, c.autorita) << c.adresa;
  }
  // tls_napoveda turns a transfer error text into a short hint for a failed connection, a timeout
  // or a certificate problem.
  EXPECT_EQ(sprava::tls_napoveda("Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server"),
            "spojenie");
  EXPECT_EQ(sprava::tls_napoveda("Operation timed out after 8001 milliseconds with 0 bytes received"), "timeout");
  EXPECT_EQ(sprava::tls_napoveda("SSL certificate problem: unable to get local issuer certificate"),
            "certifikát/proxy");
}

// zalohy_zhrnutie writes each backup as its name, its creation day and the days left on its
// earliest non-zero cookie expiry: 302,400 s is 3.5 days and shows as 3 d, ahead of the 900,000 s
// cookie. Semicolons and parentheses in names become commas and brackets, entries are joined by
// semicolons, and an empty list gives an empty text.
TEST(Telemetria, ZalohyDennikAMiesto) {
  const std::int64_t teraz = 1'750'000'000;
  auto zaloha = [](std::string nazov, std::vector<std::int64_t> expiracie) {
    kiosk::Zaloha z;
    z.nazov = std::move(nazov);
    z.vytvorene = 1'749'900'000;
    for (auto e : expiracie) {
      kiosk::Susienka c;
      c.expires = e;
      z.cookies.push_back(c);
    }
    return z;
  };
  const std::string den = jadro::den_sformatuj(1'749'900'000);
  EXPECT_EQ(sprava::zalohy_zhrnutie({zaloha("a;b (c)", {0, teraz + 302'400, teraz + 900'000})}, teraz),
            "a,b [c] (" + den + ", platí ešte 3 d)");
  // A backup whose cookies all expire at 0 gets no validity part (y). An expiry 100 s past still
  // shows 0 d, while one two days past shows vypršaná.
  EXPECT_EQ(sprava::zalohy_zhrnutie({zaloha("x", {teraz - 172'800}), zaloha("y", {0}), zaloha("z", {teraz - 100})},
                                    teraz),
            "x (" + den + ", vypršaná); y (" + den + "); z (" + den + ", platí ešte 0 d)");
  EXPECT_EQ(sprava::zalohy_zhrnutie({}, teraz), "");

  // dennik_vytah turns CRLF into LF and drops the final newline.
  EXPECT_EQ(sprava::dennik_vytah("a\nb\r\nc\n"), "a\nb\nc");
  std::string dlhy;
  for (int i = 0; i < 20; ++i) dlhy += "riadok " + std::to_string(i) + " " + std::string(200, 'x') + "\n";
  // Longer texts are cut to 1,500 characters; with one-byte characters that is also 1,500 bytes.
  const std::string vytah = sprava::dennik_vytah(dlhy);
  EXPECT_EQ(vytah.size(), 1'500u);
  EXPECT_TRUE(vytah.ends_with("x"));
  std::string siroke;  // 2,000 two-byte characters: cut by characters
  for (int i = 0; i < 2'000; ++i) siroke += "č";
  // 1,500 characters of two bytes each give 3,000 bytes.
  EXPECT_EQ(sprava::dennik_vytah(siroke).size(), 3'000u);

  // gb_z_kib converts KiB to GiB rounded to one decimal: 971,350,180 / 1,048,576 is 926.36, shown
  // as 926.4.
  EXPECT_DOUBLE_EQ(sprava::gb_z_kib(971350180), 926.4);
  EXPECT_DOUBLE_EQ(sprava::gb_z_kib(490845976), 468.1);
  EXPECT_DOUBLE_EQ(sprava::gb_z_kib(0), 0.0);
}

// pasmo_z_odkazu keeps what follows the last zoneinfo/ component, or the whole text when there is
// none. os_z_os_release prefers PRETTY_NAME with its quotes removed, otherwise it joins NAME and
// VERSION_ID. proc_pole matches the key as a whole word, scales a kB value to bytes and gives
// nothing for a non-number.
TEST(System, CitanieUdajov) {
  EXPECT_EQ(platforma::pasmo_z_odkazu("/usr/share/zoneinfo/Europe/Bratislava"), "Europe/Bratislava");
  EXPECT_EQ(platforma::pasmo_z_odkazu("../zoneinfo/posix/zoneinfo/UTC"), "UTC");
  EXPECT_EQ(platforma::pasmo_z_odkazu("UTC"), "UTC");
  EXPECT_EQ(platforma::os_z_os_release("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(platforma::os_z_os_release("NAME=Fedora\nVERSION_ID=40\n"), "Fedora 40");
  EXPECT_EQ(platforma::os_z_os_release(""), "");
  EXPECT_EQ(platforma::proc_pole("MemFree: 5 kB\nMemTotal:       16384000 kB\n", "MemTotal:"), 16384000LL * 1024);
  EXPECT_EQ(platforma::proc_pole("cpu 1 2\nbtime 1712345678\n", "btime"), 1712345678);
  EXPECT_EQ(platforma::proc_pole("btimex 5\n", "btime"), std::nullopt);
  EXPECT_EQ(platforma::proc_pole("MemTotal: x kB\n", "MemTotal:"), std::nullopt);
}

// jpeg_zmensi scales the image so its longer edge fits hrana with the aspect kept (1600×1000 at
// 1280 gives 1280×800, at 720 gives 720×450). It never enlarges, and it gives an empty text for an
// empty image. The size is read back from the JPEG header.
TEST(Obrazovka, JpegZmensiDoHrany) {
  platforma::Obraz o;
  o.sirka = 1600;
  o.vyska = 1000;
  // Four bytes per pixel in BGRX order, every byte set to the same value.
  o.bgrx.assign(static_cast<std::size_t>(o.sirka) * static_cast<std::size_t>(o.vyska) * 4, 0x80);
  struct Pripad {
    int hrana, sirka, vyska;
  };
  for (const auto& p : std::vector<Pripad>{{1280, 1280, 800}, {720, 720, 450}, {4000, 1600, 1000}}) {
    const std::string jpeg = platforma::jpeg_zmensi(o, p.hrana, 60);
    ASSERT_FALSE(jpeg.empty());
    tjhandle h = tjInitDecompress();
    int w = 0, v = 0, sub = 0, farby = 0;
    ASSERT_EQ(tjDecompressHeader3(h, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &w, &v, &sub,
                                  &farby),
              0);
    tjDestroy(h);
    EXPECT_EQ(w, p.sirka);
    EXPECT_EQ(v, p.vyska);
  }
  EXPECT_EQ(platforma::jpeg_zmensi(platforma::Obraz{}, 1280, 60), "");
}

}  // namespace
