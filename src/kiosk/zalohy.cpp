#include "kiosk/zalohy.hpp"

namespace kiosk {

// Backups are kept once the kiosk page's cookie store is reachable; until
// then there are none.
std::vector<Zaloha> zalohy_nacitaj() { return {}; }

bool zaloha_vymaz(const std::string&) { return false; }

void zaloha_automaticka(jadro::Aplikacia&) {}

}  // namespace kiosk
