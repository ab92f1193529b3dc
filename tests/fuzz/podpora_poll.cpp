// The answers of the support poll, read as the poll cycle reads them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "jadro/json.hpp"
#include "podpora/dopyt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto j = jadro::json_citaj(std::string_view(reinterpret_cast<const char*>(data), size));
  if (j) (void)podpora::poll_precitaj(*j);
  return 0;
}
