#include "sprava/telemetria.hpp"

namespace sprava {

// The health report is gathered once the platform's facts are reachable;
// until then nothing is sent and no attempt is stamped.
boost::asio::awaitable<void> telemetria_posli(jadro::Aplikacia&) { co_return; }

}  // namespace sprava
