#include "siet/adresy.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>

#include <boost/asio/ip/address.hpp>
#include <boost/url/parse.hpp>
#include <curl/curl.h>
#include <idn2.h>

#include "jadro/text.hpp"

namespace siet {

std::string_view api_orez(std::string_view a) {
  a = jadro::orez(a);
  while (!a.empty() && a.back() == '/') a.remove_suffix(1);
  return a;
}

std::string socket_adresa_zostav(std::string_view api_zaklad, std::string_view cesta) {
  std::string a(api_orez(api_zaklad));
  if (a.starts_with("https://")) {
    a = "wss://" + a.substr(8);
  } else if (a.starts_with("http://")) {
    a = "ws://" + a.substr(7);
  }
  return a + std::string(cesta);
}

bool miestny_hostitel_je(std::string_view hostitel) {
  std::string h(hostitel);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  for (auto& c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (h == "localhost") return true;
  boost::system::error_code ec;
  const auto adr = boost::asio::ip::make_address(h, ec);
  return !ec && adr.is_loopback();
}

namespace {
std::atomic<bool> len_tento_pocitac{false};
}  // namespace

void len_tento_pocitac_nastav(bool zapnute) { len_tento_pocitac = zapnute; }

bool hostitel_dovoleny(std::string_view hostitel) {
  return !len_tento_pocitac.load() || miestny_hostitel_je(hostitel);
}

bool miestna_nesifrovana_adresa_je(std::string_view adresa) {
  auto u = boost::urls::parse_absolute_uri(adresa);
  if (!u) return false;
  const auto schema = u->scheme_id();
  if (schema != boost::urls::scheme::http && schema != boost::urls::scheme::ws) return false;
  return u->has_authority() && miestny_hostitel_je(u->encoded_host());
}

namespace {

std::string male(std::string_view s) {
  std::string v(s);
  for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v;
}

// The percent-encode sets of the URL standard for the three parts that
// carry free text. C0 controls, the blank, DEL and every byte of a non-ASCII
// character belong to all three; "%" to none, so what is encoded stays so.
enum class Sada { cesta, dotaz, fragment };

bool kodovat(unsigned char c, Sada sada) {
  if (c <= 0x20 || c >= 0x7f) return true;
  switch (sada) {
    case Sada::fragment:
      return c == '"' || c == '<' || c == '>' || c == '`';
    case Sada::dotaz:
      return c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case Sada::cesta:
      return c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
  }
  return true;
}

std::string zakoduj(std::string_view text, Sada sada) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string v;
  v.reserve(text.size());
  for (const char z : text) {
    const auto c = static_cast<unsigned char>(z);
    if (kodovat(c, sada)) {
      v += '%';
      v += hex[c >> 4];
      v += hex[c & 15];
    } else {
      v += z;
    }
  }
  return v;
}

struct CurlUrlUvolni {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlUvolni>;

// What a browser accepts around and inside a typed address: blanks and
// control characters around it go, tabs and line breaks inside it too.
std::string vycisti(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string v;
  v.reserve(text.size());
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') v += c;
  }
  return v;
}

// Reads the text into the handle (a relative reference is resolved against
// what the handle holds). The blank is let in here and encoded afterwards,
// with the rest of each part, by the standard's sets.
bool curl_citaj(CURLU* h, std::string_view text) {
  const std::string t = vycisti(text);
  if (t.empty() || t.find('\0') != std::string::npos) return false;
  return curl_url_set(h, CURLUPART_URL, t.c_str(), CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

// One part of the handle; nothing when it is absent or cannot be read.
std::optional<std::string> cast(CURLU* h, CURLUPart ktora, unsigned int priznaky = 0) {
  char* s = nullptr;
  if (curl_url_get(h, ktora, &s, priznaky) != CURLUE_OK || !s) return std::nullopt;
  std::string v(s);
  curl_free(s);
  return v;
}

}  // namespace

std::optional<std::string> hostitel_normalizuj(std::string_view hostitel) {
  const bool ascii = std::all_of(hostitel.begin(), hostitel.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return male(hostitel);
  // UTS 46 without the transitional mapping, as browsers read host names.
  // libidn2 directly: libcurl's own conversion (CURLU_PUNYCODE) reads the
  // name in the process's locale and fails for it under "C".
  char* vystup = nullptr;
  const std::string vstup(hostitel);
  if (vstup.find('\0') != std::string::npos ||
      idn2_to_ascii_8z(vstup.c_str(), &vystup, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK || !vystup) {
    return std::nullopt;
  }
  std::string v = male(vystup);
  idn2_free(vystup);
  return v;
}

std::optional<Adresa> Adresa::z_handle(void* handle) {
  auto* h = static_cast<CURLU*>(handle);
  Adresa a;
  const auto schema = cast(h, CURLUPART_SCHEME);
  if (!schema) return std::nullopt;
  a.schema_ = male(*schema);
  if (auto hostitel = cast(h, CURLUPART_HOST)) {
    auto normalny = hostitel_normalizuj(*hostitel);
    if (!normalny) return std::nullopt;
    if (*normalny != *hostitel && curl_url_set(h, CURLUPART_HOST, normalny->c_str(), 0) != CURLUE_OK) return std::nullopt;
    a.hostitel_ = std::move(*normalny);
  }
  auto text = cast(h, CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  const auto cesta = cast(h, CURLUPART_PATH);
  if (!text || !cesta) return std::nullopt;
  // An empty query or fragment is none: libcurl writes neither "?" nor "#".
  auto dotaz = cast(h, CURLUPART_QUERY);
  if (dotaz && dotaz->empty()) dotaz.reset();
  auto fragment = cast(h, CURLUPART_FRAGMENT);
  if (fragment && fragment->empty()) fragment.reset();
  // The text ends with the path, query and fragment as given; what stands
  // before them (scheme and authority) is kept as libcurl writes it.
  std::string koniec = *cesta;
  if (dotaz) koniec += "?" + *dotaz;
  if (fragment) koniec += "#" + *fragment;
  if (!text->ends_with(koniec)) return std::nullopt;
  a.pred_cestou_ = text->substr(0, text->size() - koniec.size());
  // The parts are encoded here: libcurl's own encoding is not the
  // standard's (a blank in the query becomes "+", quotes and angle brackets
  // stay, and setting a part writes its hexadecimal digits small).
  a.cesta_ = zakoduj(*cesta, Sada::cesta);
  if (dotaz) a.dotaz_ = zakoduj(*dotaz, Sada::dotaz);
  if (fragment) a.fragment_ = zakoduj(*fragment, Sada::fragment);
  a.zloz();
  return a;
}

std::optional<Adresa> Adresa::citaj(std::string_view text) {
  const CurlUrl h(curl_url());
  if (!h || !curl_citaj(h.get(), text)) return std::nullopt;
  return z_handle(h.get());
}

std::optional<Adresa> Adresa::vyries(std::string_view odkaz) const {
  const CurlUrl h(curl_url());
  if (!h || !curl_citaj(h.get(), text_) || !curl_citaj(h.get(), odkaz)) return std::nullopt;
  return z_handle(h.get());
}

void Adresa::zloz() {
  text_ = pred_cestou_ + cesta_;
  if (dotaz_) text_ += "?" + *dotaz_;
  if (fragment_) text_ += "#" + *fragment_;
}

Adresa Adresa::s_cestou_bez_dotazu(std::string_view cesta) const {
  Adresa a = *this;
  a.cesta_ = zakoduj(cesta, Sada::cesta);
  a.dotaz_.reset();
  a.zloz();
  return a;
}

Adresa Adresa::bez_dotazu() const {
  Adresa a = *this;
  a.dotaz_.reset();
  a.zloz();
  return a;
}

Adresa Adresa::bez_dotazu_a_fragmentu() const {
  Adresa a = bez_dotazu();
  a.fragment_.reset();
  a.zloz();
  return a;
}

Adresa Adresa::s_fragmentom(std::string_view fragment) const {
  Adresa a = *this;
  a.fragment_ = zakoduj(fragment, Sada::fragment);
  a.zloz();
  return a;
}

bool Adresa::hostitel_ip_je() const {
  if (!hostitel_) return false;
  std::string_view h = *hostitel_;
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  boost::system::error_code ec;
  boost::asio::ip::make_address(h, ec);
  return !ec;
}

bool Adresa::miestna_nesifrovana_je() const {
  return schema_ == "http" && hostitel_ && miestny_hostitel_je(*hostitel_);
}

std::string riadiace_odstran(std::string_view text) {
  std::string vysledok;
  vysledok.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t od = i;
    const char32_t c = jadro::utf8_dalsi(text, i);
    if (c < 32 || (c >= 127 && c <= 159) || jadro::formatovaci_znak_je(c)) continue;
    vysledok.append(text.substr(od, i - od));
  }
  return vysledok;
}

}  // namespace siet
