// Facts about the platform the program runs on, as it reports them.
#pragma once

namespace platforma {

// The operating system's name in the start line, the device description and
// the permanent-access status.
inline constexpr const char* os_nazov = "linux";

}  // namespace platforma
