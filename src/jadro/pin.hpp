// The settings PIN: its salted hash and storing a new one.
#pragma once

#include <string>
#include <string_view>

#include "jadro/nastavenia.hpp"

namespace jadro {

// Lower-case hexadecimal SHA-256 of salt + ":" + PIN.
std::string pin_hash_vypocitaj(std::string_view pin, std::string_view sol);

// A new salt of 16 characters from A–Z, a–z, 0–9, drawn from a
// cryptographically strong source.
std::string pin_sol_vytvor();

// Draws a new salt and stores it with the matching hash in the record.
void pin_uloz(Nastavenia& n, std::string_view pin);

}  // namespace jadro
