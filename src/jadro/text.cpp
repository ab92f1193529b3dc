/*
 * Byte-level text helpers: line splitting, hex encoding, UTF-8 validation, repair and cutting,
 * code point decoding, and white-space, control and format character tests. utf8_dlzka is the
 * single validator. utf8_platne, utf8_oprav and utf8_dalsi all step by the lengths it returns, so
 * they agree on where a character ends. text_servera_skrat chains repair and cutting, and orez and
 * riadiace_vynechaj decode with utf8_dalsi so they keep or drop whole characters.
 */
#include "jadro/text.hpp"

namespace jadro {

std::vector<std::string> riadky_rozdel(std::string_view text) {
  std::vector<std::string> riadky;
  std::size_t zaciatok = 0;
  // The loop condition is why an empty text gives no lines and a final line feed adds no empty
  // line.
  while (zaciatok < text.size()) {
    std::size_t koniec = text.find('\n', zaciatok);
    if (koniec == std::string_view::npos) {
      riadky.emplace_back(text.substr(zaciatok));
      break;
    }
    std::size_t dlzka = koniec - zaciatok;
    // For "a\r\nb", koniec is 2 and dlzka drops from 2 to 1, so the line is "a".
    if (dlzka > 0 && text[koniec - 1] == '\r') --dlzka;
    riadky.emplace_back(text.substr(zaciatok, dlzka));
    zaciatok = koniec + 1;
  }
  return riadky;
}

std::string hex_zakoduj(std::span<const std::uint8_t> bajty) {
  static constexpr char cifry[] = "0123456789abcdef";
  std::string vysledok;
  vysledok.reserve(bajty.size() * 2);
  for (std::uint8_t b : bajty) {
    // High nibble first, so byte 0x3c becomes "3c".
    vysledok.push_back(cifry[b >> 4]);
    vysledok.push_back(cifry[b & 0x0f]);
  }
  return vysledok;
}

std::string hex_zakoduj(std::string_view bajty) {
  // Views the same bytes as unsigned, so bytes above 0x7f index the digit table correctly.
  return hex_zakoduj(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bajty.data()), bajty.size()));
}

namespace {

// Length of the well-formed sequence at text[i], or 0 when it is ill-formed.
std::size_t utf8_dlzka(std::string_view text, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  // min2 and max2 narrow only the second byte. E0 and F0 exclude overlong forms, ED excludes
  // UTF-16 surrogates and F4 excludes code points past U+10FFFF. Lead bytes C0, C1 and F5 to FF
  // fall to the else branch and are rejected.
  unsigned char min2 = 0x80, max2 = 0xbf;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) min2 = 0xa0;
    if (c == 0xed) max2 = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) min2 = 0x90;
    if (c == 0xf4) max2 = 0x8f;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is ill-formed, and no byte past the end is read.
  if (i + n > text.size()) return 0;
  if (b(i + 1) < min2 || b(i + 1) > max2) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xbf) return 0;
  }
  return n;
}

}  // namespace

bool utf8_platne(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_dlzka(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_oprav(std::string_view text) {
  // Well-formed input is copied unchanged without the per-byte pass.
  if (utf8_platne(text)) return std::string(text);
  std::string vysledok;
  vysledok.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_dlzka(text, i);
    if (n == 0) {
      // Each rejected position yields one U+FFFD and advances one byte. "\xE2\x82" at the end of a
      // text becomes two U+FFFD, because the lone continuation byte is rejected on its own.
      vysledok += "\xEF\xBF\xBD";
      ++i;
    } else {
      vysledok.append(text.substr(i, n));
      i += n;
    }
  }
  return vysledok;
}

std::string utf8_skrat(std::string_view text, std::size_t max_bajtov) {
  static constexpr std::string_view vypustka = "\u2026";
  if (text.size() <= max_bajtov) return std::string(text);
  // Leaves room for the 3-byte ellipsis: a bound of 10 starts the cut at byte 7.
  std::size_t n = max_bajtov - vypustka.size();
  // Back to the first byte of the character the cut would split.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) --n;
  std::string vysledok(text.substr(0, n));
  vysledok += vypustka;
  return vysledok;
}

// A 10000-byte text costs the same as a 504-byte one: only the first 504 bytes are repaired, then
// cut to at most 500.
std::string text_servera_skrat(std::string_view text) {
  // A repaired sequence never gets shorter, so a few bytes past the limit
  // tell whether the text must be cut.
  return utf8_skrat(utf8_oprav(text.substr(0, text_servera_max + 4)), text_servera_max);
}

char32_t utf8_dalsi(std::string_view text, std::size_t& i) {
  const std::size_t n = utf8_dlzka(text, i);
  const auto c = static_cast<unsigned char>(text[i]);
  // ASCII and an ill-formed byte both return the byte's own value and advance one byte.
  if (n <= 1) {
    ++i;
    return c;
  }
  // The mask keeps the lead byte's payload bits: 0x1f for 2 bytes, 0x0f for 3, 0x07 for 4. For "é"
  // (C3 A9) this gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t kod = c & (0xff >> (n + 1));
  for (std::size_t k = 1; k < n; ++k) {
    kod = (kod << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
  }
  i += n;
  return kod;
}

bool medzera_je(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

std::string riadiace_vynechaj(std::string_view text, std::size_t max_znakov) {
  std::string ponechane;
  std::size_t pocet = 0;
  for (std::size_t i = 0; i < text.size() && pocet < max_znakov;) {
    const std::size_t zaciatok = i;
    const char32_t c = utf8_dalsi(text, i);
    // A skipped control character does not count toward max_znakov; i has already moved past it.
    if (c < 32 || (c >= 127 && c <= 159)) continue;
    // Copies the character's original bytes rather than re-encoding the code point.
    ponechane.append(text.substr(zaciatok, i - zaciatok));
    ++pocet;
  }
  return ponechane;
}

bool formatovaci_znak_je(char32_t c) {
  struct Rozsah {
    char32_t od, po;
  };
  static constexpr Rozsah cf[] = {
      {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},   {0x06dd, 0x06dd},   {0x070f, 0x070f},
      {0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x180e, 0x180e},   {0x200b, 0x200f},   {0x202a, 0x202e},
      {0x2060, 0x2064},   {0x2066, 0x206f},   {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd},
      {0x110cd, 0x110cd}, {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
      {0xe0020, 0xe007f},
  };
  // The table is sorted, so the scan stops at the first range that starts above c. Nothing below
  // 0xad, the first start, can match.
  if (c < 0xad) return false;
  for (const auto& r : cf) {
    if (c < r.od) return false;
    if (c <= r.po) return true;
  }
  return false;
}

std::string_view orez(std::string_view text) {
  std::size_t zaciatok = 0;
  while (zaciatok < text.size()) {
    std::size_t i = zaciatok;
    // Advances over whole white-space characters only; the first other character ends the prefix.
    if (!medzera_je(utf8_dalsi(text, i))) break;
    zaciatok = i;
  }
  std::size_t koniec = zaciatok;
  for (std::size_t i = zaciatok; i < text.size();) {
    // koniec marks the end of the last non-space character. An all-space text leaves it at
    // zaciatok, which gives an empty view into the argument.
    if (!medzera_je(utf8_dalsi(text, i))) koniec = i;
  }
  return text.substr(zaciatok, koniec - zaciatok);
}

}  // namespace jadro
