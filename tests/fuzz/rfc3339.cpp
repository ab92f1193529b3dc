// The RFC 3339 reader of the support answers' dates.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "podpora/klient.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)podpora::rfc3339_citaj(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
