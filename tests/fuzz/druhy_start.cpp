// The message a later start sends over the single-instance socket: any
// bytes read without a crash, and a message that reads is sent again the
// same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platforma/linux/jedina_instancia.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto start = platforma::druhy_start_dekoduj(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!start) return 0;
  const auto znova = platforma::druhy_start_dekoduj(platforma::druhy_start_zakoduj(*start));
  if (!znova || znova->argumenty != start->argumenty || znova->priecinok != start->priecinok) std::abort();
  return 0;
}
