// The data folder, the journal "dennik.log" and the time helpers the journal
// and many other parts share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace jadro {

// The home folder: HOME when set and not empty, else the account's home from
// the user database; nothing when neither gives a path.
std::optional<std::filesystem::path> domov_zisti();

// The data folder, computed anew on every call: TELLAVORA_DATA_DIR when set
// and not empty; else the identifier's folder in the platform data folder
// ($XDG_DATA_HOME, default ~/.local/share); else "./<identifier>".
std::filesystem::path priecinok_dat_urci();

std::filesystem::path dennik_cesta();

// Appends one journal entry: "%Y-%m-%d %H:%M", a blank, the text with every
// "tvtok=" value masked and cut to `dennik_max_textu` bytes, a line feed.
// Over `dennik_max_bajtov` the journal keeps its newest whole lines, at most
// `dennik_max_riadkov` of them in at most `dennik_po_orezani_bajtov`. Never
// fails towards the caller; callable from any thread.
void dennik_zapis(std::string_view text);

// The text with the value of every "tvtok=" parameter replaced by "…".
std::string tvtok_zamaskuj(std::string_view text);

// Now in whole Unix seconds (from the process clock).
std::int64_t cas_zisti();

// Local time of Unix seconds as "%Y-%m-%d %H:%M"; empty when not representable.
std::string cas_sformatuj(std::int64_t unix_s);

// Local date of Unix seconds as "%Y-%m-%d"; empty when not representable.
std::string den_sformatuj(std::int64_t unix_s);

inline constexpr std::uintmax_t dennik_max_bajtov = 400'000;
inline constexpr std::size_t dennik_max_riadkov = 1'000;
// What a trim keeps at most: half the bound, so that between two trims at
// least as many bytes of new entries arrive, however long the lines are
// (1,000 ordinary lines fit well within it).
inline constexpr std::size_t dennik_po_orezani_bajtov = dennik_max_bajtov / 2;
// The longest text of one entry, in bytes; a longer text is cut at a
// character boundary and ends in "…".
inline constexpr std::size_t dennik_max_textu = 4'000;

}  // namespace jadro
