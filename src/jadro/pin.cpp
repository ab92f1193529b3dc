#include "jadro/pin.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "jadro/text.hpp"

namespace jadro {

std::string pin_hash_vypocitaj(std::string_view pin, std::string_view sol) {
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int dlzka = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) throw std::runtime_error("SHA-256 nie je k dispozícii");
  const bool ok = EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, sol.data(), sol.size()) == 1 &&
                  EVP_DigestUpdate(ctx, ":", 1) == 1 &&
                  EVP_DigestUpdate(ctx, pin.data(), pin.size()) == 1 &&
                  EVP_DigestFinal_ex(ctx, digest.data(), &dlzka) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("SHA-256 zlyhal");
  return hex_zakoduj(std::span<const std::uint8_t>(digest.data(), dlzka));
}

std::string pin_sol_vytvor() {
  static constexpr std::string_view abeceda =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string sol;
  while (sol.size() < 16) {
    std::uint32_t nahoda = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&nahoda), sizeof nahoda) != 1) {
      throw std::runtime_error("náhodné čísla nie sú k dispozícii");
    }
    const std::uint32_t index = nahoda >> 26;  // the top 6 bits: 0 to 63
    if (index >= abeceda.size()) continue;      // 62 and 63 are drawn again
    sol.push_back(abeceda[index]);
  }
  return sol;
}

void pin_uloz(Nastavenia& n, std::string_view pin) {
  std::string sol = pin_sol_vytvor();
  n.pin_hash = pin_hash_vypocitaj(pin, sol);
  n.pin_sol = std::move(sol);
}

}  // namespace jadro
