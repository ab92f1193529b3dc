// The application's restart: the program's own exit, after which the program
// entry starts the installed program again with the same arguments.
#pragma once

#include <functional>

#include "jadro/aplikacia.hpp"

namespace jadro {

// Records the restart and asks the shell to exit with status 0 (the exit
// guard still ends a running session first). Callable from any thread.
void restart_ziadaj(Aplikacia& app);

// Whether a restart was asked for in this process.
bool restart_ziadany();

// What undoes the change that the restart was to bring in (an update puts
// the old program folder back), run by the program entry when starting the
// installed program failed; the last one set holds.
void restart_navrat_nastav(std::function<void()> navrat);
// Runs it (once) and answers whether one was set.
bool restart_navrat();

}  // namespace jadro
