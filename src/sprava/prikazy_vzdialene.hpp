// The server's remote commands: running one, and reporting its result.
#pragma once

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"

namespace sprava {

// Runs one command text ("name" or "name:argument") with a settings copy
// taken after the assignment was applied; answers one Slovak result line.
boost::asio::awaitable<std::string> prikaz_vykonaj(jadro::Aplikacia& app, std::string prikaz,
                                                  jadro::Nastavenia nastavenia);

// Reports a command and its result to "/api/pair/prikaz-hotovo"; the answer
// and any failure are dropped.
boost::asio::awaitable<void> prikaz_hotovo_posli(jadro::Aplikacia& app, std::string api, std::string token,
                                                std::string prikaz, std::string vysledok);

// The command text as it may be journalled, stored and sent: the argument of
// `nastav_pin` (a PIN) masked as "…".
std::string prikaz_zamaskuj(std::string_view prikaz);

}  // namespace sprava
