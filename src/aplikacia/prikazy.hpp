// The interface's commands: the table of all 37 and the commands whose whole
// work lies in the core.
#pragma once

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"
#include "jadro/prikazy.hpp"

namespace aplikacia {

using jadro::Aplikacia;
using jadro::Odpoved;

// The command with exactly this name, or null.
const jadro::Prikaz* prikaz_najdi(std::string_view nazov);

// Dispatches one call of the interface over the table; false when no command
// has that name.
bool prikaz_obsluz(Aplikacia& app, jadro::VolaniePrikazu volanie);

// The commands of the core.
namespace prikazy {
Odpoved stav(Aplikacia& app);
Odpoved odpoj(Aplikacia& app, const std::string& pin);
Odpoved obnov(Aplikacia& app);
Odpoved ukonci(Aplikacia& app, const std::string& pin);
Odpoved ukazka(Aplikacia& app);
Odpoved over_pin(Aplikacia& app, const std::string& pin);
Odpoved nastav_pin(Aplikacia& app, const std::string& stary, const std::string& novy);
Odpoved priecinok_dat();
Odpoved dennik_posledne();
Odpoved okno_viditelne(Aplikacia& app);
Odpoved zaloha_zmaz(Aplikacia& app, const std::string& nazov);
boost::asio::awaitable<Odpoved> vymaz_vsetko(Aplikacia& app, std::string pin);
}  // namespace prikazy

}  // namespace aplikacia
