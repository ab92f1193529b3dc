/*
 * Looks up an embedded file by path and Brotli-decompresses it on first request. The result is
 * cached in a process-wide map under a mutex, keyed by the data pointer, so later calls return the
 * same string.
 */
#include "platforma/gtk/aktiva.hpp"

#include <brotli/decode.h>

#include <map>
#include <memory>
#include <mutex>

namespace platforma {

const std::string* aktivum_obsah(std::span<const Aktivum> tabulka, std::string_view cesta) {
  const Aktivum* najdene = nullptr;
  for (const auto& a : tabulka) {
    // With duplicate paths, the last entry in the table wins.
    if (a.cesta == cesta) najdene = &a;
  }
  if (!najdene) return nullptr;
  static std::mutex zamok;
  static std::map<const unsigned char*, std::unique_ptr<std::string>> rozbalene;
  std::lock_guard g(zamok);
  auto& miesto = rozbalene[najdene->data];
  if (!miesto) {
    auto obsah = std::make_unique<std::string>(najdene->povodna_dlzka, '\0');
    std::size_t dlzka = obsah->size();
    if (BrotliDecoderDecompress(najdene->dlzka, najdene->data, &dlzka,
                                reinterpret_cast<std::uint8_t*>(obsah->data())) != BROTLI_DECODER_RESULT_SUCCESS ||
        dlzka != najdene->povodna_dlzka) {
      rozbalene.erase(najdene->data);
      return nullptr;
    }
    miesto = std::move(obsah);
  }
  return miesto.get();
}

}  // namespace platforma
