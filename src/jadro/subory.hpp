// Files of the data folder: private from creation on, replaced atomically.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace jadro {

// Creates the folder with every missing ancestor; the folder itself, when it
// is created here, gets mode 0700. Answers whether the folder exists after.
bool priecinok_vytvor(const std::filesystem::path& priecinok);

// Writes the whole text to the open file descriptor (retrying short and
// interrupted writes); answers whether all of it was written.
bool vsetko_zapis(int fd, std::string_view obsah);

// Replaces the file's content with the text: written to a temporary file of
// mode 0600 beside it, flushed, then renamed over the old file, so readers see
// either the old or the new content whole. Answers whether it succeeded.
bool subor_zapis(const std::filesystem::path& subor, std::string_view obsah);

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> subor_citaj(const std::filesystem::path& subor);

}  // namespace jadro
