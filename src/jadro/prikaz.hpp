// The command dispatcher: the one door from the interface to the program.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "jadro/aplikacia.hpp"
#include "jadro/odpoved.hpp"

namespace jadro {

// One command call as the shell's bridge hands it over.
struct VolaniePrikazu {
  std::string nazov;
  nlohmann::json argumenty;  // one object of named arguments
  std::string okno;          // label of the calling window
  // Takes exactly one answer; may be called from any thread.
  std::function<void(Odpoved)> odpovedz;
};

// Picks the command by its exact name and answers it, at once (on the main
// thread) or from a task. Answers false when no command has that name; the
// resolver is then not called.
bool prikaz_obsluz(Aplikacia& app, VolaniePrikazu volanie);

}  // namespace jadro
