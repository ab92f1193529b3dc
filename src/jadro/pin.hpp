// The settings PIN: its salted hash and storing a new one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "jadro/jadro.hpp"
#include "jadro/nastavenia.hpp"

namespace jadro {

// Lower-case hexadecimal SHA-256 of salt + ":" + PIN.
std::string pin_hash_vypocitaj(std::string_view pin, std::string_view sol);

// A new salt of 16 characters from A–Z, a–z, 0–9, drawn from a
// cryptographically strong source.
std::string pin_sol_vytvor();

// Draws a new salt and stores it with the matching hash in the record.
void pin_uloz(Nastavenia& n, std::string_view pin);

// The one PIN check of every PIN-guarded action. The entered PIN is trimmed
// and compared (in constant time) with the stored hash, or with the built-in
// default PIN while no PIN of its own is stored. Answers nothing when the PIN
// is right, else the refusal sentence: "PIN nesedí", or during a lock-out
// "Priveľa zlých pokusov — skús znova o {} s". From the fifth consecutive
// wrong PIN on, every wrong PIN locks the check for 30 s, doubling up to
// 300 s; a lock-out refuses without comparing or counting.
std::optional<std::string> pin_skontroluj(Jadro& jadro, std::string_view zadany);

inline constexpr std::string_view pin_nesedi = "PIN nesedí";

}  // namespace jadro
