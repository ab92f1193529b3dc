// The device's own facilities that the administration link uses: the screen,
// the machine's facts, the remote-help applications and the local address.
// The application gets this system's implementations; tests put fakes in.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <boost/asio/ip/address_v4.hpp>

#include "jadro/aplikacia.hpp"
#include "platforma/obrazovka.hpp"
#include "platforma/programy.hpp"
#include "platforma/system.hpp"

namespace sprava {

struct Zariadenie {
  std::shared_ptr<platforma::Obrazovka> obrazovka;
  std::shared_ptr<platforma::System> system;
  std::shared_ptr<platforma::Programy> programy;
  // The device's IPv4 address (`ip_miestna_zisti` unless replaced).
  std::function<std::optional<boost::asio::ip::address_v4>()> miestna_ip;
};

// The facilities of this application; what was never set is this system's.
Zariadenie zariadenie(jadro::Aplikacia& app);

// Replaces the facilities; an empty member keeps this system's.
void zariadenie_nastav(jadro::Aplikacia& app, Zariadenie z);

}  // namespace sprava
