// Small text helpers shared by every subsystem.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jadro {

// The lines of a text: a line ends at each line feed, a carriage return right
// before the line feed is dropped, a final line feed starts no empty line, an
// empty text has no lines.
std::vector<std::string> riadky_rozdel(std::string_view text);

// Lower-case hexadecimal text of bytes, two digits a byte.
std::string hex_zakoduj(std::span<const std::uint8_t> bajty);
std::string hex_zakoduj(std::string_view bajty);

// Whether the bytes are well-formed UTF-8.
bool utf8_platne(std::string_view text);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string utf8_oprav(std::string_view text);

// The text cut to at most `max_bajtov` bytes: when longer, it keeps what fits
// before a character boundary and ends in "…" (3 bytes), the ellipsis
// included in the count. Well-formed UTF-8 assumed; `max_bajtov` at least 3.
std::string utf8_skrat(std::string_view text, std::size_t max_bajtov);

// The longest server-given text (an error message, a name) that goes into
// the journal, a status or the interface, in bytes.
inline constexpr std::size_t text_servera_max = 500;

// A server-given text as it may stand in the journal, a status or the
// interface: ill-formed UTF-8 replaced and cut to `text_servera_max` bytes
// at a character boundary, ending in "…" when cut. Only the part that can
// be kept is looked at, so a text of any size costs the same.
std::string text_servera_skrat(std::string_view text);

// Decodes one code point at text[i] (well-formed UTF-8 assumed; an ill-formed
// byte decodes as itself) and advances i past it.
char32_t utf8_dalsi(std::string_view text, std::size_t& i);

// Unicode white space (the White_Space property).
bool medzera_je(char32_t c);

// The text without Unicode white space at both ends.
std::string_view orez(std::string_view text);

// The text without its control characters (code points below 32 and from
// 127 to 159), cut after `max_znakov` kept characters. Well-formed UTF-8
// assumed.
std::string riadiace_vynechaj(std::string_view text, std::size_t max_znakov);

// Unicode format characters (general category Cf, Unicode 15.1): soft
// hyphen, bidirectional controls, zero-width characters, tags and the like.
// Invisible, they can make a text look other than it is.
bool formatovaci_znak_je(char32_t c);

}  // namespace jadro
