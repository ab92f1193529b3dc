// The single-instance guard: the first start of the program in a user's
// session holds a lock file and listens on a Unix socket, both in a private
// folder of the user; a later start hands its arguments and working folder
// to it over the socket and ends.
#pragma once

#include <boost/asio.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platforma {

struct DruhyStart {
  std::vector<std::string> argumenty;  // program path first
  std::string priecinok;
};

class JedinaInstancia {
 public:
  using Volanie = std::function<void(DruhyStart)>;

  ~JedinaInstancia();

  // The private folder of the guard: $XDG_RUNTIME_DIR/<identifier> when the
  // runtime folder is set, else /tmp/<identifier>-<uid>.
  static std::filesystem::path priecinok_urci();

  enum class Vysledok { prva, odovzdane, bez_strazcu };

  // Becomes the running instance (`prva`: the guard listens and calls
  // `volanie` on the io_context for each later start), or hands `start` to the
  // running instance (`odovzdane`: the caller ends), or, when the folder is not
  // private to this user, runs unguarded (`bez_strazcu`).
  static Vysledok zaloz(boost::asio::io_context& io, const std::filesystem::path& priecinok,
                        const DruhyStart& start, Volanie volanie, std::unique_ptr<JedinaInstancia>& strazca);

  // Largest message accepted from a later start.
  static constexpr std::size_t max_sprava = 256 * 1024;

 private:
  JedinaInstancia(boost::asio::io_context& io, int zamok_fd, std::filesystem::path socket, Volanie volanie);
  void prijimaj();

  int zamok_fd_;
  std::filesystem::path socket_;
  Volanie volanie_;
  boost::asio::local::stream_protocol::acceptor akceptor_;
};

// Message format between two starts: JSON with the arguments and the folder.
std::string druhy_start_zakoduj(const DruhyStart& s);
std::optional<DruhyStart> druhy_start_dekoduj(std::string_view text);

}  // namespace platforma
