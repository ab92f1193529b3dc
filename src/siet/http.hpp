// The HTTP client of every subsystem: libcurl run on the blocking pool, the
// one TLS policy on every connection, a total time limit per request.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "jadro/prostredie.hpp"
#include "siet/tls.hpp"

namespace siet {

using Hlavicky = std::vector<std::pair<std::string, std::string>>;

// Whether a text may stand as an HTTP header value and arrive as it is: no
// control characters (bytes below 32 other than the tab, and 127), which
// would end the header or start another, and no blank or tab at either end,
// which the receiver strips. The one rule for every header sent and read.
bool hodnota_hlavicky_platna(std::string_view h);
// A received value read as text: valid as above and plain ASCII (a byte of
// 128 or more makes it unusable as text).
bool hodnota_hlavicky_textova(std::string_view h);

// The largest answer body an API client reads (a few MiB); a larger one
// fails the request. Downloads set their own limit.
inline constexpr std::size_t max_telo_api = 4u << 20;

struct HttpPoziadavka {
  std::string metoda = "GET";
  std::string adresa;
  Hlavicky hlavicky;  // besides the user agent and the body's type
  std::optional<std::string> telo;
  std::string typ_tela;  // content type of the body

  static HttpPoziadavka get(std::string adresa);
  static HttpPoziadavka post_json(std::string adresa, std::string json);
  static HttpPoziadavka post_formular(std::string adresa, const std::vector<std::pair<std::string, std::string>>& polia);
  static HttpPoziadavka post_bajty(std::string adresa, std::string bajty, std::string typ);
  HttpPoziadavka& s_hlavickou(std::string meno, std::string hodnota);
  HttpPoziadavka& s_tokenom(std::string_view token);  // authorization: Bearer …
};

struct HttpOdpoved {
  int stav = 0;
  std::string adresa;   // the address of the answer (after redirects)
  Hlavicky hlavicky;    // every header of the final answer, in order
  std::string telo;     // raw bytes; empty when the body could not be read
  bool telo_precitane = true;

  // The first header of that name (case-insensitive).
  std::optional<std::string> hlavicka(std::string_view meno) const;
  // The body as text: ill-formed UTF-8 replaced by U+FFFD.
  std::string text() const;
  bool uspech() const { return stav >= 200 && stav <= 299; }
};

// Either an answer or the description of a transport failure.
struct HttpVysledok {
  std::optional<HttpOdpoved> odpoved;
  std::string chyba;
  explicit operator bool() const { return odpoved.has_value(); }
};

class HttpKlient {
 public:
  struct Nastavenie {
    TlsKonfigPtr tls;
    std::chrono::milliseconds limit{12'000};  // whole request, body included
    std::string user_agent;
    bool presmerovania = true;  // follow up to 10 redirects to https
    std::size_t max_telo = max_telo_api;  // a longer body fails the request
    // A transfer that receives nothing for this long fails (0: only the
    // whole limit applies). Counted in whole seconds.
    std::chrono::seconds zastavenie{0};
    // Called on the transferring thread with every chunk of a successful
    // answer's body as it arrives: its length and the total the answer
    // announced (when it announced one).
    std::function<void(std::size_t dielik, std::optional<std::uint64_t> celkom)> priebeh = nullptr;
  };
  explicit HttpKlient(Nastavenie n) : n_(std::move(n)) {}

  // Blocking: run it on the blocking pool (`posli` does). A stop asked
  // through `zastavenie` aborts the transfer within about a second.
  HttpVysledok vykonaj(const HttpPoziadavka& p, std::stop_token zastavenie = {}) const;
  // On the runtime's blocking pool, aborted when the runtime stops.
  boost::asio::awaitable<HttpVysledok> posli(jadro::Prostredie& prostredie, HttpPoziadavka p) const;

 private:
  Nastavenie n_;
};

// The form encoding of fields (application/x-www-form-urlencoded).
std::string formular_zakoduj(const std::vector<std::pair<std::string, std::string>>& polia);

}  // namespace siet
