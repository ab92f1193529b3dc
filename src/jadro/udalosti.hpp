// The four events without payload through which the program tells the
// interface which status to read again.
#pragma once

#include "jadro/aplikacia.hpp"

namespace jadro {

inline void stav_oznam(Aplikacia& app) { app.shell().udalost_posli("stav"); }
inline void podpora_oznam(Aplikacia& app) { app.shell().udalost_posli("podpora"); }
inline void plocha_oznam(Aplikacia& app) { app.shell().udalost_posli("plocha"); }
inline void aktualizacia_oznam(Aplikacia& app) { app.shell().udalost_posli("aktualizacia"); }

}  // namespace jadro
