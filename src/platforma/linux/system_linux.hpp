// The machine's facts on Linux: /proc, /sys, statvfs, /etc/os-release and the
// "/etc/localtime" link.
#pragma once

#include <memory>

#include "platforma/system.hpp"

namespace platforma {

std::shared_ptr<System> system_linux();

}  // namespace platforma
