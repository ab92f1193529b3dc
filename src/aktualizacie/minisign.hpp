// Signatures of update archives in minisign's format, checked with libsodium:
// Ed25519 over the archive itself (the legacy kind, "Ed") or over its
// BLAKE2b-512 digest (the pre-hashed kind, "ED", minisign's default), plus the
// global signature over the signature and its trusted comment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace aktualizacie {

// Base64 (standard alphabet, padding optional, no line breaks) to bytes;
// nothing when the text is not Base64.
std::optional<std::string> base64_dekoduj(std::string_view text);

// Checks the archive against the signature file's text with the public key
// file's text (both the files as minisign writes them: comment line, then
// the Base64 line). Answers nothing when the signature holds, else why not.
std::optional<std::string> podpis_over(std::string_view archiv, std::string_view podpis_subor,
                                       std::string_view kluc_subor);

// The same with the key and the signature each given as Base64 of the whole
// file (the form of the build setting and of the manifest's "signature").
std::optional<std::string> podpis_over_base64(std::string_view archiv, std::string_view podpis_b64,
                                              std::string_view kluc_b64);

}  // namespace aktualizacie
