#include "siet/adresy.hpp"

#include <atomic>
#include <cctype>

#include <boost/asio/ip/address.hpp>
#include <boost/url/parse.hpp>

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
