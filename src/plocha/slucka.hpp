// One connection of a session: the device's hello, keep-alive, the
// technician's messages under the admission and consent-scope gates, the
// request to the person at the computer, the one-hour limit and every way a
// connection ends.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "plocha/spojenie.hpp"
#include "plocha/stav.hpp"
#include "plocha/subory.hpp"

namespace plocha {

enum class Pripojenie { caka_nastavenie, pripojeny, nepripojeny };

// The per-connection record, made afresh for every connection.
struct SpojenieRelacie {
  std::string technik;
  std::string zaklad;
  bool obraz = true, ovladanie = true, subory = true;
  Pripojenie pripojeny = Pripojenie::caka_nastavenie;
  std::optional<std::string> ziadost_druh;
  std::optional<std::chrono::steady_clock::time_point> cakanie_servera;
  std::optional<std::chrono::steady_clock::time_point> cakanie_pritomnosti;
  std::optional<std::int64_t> bez_obsluhy_od;
  bool vstup_videny = false;
  PrenosySuborov prenosy;
  // The technician and the journal were told that the person's use of the
  // pointer drops the technician's: once a session, so the connect loop
  // carries it from one connection to the next.
  bool mys_osoby_oznamena = false;
};

struct VysledokSpojenia {
  bool vypadok = false;  // true: reconnect; false: the session ends
  std::string text;      // the error text or the end reason
};

// Admits the technician: the status, the live session's facts, the kiosk
// unlock on the first admission, the support tasks woken.
void pripojeny_nastav(jadro::Aplikacia& app, SpojenieRelacie& s);
// Withdraws the admission; the kiosk locks again when it had been admitted.
void pristup_odober(jadro::Aplikacia& app, SpojenieRelacie& s);

boost::asio::awaitable<VysledokSpojenia> relacia_obsluz(jadro::Aplikacia& app, SoketRelacie& soket,
                                                        std::chrono::steady_clock::time_point start,
                                                        SpojenieRelacie& s, const Zastavenie& zastavenie);

// The "info" of this computer now.
std::string info_text();

}  // namespace plocha
