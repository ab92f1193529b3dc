// The page-load and navigation handlers of the window `main`, and the watcher
// of an attendance code page that did not move on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "konfig.hpp"
#include "jadro/nastavenia.hpp"
#include "platforma/shell.hpp"

namespace kiosk {

// The domain of the outside sign-in service the attendance site sends its
// users to (a build setting): a page on it, while the content is the
// terminal, means the terminal lost its sign-in.
inline constexpr std::string_view prihlasovacia_sluzba = konfig::prihlasovacia_sluzba;

// The content address, normalised (see siet::Adresa): `url_po_sparovani`
// when it parses, else `url`.
std::optional<std::string> obsah_adresa(const jadro::Nastavenia& n);

// Whether a finished load of the page means a lost sign-in of the content.
bool vypadok_je(std::string_view stranka, std::string_view obsah);

// The page's address with its path replaced (and its query removed); nothing
// when it does not parse.
std::optional<std::string> adresa_s_cestou(std::string_view adresa, std::string_view cesta);

// Called by the shell when a page of `main` starts and finishes loading:
// journals it, keeps the address in `Beh`, re-applies the zoom and starts the
// watchers of a lost sign-in and of a code page that stayed.
void stranka_nacitana_obsluz(jadro::Aplikacia& app, const std::string& adresa, platforma::Nacitanie druh);

// Called before every navigation of `main`: the settings sentinel is refused
// and opens the settings window; everything else is journalled and allowed.
bool navigacia_obsluz(jadro::Aplikacia& app, const std::string& adresa);

// Two seconds after a code page loaded: moves `main` on to the terminal
// address when the store holds its cookies, else to the bare kiosk page.
boost::asio::awaitable<void> kodova_stranka_strez(jadro::Aplikacia& app, std::string terminal);

}  // namespace kiosk
