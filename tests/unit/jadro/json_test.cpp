/*
 * Checks that json_citaj rejects text nested deeper than json_hlbka_max before parsing it. Only
 * brackets outside strings count toward the depth. Truncated and empty input is rejected as well.
 */
#include "jadro/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(JsonCitaj, HlbkaJeObmedzenaPredCitanim) {
  // Gives n opening brackets followed by n closing ones, which is n levels of nesting.
  const auto vnorene = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  struct Pripad {
    std::string text;
    bool citatelne;
  };
  const std::vector<Pripad> pripady = {
      {vnorene(jadro::json_hlbka_max), true},
      {vnorene(jadro::json_hlbka_max + 1), false},
      {vnorene(100'000), false},
      // Brackets inside strings, escaped quotes included, do not count.
      {"{\"a\":\"" + std::string(1000, '[') + "\\\"[[[\"}", true},
      {"{\"a\":", false},
      {"", false},
  };
  for (const auto& p : pripady) {
    EXPECT_EQ(jadro::json_citaj(p.text).has_value(), p.citatelne) << p.text.substr(0, 80);
  }
}

}  // namespace
