// The application's restart: the program's own exit, after which the program
// entry starts the installed program again with the same arguments.
#pragma once

#include "jadro/aplikacia.hpp"

namespace jadro {

// Records the restart and asks the shell to exit with status 0 (the exit
// guard still ends a running session first). Callable from any thread.
void restart_ziadaj(Aplikacia& app);

// Whether a restart was asked for in this process.
bool restart_ziadany();

}  // namespace jadro
