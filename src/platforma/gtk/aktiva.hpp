// Files embedded in the program at build time, Brotli-compressed: the client
// interface's three files and the icons. Each is decompressed on its first
// request and kept.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platforma {

struct Aktivum {
  std::string_view cesta;  // "/index.html", "/assets/…", "/lista.png"
  std::string_view typ;    // content type
  const unsigned char* data;
  std::size_t dlzka;          // stored (compressed) bytes
  std::size_t povodna_dlzka;  // plain bytes
};

// The interface's files in the order of the table, and the icons.
std::span<const Aktivum> aktiva_rozhrania();
std::span<const Aktivum> aktiva_ikon();

// The plain bytes of the entry at the path, or null when the table has none
// or it cannot be decompressed. Callable from any thread.
const std::string* aktivum_obsah(std::span<const Aktivum> tabulka, std::string_view cesta);

}  // namespace platforma
