// The reader of the administration server's HTTP `date` header: the first
// eight bytes are the local time in milliseconds, the rest the header value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "sprava/hliadka.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int64_t lokalne_ms = 1'765'716'720'000;
  if (size >= sizeof lokalne_ms) {
    std::memcpy(&lokalne_ms, data, sizeof lokalne_ms);
    data += sizeof lokalne_ms;
    size -= sizeof lokalne_ms;
  }
  (void)sprava::odchylka_zisti(std::string_view(reinterpret_cast<const char*>(data), size), lokalne_ms);
  return 0;
}
