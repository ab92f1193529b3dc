// The settings file's reader: any text reads without a crash, and settings it
// accepts are written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "jadro/nastavenia.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto nastavenia = jadro::nastavenia_precitaj(text);
  if (!nastavenia) return 0;
  if (jadro::nastavenia_precitaj(jadro::nastavenia_text(*nastavenia)) != nastavenia) std::abort();
  return 0;
}
