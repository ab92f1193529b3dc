// The reader of the device assignment ("/api/pair/me" answers).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sprava/priradenie.hpp"

// When the reader yields a state, it is also passed to znacka_zo_stavu, so that step sees every
// input the reader accepts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto vysledok = sprava::priradenie_citaj(text);
  if (vysledok.stav) (void)sprava::znacka_zo_stavu(*vysledok.stav);
  return 0;
}
