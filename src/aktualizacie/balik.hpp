// The application archive of this platform and its installation: a .tar.gz
// holding one top folder, "dorventis/", which is the whole installed program
// folder (the executable, the text file "verzia" with its version, and its
// other files). It is unpacked into a fresh folder beside the installed one,
// checked, started once in its self-test mode, and then swapped in; the old
// folder is kept beside it until the new program has started, so that a
// failed start can put it back.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace aktualizacie {

namespace fs = std::filesystem;

// The file of the program folder that names the version it holds; only a
// folder that has it was installed from an archive and may be replaced.
inline constexpr const char* verzia_subor = "verzia";
inline constexpr const char* balik_koren = "dorventis";

// Bounds of an unpacked archive, so that a faulty or hostile release cannot
// fill the disk: the bytes of all its files together and the number of its
// entries; and the free space of a folder's file system, which must hold the
// files before anything is written (nothing when it cannot be read).
struct HraniceBalika {
  std::uint64_t max_velkost = 0;
  std::uint64_t max_poloziek = 0;
  std::function<std::optional<std::uint64_t>(const fs::path&)> volne_miesto;
};

// The build's bounds, and the free space as statvfs gives it to this user.
HraniceBalika hranice_balika_zostav();

// Unpacks the archive into the folder `ciel`, which must exist and be empty.
// The archive's headers are read first: past a bound, or larger than the
// free space, it is refused before anything is written.
// Only folders, regular files and symbolic links are made; an entry with an
// absolute path, a ".." part, a path outside the top folder, a link whose
// target leaves the top folder, an entry below such a link, a device, FIFO or
// socket refuses the whole archive. Answers nothing on success, else why not.
std::optional<std::string> balik_rozbal(std::string_view archiv, const fs::path& ciel, const HraniceBalika& hranice);

// The version named by the folder's "verzia" file (white space trimmed), or
// nothing when it has none that can be read.
std::optional<std::string> verzia_priecinka(const fs::path& priecinok);

// Starts the program at the path with the self-test argument and answers
// whether it ended with the self-test's status within the limit (it is
// killed when the limit runs out).
bool program_skus(const fs::path& program, std::chrono::milliseconds limit);

// Where the old program folder is kept after a swap: beside it, with
// ".predosla" added to its name.
fs::path zaloha_cesta(const fs::path& priecinok);

// Installs the archive in place of the program folder that holds `program`
// (the running executable): unpack beside it, check that the unpacked folder
// holds the executable of the same name and the given version, start it once
// in self-test mode, then swap the two folders in one step and keep the old
// one at `zaloha_cesta`. Nothing of the installed folder changes unless every
// step before the swap succeeded. Answers nothing on success, else why not.
std::optional<std::string> balik_nainstaluj(std::string_view archiv, const fs::path& program,
                                            const std::string& verzia, std::chrono::milliseconds limit_skusky,
                                            const HraniceBalika& hranice = hranice_balika_zostav());

// Puts the kept old folder back in place of the program folder (after a
// failed start of the new program); answers whether it did.
bool balik_vrat(const fs::path& priecinok);

// Removes the kept old folder and any unpacking folders left beside the
// program folder (the new program has started).
void zvysky_odstran(const fs::path& priecinok);

}  // namespace aktualizacie
