#include "sprava/diagnostika.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace sprava {

std::optional<boost::asio::ip::address_v4> ip_miestna_zisti() {
  ifaddrs* zoznam = nullptr;
  if (::getifaddrs(&zoznam) != 0) return std::nullopt;
  std::optional<boost::asio::ip::address_v4> vysledok;
  for (const ifaddrs* i = zoznam; i != nullptr && !vysledok; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    vysledok = boost::asio::ip::address_v4(ntohl(a->sin_addr.s_addr));
  }
  ::freeifaddrs(zoznam);
  return vysledok;
}

boost::asio::awaitable<jadro::Odpoved> diagnostika(jadro::Aplikacia&) {
  // The probes of the API and kiosk hosts come with the network diagnosis;
  // until then the report holds the device's own address only and is not
  // stored as the last diagnosis.
  const auto ip = ip_miestna_zisti();
  co_return jadro::Odpoved::uspech(ip ? "IP " + ip->to_string() : std::string("bez siete"));
}

}  // namespace sprava
