/*
 * Implements the pure rules declared in pravidla.hpp; none keeps state, so each result depends
 * only on its arguments.
 */
#include "pravidla.hpp"

#include <algorithm>
#include <cstdio>

namespace tv::video {

Velkost velkost_vystupu(int64_t sw, int64_t sh, int64_t maxStrana) {
  const int64_t m = std::max<int64_t>(std::max(sw, sh), 1);
  const double s = maxStrana < m ? static_cast<double>(maxStrana) / static_cast<double>(m) : 1.0;
  auto strana = [](double v) {
    auto n = static_cast<int64_t>(v);  // truncated toward zero
    // Odd sides drop by one and anything under 3 becomes 2: a 1000 x 501 source with maxStrana
    // 2000 keeps s = 1 and gives 1000 x 500.
    return n < 3 ? int64_t{2} : n - (n % 2);
  };
  return {strana(s * static_cast<double>(sw)), strana(s * static_cast<double>(sh))};
}

int64_t fps_obmedz(int32_t fps) { return std::clamp<int64_t>(fps, 5, 60); }

void sada_pripoj(std::span<const uint8_t> sada, std::vector<uint8_t>& von) {
  static constexpr uint8_t kod[4] = {0, 0, 0, 1};
  von.insert(von.end(), kod, kod + 4);
  von.insert(von.end(), sada.begin(), sada.end());
}

void annexb_pripoj(std::span<const uint8_t> d, std::vector<uint8_t>& von) {
  const size_t spolu = d.size();
  size_t p = 4;
  // The loop runs while the 4-byte prefix ending at p fits; for 00 00 00 02 AA BB, L = 2 fits, AA
  // BB is appended and p becomes 10, which ends the loop.
  while (spolu >= p) {
    const uint64_t L = (uint64_t{d[p - 4]} << 24) | (uint64_t{d[p - 3]} << 16) |
                       (uint64_t{d[p - 2]} << 8) | uint64_t{d[p - 1]};
    if (L == 0 || p + L > spolu) break;
    sada_pripoj(d.subspan(p, L), von);
    p += L + 4;
  }
}

std::string info_zostav(std::span<const uint8_t> sps, int64_t w, int64_t h) {
  char kodek[32];
  std::snprintf(kodek, sizeof kodek, "avc1.%02X%02X%02X", sps[1], sps[2], sps[3]);
  return std::string("{\"kodek\":\"") + kodek + "\",\"w\":" + std::to_string(w) +
         ",\"h\":" + std::to_string(h) + "}";
}

}  // namespace tv::video
