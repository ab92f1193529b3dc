// Pages whose process ended without the program asking come back: each
// window loads its page again, at a bounded pace; the session bar follows
// the session's own rules for it.
#pragma once

#include <chrono>

#include "jadro/aplikacia.hpp"
#include "platforma/shell.hpp"

namespace aplikacia {

using jadro::Aplikacia;

// A window loads its page again at most this many times within `obnovy_okno`;
// a page that ends once more is left as it is, and the journal says so.
inline constexpr int obnovy_najviac = 3;
inline constexpr std::chrono::seconds obnovy_okno{60};

// The shell's handler of ended pages (main thread): journals which window
// lost its page and why, and loads the page it showed again.
void stranka_skoncila(Aplikacia& app, platforma::Okno& okno, platforma::KoniecStranky dovod);

}  // namespace aplikacia
