// The answer of a command: a JSON value on success, or one Slovak sentence
// that the interface shows unchanged.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace jadro {

struct Odpoved {
  bool ok = true;
  nlohmann::ordered_json hodnota;  // on success
  std::string chyba;               // on refusal

  static Odpoved uspech(nlohmann::ordered_json hodnota = nullptr) { return {true, std::move(hodnota), {}}; }
  static Odpoved odmietnutie(std::string veta) { return {false, nullptr, std::move(veta)}; }
};

}  // namespace jadro
