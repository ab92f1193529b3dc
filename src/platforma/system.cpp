#include "platforma/system.hpp"

#include <limits>

namespace platforma {

namespace {

std::string_view orez_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The value of KEY=VALUE in os-release syntax, its quotes removed.
std::optional<std::string> os_hodnota(std::string_view text, std::string_view kluc) {
  while (!text.empty()) {
    const auto k = text.find('\n');
    std::string_view riadok = orez_ascii(text.substr(0, k));
    text = k == std::string_view::npos ? std::string_view() : text.substr(k + 1);
    if (riadok.size() <= kluc.size() || !riadok.starts_with(kluc) || riadok[kluc.size()] != '=') continue;
    std::string_view h = riadok.substr(kluc.size() + 1);
    if (h.size() >= 2 && (h.front() == '"' || h.front() == '\'') && h.back() == h.front()) {
      h = h.substr(1, h.size() - 2);
    }
    std::string v;
    for (std::size_t i = 0; i < h.size(); ++i) {
      if (h[i] == '\\' && i + 1 < h.size()) ++i;
      v += h[i];
    }
    return v;
  }
  return std::nullopt;
}

}  // namespace

std::string pasmo_z_odkazu(std::string_view ciel) {
  const auto k = ciel.rfind("zoneinfo/");
  if (k == std::string_view::npos) return std::string(ciel);
  return std::string(ciel.substr(k + 9));
}

std::string os_z_os_release(std::string_view text) {
  if (auto p = os_hodnota(text, "PRETTY_NAME"); p && !p->empty()) return *p;
  auto meno = os_hodnota(text, "NAME");
  if (!meno || meno->empty()) return {};
  if (auto v = os_hodnota(text, "VERSION_ID"); v && !v->empty()) return *meno + " " + *v;
  return *meno;
}

std::optional<std::int64_t> proc_pole(std::string_view text, std::string_view pole) {
  while (!text.empty()) {
    const auto k = text.find('\n');
    std::string_view riadok = text.substr(0, k);
    text = k == std::string_view::npos ? std::string_view() : text.substr(k + 1);
    if (!riadok.starts_with(pole)) continue;
    riadok.remove_prefix(pole.size());
    if (!riadok.empty() && riadok.front() != ' ' && riadok.front() != '\t' && !pole.ends_with(':')) continue;
    riadok = orez_ascii(riadok);
    std::int64_t v = 0;
    std::size_t i = 0;
    for (; i < riadok.size() && riadok[i] >= '0' && riadok[i] <= '9'; ++i) {
      if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, riadok[i] - '0', &v)) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    const std::string_view jednotka = orez_ascii(riadok.substr(i));
    if (jednotka == "kB") {
      if (__builtin_mul_overflow(v, 1024, &v)) return std::nullopt;
    } else if (!jednotka.empty()) {
      return std::nullopt;
    }
    return v;
  }
  return std::nullopt;
}

}  // namespace platforma
