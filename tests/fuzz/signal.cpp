// The frames of the server-nudge socket and of the support signal socket.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sprava/signal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)sprava::signal_poll_rozpoznaj(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
