// The support poll task: registration, the poll of "/api/pair/podpora/me",
// the one-time code, the grant synchronisation and the session request.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"

namespace podpora {

// What follows one cycle of the poll.
enum class Pokracovanie {
  necinne,  // support not needed: wait until notified
  hned,     // the secret was rejected: the next cycle at once
  po_chybe, // a registration or the poll failed: 8 s
  bezne,    // 5 s while support is on or a session is held, else 30 s
};

// The least time between the starts of two cycles. A nudge, the end of a
// session or a rejected secret ends the wait between cycles early, but none
// of them drives the poll faster than this: a notification that comes
// meanwhile stays stored and is served by the cycle that follows the pause.
inline constexpr std::chrono::seconds odstup_cyklov{1};

// The most server grants one poll revokes; the rest follow in later cycles.
inline constexpr std::size_t odvolania_na_cyklus = 5;

// The parts of a poll answer the cycle reads.
struct OdpovedPollu {
  std::optional<std::string> prikaz;
  bool kod_plati = false;
  std::string technik;
  std::optional<std::vector<std::uint64_t>> trvale;
};

// Reads a poll answer; what is missing or of the wrong type stays empty.
OdpovedPollu poll_precitaj(const nlohmann::json& j);

// One cycle; never fails towards its caller.
boost::asio::awaitable<Pokracovanie> podpora_cyklus(jadro::Aplikacia& app);

// The task body: cycles and the waits between them, each cycle started at
// least `odstup_cyklov` after the one before; never returns.
boost::asio::awaitable<void> podpora_dopytuj(jadro::Aplikacia& app);

// Waits the given time or until the support notifier is notified.
boost::asio::awaitable<void> podpora_cakaj(jadro::Aplikacia& app, std::chrono::nanoseconds dlzka);

// The wait of a normal cycle's end: 5 s while support is on or a session is
// held, else 30 s.
std::chrono::seconds podpora_cakanie(jadro::Aplikacia& app);

// The next id of `postupnost` from position `od` on that `zoznam` lacks,
// with its position; nothing when the sequence is exhausted.
std::optional<std::size_t> chybajuce_id_najdi(const std::vector<std::uint64_t>& postupnost, std::size_t od,
                                              const std::vector<std::uint64_t>& zoznam);

}  // namespace podpora
