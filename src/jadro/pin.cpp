/*
 * Stores and checks the settings PIN. Storing draws a 16-character salt and keeps the hex SHA-256
 * of salt, colon and PIN. Checking rehashes the trimmed entry with the stored salt, or compares it
 * directly with the built-in default while no hash is stored. Wrong entries are counted in the run
 * state, and from the fifth on they set a lock-out that refuses checks before any comparison.
 */
#include "jadro/pin.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "jadro/dennik.hpp"
#include "jadro/text.hpp"
#include "konfig.hpp"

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
  // The context is freed before any failure is thrown, so a failed step does not leak it.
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
    // Each draw takes four fresh random bytes, of which only the top six bits pick a character;
    // drawing again for 62 and 63 keeps all 62 characters equally likely.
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
  // The hash is taken while sol still holds the salt; it is moved into the record only afterwards.
  n.pin_hash = pin_hash_vypocitaj(pin, sol);
  n.pin_sol = std::move(sol);
}

namespace {

// Equal texts, compared without an early exit on the first differing byte.
bool rovnake(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The lock-out after the n-th consecutive wrong PIN (n >= 5): 30 s doubled
// for every further failure, at most 300 s.
std::int64_t zamok_sekund(std::uint32_t n) {
  // For n = 5, 6, 7, 8 the lock is 30, 60, 120, 240 s; from n = 9 the shift stays at 4, giving
  // 480, which is capped to 300.
  const std::uint32_t krok = std::min<std::uint32_t>(n - 5, 4);
  return std::min<std::int64_t>(std::int64_t{30} << krok, 300);
}

}  // namespace

std::optional<std::string> pin_skontroluj(Jadro& jadro, std::string_view zadany) {
  const std::int64_t teraz = cas_zisti();
  const std::int64_t zamok_do = jadro.beh_zmen([](Beh& b) { return b.pin_zamok_do; });
  if (teraz < zamok_do) {
    return "Priveľa zlých pokusov — skús znova o " + std::to_string(zamok_do - teraz) + " s";
  }

  const Nastavenia n = jadro.nastavenia_ziskaj();
  const std::string_view pin = orez(zadany);
  const bool spravny = n.pin_hash.empty() ? rovnake(pin, konfig::pin_predvoleny)
                                          : rovnake(pin_hash_vypocitaj(pin, n.pin_sol), n.pin_hash);
  if (spravny) {
    jadro.beh_zmen([](Beh& b) { b.pin_chyby = 0; });
    return std::nullopt;
  }

  jadro.beh_zmen([&](Beh& b) {
    // The counter stops at its maximum instead of wrapping to zero, which would drop it below 5
    // and end the lock-outs.
    if (b.pin_chyby < std::numeric_limits<std::uint32_t>::max()) ++b.pin_chyby;
    if (b.pin_chyby >= 5) b.pin_zamok_do = teraz + zamok_sekund(b.pin_chyby);
  });
  dennik_zapis("zlý PIN");
  return std::string(pin_nesedi);
}

}  // namespace jadro
