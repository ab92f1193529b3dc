// The technician's clipboard requests: set the clipboard's text, read it.
// The clipboard is touched on the blocking pool through the platform; each
// success is told to the technician ("udalost") and to the person at the
// computer (a notification).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"
#include "platforma/schranka.hpp"

namespace plocha {

// The clipboard of the platform; process-wide. Until one is set, the
// window-less form answers.
void schranka_platforma_nastav(std::shared_ptr<platforma::Schranka> s);
std::shared_ptr<platforma::Schranka> schranka_platforma();

// The longest clipboard text that travels, in characters.
inline constexpr std::size_t schranka_najviac_znakov = 100000;

// Sets the clipboard; the frames to send: "udalost", or "chyba". Once
// `zastavene` answers true (the session was stopped) the clipboard is no
// longer changed, and a write that did not happen is not told; one that
// took effect before the stop is.
boost::asio::awaitable<std::vector<std::string>> schranka_nastav(jadro::Aplikacia& app, std::string text,
                                                                 std::function<bool()> zastavene = {});
// Reads the clipboard; the frames to send: "schranka" and "udalost", or "chyba".
boost::asio::awaitable<std::vector<std::string>> schranka_precitaj(jadro::Aplikacia& app);

}  // namespace plocha
