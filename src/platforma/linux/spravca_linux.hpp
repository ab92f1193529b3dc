// The administrator confirmation on Linux: polkit asks for the administrator's
// password through pkexec, which then runs a program that does nothing.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platforma/spravca.hpp"

namespace platforma {

// How pkexec is run. The prompt is the last argument of the program run as
// administrator (it ignores it), so the dialog's command line shows it.
struct SpravcaProgram {
  std::string cesta = "/usr/bin/pkexec";
  // pkexec's own options and the program it runs, before the prompt. Without
  // an agent of the desktop it fails rather than asking on a terminal.
  std::vector<std::string> argumenty = {"--disable-internal-agent", "/bin/true"};
  // The dialog waits for a person; a child that outlives this is ended.
  std::chrono::milliseconds limit = std::chrono::minutes(10);
};

std::shared_ptr<SpravcaPotvrdenie> spravca_linux(SpravcaProgram program = {});

}  // namespace platforma
