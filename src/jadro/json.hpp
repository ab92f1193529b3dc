// Reading JSON that comes from outside the program (servers, sockets,
// files): nesting is bounded before anything recursive touches the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace jadro {

// Deeper values than this are refused as unreadable: no message of any peer
// nests nearly as deep, and copying or comparing a value recurses per level.
inline constexpr std::size_t json_hlbka_max = 64;

// Whether no array or object in the text nests deeper than the limit
// (strings and their escapes are skipped; the text need not be valid JSON).
bool json_hlbka_v_medziach(std::string_view text, std::size_t max = json_hlbka_max);

// The value of the text, or nothing when it is not JSON or nests too deep.
std::optional<nlohmann::json> json_citaj(std::string_view text);

// The member of an object, or null when the value is no object or lacks it.
const nlohmann::json* json_clen(const nlohmann::json& o, const char* kluc);

// The member as a non-negative integer; anything else (a negative or
// fractional number, another type, a missing member) gives nothing.
std::optional<std::uint64_t> json_nezaporne_cele(const nlohmann::json& o, const char* kluc);

}  // namespace jadro
