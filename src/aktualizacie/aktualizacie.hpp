// The update status and the update overlay's commands.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"

namespace aktualizacie {

struct AktualizaciaStav {
  std::string faza = "nic";  // nic, kontrolujem, aktualne, ponuka, stahujem, instalujem, caka_na_koniec, chyba
  bool ukaz = false;
  std::string aktualna;
  std::string verzia;
  std::string poznamky;
  std::string datum;
  bool dolezita = false;
  int percent = 0;
  std::string chyba;
  std::string kanal;
  std::string aktualizovane_na;
  std::string aktualizovane_poznamky;
  bool relacia = false;

  bool operator==(const AktualizaciaStav&) const = default;
};

nlohmann::ordered_json aktualizacia_stav_json(const AktualizaciaStav& s);

// The update channel: "test" when DORVENTIS_KANAL is "test", else "stabilny".
std::string kanal_zisti();

// The commands of the update overlay.
jadro::Odpoved aktualizacia_stav(jadro::Aplikacia& app);
boost::asio::awaitable<jadro::Odpoved> aktualizacia_teraz(jadro::Aplikacia& app);
jadro::Odpoved aktualizacia_odloz(jadro::Aplikacia& app, bool zajtra);
jadro::Odpoved aktualizacia_zavri(jadro::Aplikacia& app);
boost::asio::awaitable<jadro::Odpoved> aktualizacia_skontroluj(jadro::Aplikacia& app);

}  // namespace aktualizacie
