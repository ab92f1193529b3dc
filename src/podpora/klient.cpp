/*
 * Builds the HTTP pieces the support code shares. Each request gets a fresh client with a 12 s
 * limit that follows redirects. The device description is made from the machine's model and the
 * build's OS and version. The file also holds the server call that revokes a permanent grant, and
 * an RFC 3339 reader that turns the server's times into Unix seconds, computed by hand from the
 * date fields.
 */
#include "podpora/klient.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "jadro/text.hpp"
#include "konfig.hpp"
#include "platforma/system.hpp"

namespace podpora {

// The version is `konfig::verzia`, appended after the slash.
std::string user_agent_podpory() { return std::string("Tellavora-podpora/") + konfig::verzia; }

siet::HttpKlient klient_podpory_zostav() {
  // The limit covers the whole request; redirects are followed.
  return siet::HttpKlient({.tls = siet::tls_konfig_zostav(),
                             .limit = std::chrono::seconds(12),
                             .user_agent = user_agent_podpory(),
                             .presmerovania = true});
}

namespace {

std::string subor_text(const char* cesta) {
  std::ifstream f(cesta, std::ios::binary);
  // A missing or unreadable file gives an empty text, so `model_zisti` moves on to the next path.
  if (!f) return {};
  std::stringstream s;
  s << f.rdbuf();
  std::string t = s.str();
  // The device tree's model ends in a NUL.
  t.erase(std::find(t.begin(), t.end(), '\0'), t.end());
  // Repaired to valid UTF-8 and trimmed, since the text is sent in a JSON body.
  return std::string(jadro::orez(jadro::utf8_oprav(t)));
}

// Reads `dlzka` digits from `od` as a number, or -1 if any of them is missing or not a digit; e.g.
// ("12:34", 3, 2) → 34.
int cislo(std::string_view t, std::size_t od, std::size_t dlzka) {
  int v = 0;
  for (std::size_t i = od; i < od + dlzka; ++i) {
    if (i >= t.size() || t[i] < '0' || t[i] > '9') return -1;
    v = v * 10 + (t[i] - '0');
  }
  return v;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t dni_od_epochy(std::int64_t r, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day falls at a year's end. Tracing 1970-03-01: r 1970,
  // era 4, yoe 370, doy 0, doe 135139, and 584388 + 135139 − 719468 = 59.
  r -= m <= 2;
  const std::int64_t era = (r >= 0 ? r : r - 399) / 400;
  const auto yoe = static_cast<unsigned>(r - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// 2000 and 2024 are leap years; 1900 is not.
bool priestupny(int r) { return (r % 4 == 0 && r % 100 != 0) || r % 400 == 0; }

}  // namespace

std::string model_zisti() {
  // The first non-empty text wins.
  for (const char* cesta : {"/sys/class/dmi/id/product_name", "/proc/device-tree/model"}) {
    if (auto t = subor_text(cesta); !t.empty()) return t;
  }
  return "PC";
}

nlohmann::ordered_json zariadenie_popis_zostav() {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["nazov"] = model_zisti();
  o["os"] = platforma::os_nazov;
  o["verzia"] = konfig::verzia;
  return o;
}

boost::asio::awaitable<bool> trvaly_pristup_odvolaj(jadro::Prostredie& prostredie, std::string api,
                                                   std::string podpora_id, std::string tajomstvo,
                                                   std::uint64_t grant, std::string dovod) {
  nlohmann::ordered_json telo = nlohmann::ordered_json::object();
  telo["trvaly"] = grant;
  telo["dovod"] = dovod;
  auto p = siet::HttpPoziadavka::post_json(api + "/api/pair/podpora/trvaly/zrus?id=" + podpora_id,
                                             telo.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  p.s_tokenom(tajomstvo);
  const auto klient = klient_podpory_zostav();
  const siet::HttpVysledok v = co_await klient.posli(prostredie, std::move(p));
  // True only for a received 2xx; a transport failure and any other status both give false.
  co_return v && v.odpoved->uspech();
}

std::optional<std::int64_t> rfc3339_citaj(std::string_view t) {
  // 2026-12-14T15:04:05[.123](Z|+01:00)
  if (t.size() < 20) return std::nullopt;
  const int r = cislo(t, 0, 4), m = cislo(t, 5, 2), d = cislo(t, 8, 2);
  const int h = cislo(t, 11, 2), mi = cislo(t, 14, 2), s = cislo(t, 17, 2);
  if (t[4] != '-' || t[7] != '-' || t[13] != ':' || t[16] != ':') return std::nullopt;
  if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return std::nullopt;
  // `cislo`'s -1 for bad digits fails these range checks; `s` up to 60 admits a leap second.
  if (r < 0 || m < 1 || m > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60) {
    return std::nullopt;
  }
  static constexpr int dni_mesiaca[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int max_den = dni_mesiaca[m - 1] + (m == 2 && priestupny(r) ? 1 : 0);
  if (d > max_den) return std::nullopt;
  std::size_t i = 19;
  // Fraction digits only advance `i`; their value is dropped.
  if (i < t.size() && t[i] == '.') {
    ++i;
    const std::size_t od = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == od) return std::nullopt;
  }
  if (i >= t.size()) return std::nullopt;
  std::int64_t posun = 0;
  if (t[i] == 'Z' || t[i] == 'z') {
    ++i;
  } else if (t[i] == '+' || t[i] == '-') {
    // An offset must be exactly the last six characters, in the form "+hh:mm".
    if (t.size() - i != 6 || t[i + 3] != ':') return std::nullopt;
    const int ph = cislo(t, i + 1, 2), pm = cislo(t, i + 4, 2);
    if (ph < 0 || ph > 23 || pm < 0 || pm > 59) return std::nullopt;
    posun = (ph * 3600 + pm * 60) * (t[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  // The offset is subtracted: "1970-01-01T01:00:00+01:00" gives 3600 − 3600 = 0.
  return dni_od_epochy(r, static_cast<unsigned>(m), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s -
         posun;
}

}  // namespace podpora
