/*
 * Verifies update archives against minisign signatures with libsodium. podpis_over reads the
 * public key file through kluc_citaj and splits the signature file into lines with riadky. It
 * decodes the signature line with base64_dekoduj and checks the archive signature, then the global
 * signature over that signature plus the trusted comment. It answers nothing on success and a
 * Slovak reason otherwise. podpis_over_base64 first unwraps key and signature files that arrive as
 * Base64 of the whole file, then hands them to podpis_over.
 */
#include "aktualizacie/minisign.hpp"

#include <sodium.h>

#include <array>
#include <cstring>
#include <vector>

namespace aktualizacie {

namespace {

// Length of the key ID that follows the two-byte algorithm tag in both the key blob and the
// signature blob; the signature's ID must equal the key's.
constexpr std::size_t dlzka_id = 8;

// Splits on '\n' and drops one trailing '\r' per line, so CRLF files read the same. Empty lines
// inside are kept, but a final newline adds no empty line: "a\r\nb\n" gives ["a", "b"].
std::vector<std::string_view> riadky(std::string_view text) {
  std::vector<std::string_view> v;
  while (!text.empty()) {
    const auto n = text.find('\n');
    std::string_view r = text.substr(0, n);
    if (!r.empty() && r.back() == '\r') r.remove_suffix(1);
    v.push_back(r);
    if (n == std::string_view::npos) break;
    text.remove_prefix(n + 1);
  }
  return v;
}

struct Kluc {
  std::array<unsigned char, dlzka_id> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
};

std::optional<Kluc> kluc_citaj(std::string_view subor) {
  // The key line is the first line that is not a comment.
  for (auto r : riadky(subor)) {
    // Blank lines and untrusted comments are skipped. The first other line decides, so a bad line
    // there fails the whole key even if a good one follows.
    if (r.empty() || r.starts_with("untrusted comment:")) continue;
    const auto b = base64_dekoduj(r);
    // A key blob is 2 + 8 + 32 = 42 bytes and must start with "Ed"; any other length or tag yields
    // no key.
    if (!b || b->size() != 2 + dlzka_id + crypto_sign_PUBLICKEYBYTES || b->compare(0, 2, "Ed") != 0) {
      return std::nullopt;
    }
    Kluc k;
    std::memcpy(k.id.data(), b->data() + 2, dlzka_id);
    std::memcpy(k.pk.data(), b->data() + 2 + dlzka_id, k.pk.size());
    return k;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> base64_dekoduj(std::string_view text) {
  if (sodium_init() < 0) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  // Room for the decoded bytes. For example, 56 Base64 characters give 56 / 4 * 3 + 3 = 45 bytes,
  // which is at least what any decoding of that text can produce.
  std::string von(text.size() / 4 * 3 + 3, '\0');
  std::size_t n = 0;
  const char* koniec = nullptr;
  // The padded alphabet is tried first, then the unpadded one. Both passes require koniec to reach
  // the end of the text, so trailing junk after valid Base64 rejects the whole input.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(von.data()), von.size(), text.data(), text.size(),
                        nullptr, &n, &koniec, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      koniec != text.data() + text.size()) {
    // Padding is optional in what minisign and others write.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(von.data()), von.size(), text.data(), text.size(),
                          nullptr, &n, &koniec, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
        koniec != text.data() + text.size()) {
      return std::nullopt;
    }
  }
  // n is the count libsodium actually wrote; the spare bytes of the buffer are cut away.
  von.resize(n);
  return von;
}

std::optional<std::string> podpis_over(std::string_view archiv, std::string_view podpis_subor,
                                       std::string_view kluc_subor) {
  if (sodium_init() < 0) return "knižnica podpisov sa nedá spustiť";
  const auto kluc = kluc_citaj(kluc_subor);
  if (!kluc) return "verejný kľúč aktualizácií je neplatný";

  // untrusted comment, signature line, trusted comment, global signature.
  const auto r = riadky(podpis_subor);
  // Needs at least four lines, with the untrusted comment first; the trusted comment is then
  // expected in the third.
  if (r.size() < 4 || !r[0].starts_with("untrusted comment:")) return "podpis má neplatný tvar";
  constexpr std::string_view dovera = "trusted comment: ";
  if (!r[2].starts_with(dovera)) return "podpis nemá dôveryhodný komentár";
  const auto sig = base64_dekoduj(r[1]);
  // The signature blob is 2 + 8 + 64 = 74 bytes: the tag, the key ID and the Ed25519 signature.
  if (!sig || sig->size() != 2 + dlzka_id + crypto_sign_BYTES) return "podpis má neplatný tvar";
  const std::string algoritmus = sig->substr(0, 2);
  if (algoritmus != "Ed" && algoritmus != "ED") return "podpis používa neznámy algoritmus";
  if (std::memcmp(sig->data() + 2, kluc->id.data(), dlzka_id) != 0) return "podpis patrí inému kľúču";
  const auto* podpis = reinterpret_cast<const unsigned char*>(sig->data() + 2 + dlzka_id);

  int ok = -1;
  // With "ED" the signature covers the unkeyed BLAKE2b digest of the archive,
  // crypto_generichash_BYTES_MAX (64) bytes long. With "Ed" it covers the archive bytes
  // themselves.
  if (algoritmus == "ED") {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> odtlacok{};
    crypto_generichash(odtlacok.data(), odtlacok.size(), reinterpret_cast<const unsigned char*>(archiv.data()),
                       archiv.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(podpis, odtlacok.data(), odtlacok.size(), kluc->pk.data());
  } else {
    ok = crypto_sign_verify_detached(podpis, reinterpret_cast<const unsigned char*>(archiv.data()), archiv.size(),
                                     kluc->pk.data());
  }
  if (ok != 0) return "podpis balíka nesedí";

  // The global signature binds the trusted comment to the signature.
  const auto globalny = base64_dekoduj(r[3]);
  // The global signature line holds a bare 64-byte signature, with no tag or ID.
  if (!globalny || globalny->size() != crypto_sign_BYTES) return "podpis komentára má neplatný tvar";
  std::string spolu(reinterpret_cast<const char*>(podpis), crypto_sign_BYTES);
  // Only the text after "trusted comment: " is appended, so the signed message is the 64 signature
  // bytes followed by the comment text.
  spolu += r[2].substr(dovera.size());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(globalny->data()),
                                  reinterpret_cast<const unsigned char*>(spolu.data()), spolu.size(),
                                  kluc->pk.data()) != 0) {
    return "podpis komentára nesedí";
  }
  return std::nullopt;
}

std::optional<std::string> podpis_over_base64(std::string_view archiv, std::string_view podpis_b64,
                                              std::string_view kluc_b64) {
  // Both texts are decoded into the file texts podpis_over expects. A failure here names which of
  // the two was not Base64.
  const auto kluc = base64_dekoduj(kluc_b64);
  if (!kluc) return "verejný kľúč aktualizácií je neplatný";
  const auto podpis = base64_dekoduj(podpis_b64);
  if (!podpis) return "podpis nie je v tvare Base64";
  return podpis_over(archiv, *podpis, *kluc);
}

}  // namespace aktualizacie
