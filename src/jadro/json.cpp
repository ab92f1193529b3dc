/*
 * Reads JSON from outside the program. One linear scan counts brackets outside strings, so deep
 * nesting is refused before nlohmann's recursive parser runs. Parsing does not throw, and the
 * member helpers answer null or nothing instead of failing.
 */
#include "jadro/json.hpp"

namespace jadro {

bool json_hlbka_v_medziach(std::string_view text, std::size_t max) {
  std::size_t hlbka = 0;
  bool v_retazci = false;
  bool escape = false;
  for (const char c : text) {
    if (v_retazci) {
      if (escape) {
        // The character after a backslash is skipped, so an escaped quote does not end the string.
        escape = false;
      } else if (c == '\\') {
        escape = true;
      } else if (c == '"') {
        v_retazci = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        v_retazci = true;
        break;
      case '[':
      case '{':
        // With max 64, the 65th open bracket refuses the text.
        if (++hlbka > max) return false;
        break;
      case ']':
      case '}':
        // Stray closers never push the depth below zero; the text need not be valid JSON.
        if (hlbka > 0) --hlbka;
        break;
      default:
        break;
    }
  }
  return true;
}

std::optional<nlohmann::json> json_citaj(std::string_view text) {
  if (!json_hlbka_v_medziach(text)) return std::nullopt;
  // With exceptions off, invalid text yields a discarded value instead of throwing.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

const nlohmann::json* json_clen(const nlohmann::json& o, const char* kluc) {
  if (!o.is_object()) return nullptr;
  const auto it = o.find(kluc);
  return it == o.end() ? nullptr : &*it;
}

std::optional<std::uint64_t> json_nezaporne_cele(const nlohmann::json& o, const char* kluc) {
  const nlohmann::json* v = json_clen(o, kluc);
  if (!v) return std::nullopt;
  // Negative integers fall through to nothing.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace jadro
