// Remote-help applications on Linux: their packages' absolute paths, started
// by argv as children that are reaped when they end; and the program's own
// restart by its installed path.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platforma/programy.hpp"

namespace platforma {

std::shared_ptr<Programy> programy_linux();

// The absolute path of the running program, read once at start-up (later an
// update may have replaced the file; the path then names the new program).
std::optional<std::string> program_cesta_zisti();

// Replaces the running process with the program at the path and the
// arguments; returns only when that failed, with the system's reason.
std::string program_nahrad(const std::string& cesta, char** argv);

}  // namespace platforma
