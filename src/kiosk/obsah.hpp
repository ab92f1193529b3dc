// What the window `main` shows: a screen of the embedded interface while the
// device is not paired or has no page, else the page the administration
// assigned (with the device token for allowed hosts), or the attendance
// terminal reached through its code address.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jadro/aplikacia.hpp"
#include "jadro/nastavenia.hpp"

namespace kiosk {

// The address of a route of the embedded interface ("/caka" → the app
// origin, "/#", the route).
std::string trasa_adresa_zostav(std::string_view trasa);

// The text before and after the last "/kiosk/" of the text, or nothing.
std::optional<std::pair<std::string, std::string>> kod_kiosku_najdi(std::string_view text);

// Whether the path of an address, without its trailing "/", ends in "/kiosk/"
// and six ASCII digits. The address must be absolute, with neither query nor
// fragment, so that the code is read from the same place the attendance
// pairing reads it (an address with the code in its query is a plain page).
// The one rule of the content choice, the page-load handler and the
// watchdog.
bool kodova_adresa_je(std::string_view adresa);

// Whether the host is one of the allowed domains or lies below one of them
// (letter case ignored; a name with diacritics compared in its ASCII form).
// An empty entry matches nothing; an IP host matches only an entry equal
// to it.
bool hostitel_povoleny(std::string_view hostitel, const std::vector<std::string>& domeny);

// Whether a page address may carry the device token: its host is allowed and
// the token travels encrypted (https), or stays on this machine (http to a
// loopback host).
bool tvtok_povoleny(std::string_view adresa, const std::vector<std::string>& domeny);

// The content chosen from the settings.
struct VolbaObsahu {
  enum class Druh {
    nic,          // the stored page is no valid address: nothing changes (the
                  // journal line says so, once for one address)
    trasa,        // a screen of the interface
    stranka,      // the assigned page (token added when allowed)
    po_sparovani, // the terminal address reached by an earlier pairing
    sparovanie,   // a code address: the attendance pairing starts
  };
  Druh druh = Druh::nic;
  std::string adresa;  // what `main` loads (normalised, see siet::Adresa); for
                       // `sparovanie` the code address as stored
  std::string riadok;  // the journal line, empty for none
};

VolbaObsahu obsah_zvol(const jadro::Nastavenia& n);

// Decides from the settings what `main` shows and loads it (the navigation
// runs on the main thread). Callable from any thread; nothing happens
// without the window `main`.
void obsah_zobraz(jadro::Aplikacia& app);

// Loads the address in `main` on the main thread; a missing window or a
// refused navigation is ignored.
void main_naviguj(jadro::Aplikacia& app, std::string adresa);

// Whether the window `main` exists (asked on the main thread).
bool main_existuje(jadro::Aplikacia& app);

}  // namespace kiosk
