#include "sprava/parovanie.hpp"

namespace sprava {

boost::asio::awaitable<jadro::Odpoved> sparuj(jadro::Aplikacia&, std::string, std::optional<std::string>) {
  co_return jadro::Odpoved::odmietnutie("Nepodarilo sa spojiť so serverom. Skontroluj sieť.");
}

}  // namespace sprava
