// Support-session benchmark with the real program under Xvfb and the
// development server as the loopback technician (the end-to-end fixture):
//
//   Oneskorenie  a change on the screen until the technician has decoded a
//                'V' frame that shows it, over 100 changes; beside it the
//                frame interval and the component's own encode time (the
//                same settings in this process: hand-over to the encoder
//                until its output).
//   Prenos       a file sent to the device and fetched back (chunks, digest,
//                answer) beside a plain WebSocket echo of the same bytes in
//                the same frames over loopback.
//
// Reports tables; asserts nothing about time. Run bench/plocha/spusti.sh.
#include "plocha_program.hpp"
#include "technik.hpp"
#include "tv_video.h"
#include "plocha/video_cesta.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using Hodiny = std::chrono::steady_clock;

double ms(Hodiny::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentil(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

constexpr int fps = 30;        // the session's video rate
constexpr int kvalita = 60;    // the session's starting quality and edge
constexpr int hrana = 1280;
constexpr int zmien = 100;
// The changing square, in the primary monitor's (and the video's) pixels.
constexpr int stvorec_x = 200, stvorec_y = 300, stvorec = 300;
constexpr int bod_x = stvorec_x + stvorec / 2, bod_y = stvorec_y + stvorec / 2;

// The component's encode time in this process: each output's arrival after
// its hand-over to the encoder (the output's time stamp counts from the
// start, taken just before tv_video_start).
std::mutex kod_zamok;
std::vector<double> kod_ms;
Hodiny::time_point kod_start;

void kod_vystup(const std::uint8_t*, std::intptr_t, std::int32_t kind, std::uint64_t ts) {
  if (kind != 1 && kind != 2) return;
  const double d = ms(Hodiny::now() - kod_start) - static_cast<double>(ts) / 1000.0;
  std::lock_guard g(kod_zamok);
  kod_ms.push_back(d);
}

class PlochaBench : public e2e::PlochaProgram {
 protected:
  const std::string r_ = e2e::nova_relacia();
};

TEST_F(PlochaBench, Oneskorenie) {
  e2e::OknoNaMonitore okno;
  okno.vypln(0, 0, 700, 900, 0x000000);

  // The component alone, in this process, on the same monitor and screen
  // changes as the session below.
  kod_start = Hodiny::now();
  tv_video_start(hrana, fps, plocha::video_bitrate(kvalita), false, 0, &kod_vystup);
  for (int i = 0; i < 40; ++i) {
    okno.vypln(stvorec_x, stvorec_y, stvorec, stvorec, (i % 2) ? 0xffffff : 0x000000);
    std::this_thread::sleep_for(100ms);
  }
  tv_video_stop();

  // The session: every 'V' frame decoded on arrival, its luma at the
  // square's centre kept with the time it was decoded.
  std::mutex zamok;
  std::condition_variable zmena;
  std::vector<std::pair<Hodiny::time_point, int>> jasy;
  e2e::Dekoder dek;
  server_.plocha().sleduj([&](const std::string& r, const devserver::RamecPlochy& f) {
    if (r != r_ || f.text || f.data.size() < 10 || f.data[0] != 'V') return;
    if (const auto y = dek.jas(f.data.substr(10), bod_x, bod_y)) {
      std::lock_guard g(zamok);
      jasy.emplace_back(Hodiny::now(), *y);
      zmena.notify_all();
    }
  });
  pripoj(r_);
  ASSERT_TRUE(server_.plocha().posli(r_, {true, R"({"t":"stav","divakov":1})"}));
  ASSERT_TRUE(server_.plocha().posli(r_, {true, R"({"t":"rezim","video":true})"}));
  okno.vypln(0, 0, 700, 900, 0x000000);  // over the session bar
  auto pockaj_jas = [&](bool biely, Hodiny::time_point od, std::chrono::seconds limit) -> std::optional<Hodiny::time_point> {
    std::unique_lock g(zamok);
    std::optional<Hodiny::time_point> t;
    zmena.wait_for(g, limit, [&] {
      for (const auto& [kedy, y] : jasy)
        if (kedy >= od && (biely ? y > 180 : y < 60)) t = kedy;
      return t.has_value();
    });
    jasy.clear();
    return t;
  };
  ASSERT_TRUE(pockaj_jas(false, Hodiny::time_point{}, 60s)) << dennik();

  std::mt19937 g(7);
  std::vector<double> oneskorenia;
  int stratene = 0;
  for (int i = 0; i < zmien; ++i) {
    const bool biely = i % 2 == 0;
    // A pause of 50..150 ms puts the change anywhere in the frame interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + g() % 100));
    {
      std::lock_guard z(zamok);
      jasy.clear();
    }
    okno.vypln(stvorec_x, stvorec_y, stvorec, stvorec, biely ? 0xffffff : 0x000000);
    const auto t0 = Hodiny::now();
    if (const auto t = pockaj_jas(biely, t0, 10s))
      oneskorenia.push_back(ms(*t - t0));
    else
      ++stratene;
  }
  server_.plocha().sleduj(nullptr);

  const double interval = 1000.0 / fps;
  const double kod_p50 = percentil(kod_ms, 0.5);
  const double p50 = percentil(oneskorenia, 0.5), p95 = percentil(oneskorenia, 0.95);
  std::printf("\nscreen change -> decoded 'V' frame at the loopback technician (%d fps, quality %d, 700x900)\n", fps,
              kvalita);
  std::printf("%-34s %8s %8s %8s\n", "", "p50 ms", "p95 ms", "n");
  std::printf("%-34s %8.1f %8.1f %8zu\n", "change -> decoded frame", p50, p95, oneskorenia.size());
  std::printf("%-34s %8.1f %8.1f %8zu\n", "encode (hand-over -> output)", kod_p50, percentil(kod_ms, 0.95),
              kod_ms.size());
  std::printf("%-34s %8.1f\n", "frame interval", interval);
  std::printf("changes never seen within 10 s: %d\n", stratene);
  std::printf("goal p50 <= frame interval + encode = %.1f ms: %s\n", interval + kod_p50,
              p50 <= interval + kod_p50 ? "met" : "NOT met");
}

// ---------------------------------------------------------------- files

constexpr std::size_t velkost = 32u << 20;
constexpr std::size_t kus = 262144;  // the technician page's chunk
// Rounds of (to the device, from the device, echo) in turn, so that a busy
// moment of the machine falls on all three alike; medians reported.
constexpr int kol = 9;

// A plain WebSocket echo on loopback: a server that sends every message
// back, a client that writes all frames while it reads the echoes.
double echo_mb_s(const std::string& data) {
  namespace asio = boost::asio;
  namespace ws = boost::beast::websocket;
  using tcp = asio::ip::tcp;
  asio::io_context io_s, io_k;
  tcp::acceptor akceptor(io_s, {asio::ip::make_address("127.0.0.1"), 0});
  const auto port = akceptor.local_endpoint().port();
  asio::co_spawn(
      io_s,
      [&]() -> asio::awaitable<void> {
        ws::stream<tcp::socket> s(co_await akceptor.async_accept(asio::use_awaitable));
        s.auto_fragment(false);
        co_await s.async_accept(asio::use_awaitable);
        boost::beast::flat_buffer b;
        boost::system::error_code e;
        for (;;) {
          co_await s.async_read(b, asio::redirect_error(asio::use_awaitable, e));
          if (e) co_return;
          s.binary(true);
          co_await s.async_write(b.data(), asio::redirect_error(asio::use_awaitable, e));
          if (e) co_return;
          b.consume(b.size());
        }
      },
      asio::detached);
  std::thread server([&] { io_s.run(); });

  ws::stream<tcp::socket> k(io_k);
  k.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
  k.handshake("127.0.0.1", "/");
  k.binary(true);
  k.auto_fragment(false);
  k.write_buffer_bytes(64 * 1024);
  const std::string id = "0a1b2c3d";
  Hodiny::time_point t0, t1;
  asio::co_spawn(
      io_k,
      [&]() -> asio::awaitable<void> {
        std::string f;
        for (std::size_t o = 0; o < data.size(); o += kus) {
          f = "F" + id + data.substr(o, kus);
          co_await k.async_write(asio::buffer(f), asio::use_awaitable);
        }
      },
      asio::detached);
  asio::co_spawn(
      io_k,
      [&]() -> asio::awaitable<void> {
        boost::beast::flat_buffer b;
        std::size_t prijate = 0;
        while (prijate < data.size()) {
          co_await k.async_read(b, asio::use_awaitable);
          prijate += b.size() - 9;
          b.consume(b.size());
        }
        t1 = Hodiny::now();
        co_await k.async_close(ws::close_code::normal, asio::use_awaitable);
      },
      asio::detached);
  t0 = Hodiny::now();
  io_k.run();
  server.join();
  return static_cast<double>(data.size()) / (1 << 20) / std::chrono::duration<double>(t1 - t0).count();
}

TEST_F(PlochaBench, Prenos) {
  std::mt19937_64 g(42);
  std::string data(velkost, '\0');
  for (auto& c : data) c = static_cast<char>(g());
  const std::string suma = e2e::sha256_hex(data);

  // The answers' arrival, and the bytes of 'F' frames, as they come.
  std::mutex zamok;
  std::condition_variable zmena;
  std::vector<std::pair<Hodiny::time_point, json>> odpovede;
  std::size_t f_bajtov = 0;
  server_.plocha().sleduj([&](const std::string& r, const devserver::RamecPlochy& f) {
    if (r != r_) return;
    std::lock_guard z(zamok);
    if (!f.text) {
      if (f.data.size() > 9 && f.data[0] == 'F') f_bajtov += f.data.size() - 9;
      return;
    }
    auto j = json::parse(f.data, nullptr, false);
    if (j.is_object() && j.value("t", "").starts_with("subor_")) {
      odpovede.emplace_back(Hodiny::now(), std::move(j));
      zmena.notify_all();
    }
  });
  auto pockaj = [&](const std::string& t) -> std::optional<std::pair<Hodiny::time_point, json>> {
    std::unique_lock z(zamok);
    std::optional<std::pair<Hodiny::time_point, json>> v;
    zmena.wait_for(z, 120s, [&] {
      for (const auto& o : odpovede)
        if (o.second.value("t", "") == t || o.second.value("t", "") == "subor_chyba") v = o;
      return v.has_value();
    });
    odpovede.clear();
    return v;
  };
  pripoj(r_);

  std::vector<double> tam, spat, echo;
  for (int k = 0; k < kol; ++k) {
    char cislo[3];
    std::snprintf(cislo, sizeof cislo, "%02x", k);
    const std::string id = std::string("0a1b2c") + cislo;
    const auto t0 = Hodiny::now();
    ASSERT_TRUE(server_.plocha().posli(
        r_, {true, json({{"t", "subor_zaciatok"}, {"id", id}, {"nazov", "prenos.bin"}, {"velkost", data.size()}}).dump()}));
    for (std::size_t o = 0; o < data.size(); o += kus)
      ASSERT_TRUE(server_.plocha().posli(r_, {false, "F" + id + data.substr(o, kus)}));
    ASSERT_TRUE(server_.plocha().posli(
        r_, {true, json({{"t", "subor_koniec"}, {"id", id}, {"sha256", suma}}).dump()}));
    const auto ok = pockaj("subor_ok");
    ASSERT_TRUE(ok && ok->second.value("t", "") == "subor_ok") << (ok ? ok->second.dump() : dennik());
    tam.push_back(static_cast<double>(velkost) / (1 << 20) / std::chrono::duration<double>(ok->first - t0).count());

    {
      std::lock_guard z(zamok);
      f_bajtov = 0;
    }
    const auto t2 = Hodiny::now();
    ASSERT_TRUE(server_.plocha().posli(
        r_, {true, json({{"t", "subor_stiahni"}, {"nazov", ok->second.value("nazov", "")}}).dump()}));
    const auto koniec = pockaj("subor_koniec");
    ASSERT_TRUE(koniec && koniec->second.value("t", "") == "subor_koniec") << (koniec ? koniec->second.dump() : "");
    {
      std::lock_guard z(zamok);
      EXPECT_EQ(f_bajtov, velkost);
    }
    spat.push_back(static_cast<double>(velkost) / (1 << 20) /
                   std::chrono::duration<double>(koniec->first - t2).count());
    echo.push_back(echo_mb_s(data));
  }
  server_.plocha().sleduj(nullptr);

  const double e = percentil(echo, 0.5);
  std::printf("\nfile transfer, %zu MB in %zu-byte frames, medians of %d rounds (MB/s)\n", velkost >> 20, kus, kol);
  std::printf("%-38s %8s %10s\n", "", "MB/s", "vs echo");
  std::printf("%-38s %8.1f %10.2f\n", "to the device (until subor_ok)", percentil(tam, 0.5), percentil(tam, 0.5) / e);
  std::printf("%-38s %8.1f %10.2f\n", "from the device (until subor_koniec)", percentil(spat, 0.5),
              percentil(spat, 0.5) / e);
  std::printf("%-38s %8.1f %10.2f\n", "plain WebSocket echo, same frames", e, 1.0);
  std::printf("goal >= 0.5x echo: %s\n",
              std::min(percentil(tam, 0.5), percentil(spat, 0.5)) >= 0.5 * e ? "met" : "NOT met");
}

}  // namespace
