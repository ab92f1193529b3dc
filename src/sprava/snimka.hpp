// The screenshot of the remote command `snimka`: grabbed, shrunk to a JPEG
// that fits the upload limit, and uploaded to "/api/pair/snimka".
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "jadro/aplikacia.hpp"

namespace sprava {

// The longest edges tried in order, the JPEG quality and the upload limit.
inline constexpr int snimka_hrany[] = {1280, 960, 720};
inline constexpr int snimka_kvalita = 60;
inline constexpr std::size_t snimka_max_bajtov = 512'000;

// The JPEG bytes, or the failure as the command's result text.
struct SnimkaVysledok {
  std::optional<std::string> jpeg;
  std::string chyba;
};

// Grabs the screen and encodes it at 1280, then 960, then 720 pixels on the
// longer edge until the JPEG has at most 512,000 bytes. Everything stays in
// memory: no file is written.
boost::asio::awaitable<SnimkaVysledok> snimka_zachyt(jadro::Aplikacia& app);

// Uploads the JPEG as "image/jpeg"; nothing on success (2xx), else the error
// text ("HTTP {}" or the client's error).
boost::asio::awaitable<std::optional<std::string>> snimka_nahraj(jadro::Aplikacia& app, std::string api,
                                                                 std::string token, std::string jpeg);

}  // namespace sprava
