// The device state answered by the command `stav`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/jadro.hpp"

namespace aplikacia {

using jadro::Aplikacia;

// One login backup as the state lists it.
struct ZalohaPrehlad {
  std::string nazov;
  std::string vytvorene;  // local "%Y-%m-%d %H:%M"
  std::uint64_t pocet = 0;
};

struct StavZariadenia {
  bool sparovane = false;
  std::string nazov;
  std::int64_t id = 0;
  std::string url;
  std::string api;
  bool kiosk = false;
  std::string znacka;
  std::string verzia;
  std::string ip;  // dotted IPv4, empty when there is none
  jadro::Beh beh;         // the first eight fields are reported
  std::vector<ZalohaPrehlad> zalohy;
  bool ma_vlastny_pin = false;
  bool ukazka = false;
};

// The record from the shared state, the backups file and the local address.
StavZariadenia stav_zariadenia_zostav(Aplikacia& app);

// The answer object, keys in the record's order.
nlohmann::ordered_json stav_zariadenia_json(const StavZariadenia& s);

}  // namespace aplikacia
