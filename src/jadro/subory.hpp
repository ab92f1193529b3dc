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
// Anything else at the path (a FIFO, a device) is refused without waiting.
std::optional<std::string> subor_citaj(const std::filesystem::path& subor);

// A file read with a size bound: `nie_je` when nothing is at the path,
// `nepouzitelny` when something is there that could not be read whole.
struct SuborObsah {
  enum class Stav { precitany, nie_je, nepouzitelny } stav = Stav::nie_je;
  std::string obsah;
};

// Reads a regular file of at most `max_bajtov` bytes whole. A symbolic link
// as the last part of the path is not followed, a FIFO or a device is not
// waited on: they, a larger file and a failed read are `nepouzitelny`.
SuborObsah subor_citaj_obmedzene(const std::filesystem::path& subor, std::size_t max_bajtov);

}  // namespace jadro
