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

  // The folders the guard may live in, in order of preference:
  // $XDG_RUNTIME_DIR/<identifier> when the runtime folder is set, absolute
  // and private to this user (a real folder of ours that nobody else may
  // enter, so nobody else can make or remove the guard's folder in it); then
  // the folder "instancia" in the data folder, which is ours. A shared folder
  // such as /tmp is never used: another user could make the guard's folder
  // there first.
  static std::vector<std::filesystem::path> priecinky_urci(const std::filesystem::path& priecinok_dat);

  enum class Vysledok { prva, odovzdane };

  // Keeps the guard in the first of `priecinky` that is private to this user
  // (made with 0700 when missing) and becomes the running instance (`prva`:
  // the guard listens and calls `volanie` on the io_context for each later
  // start), or hands `start` to the running instance (`odovzdane`: the caller
  // ends). Never runs unguarded: throws when no folder is private.
  static Vysledok zaloz(boost::asio::io_context& io, const std::vector<std::filesystem::path>& priecinky,
                        const DruhyStart& start, Volanie volanie, std::unique_ptr<JedinaInstancia>& strazca);

  // The private folder the guard lives in. While the guard is held nobody
  // else uses it, so it also keeps this instance's working files.
  const std::filesystem::path& priecinok() const { return priecinok_; }

  // Largest message accepted from a later start.
  static constexpr std::size_t max_sprava = 256 * 1024;

 private:
  JedinaInstancia(boost::asio::io_context& io, std::filesystem::path priecinok, int priecinok_fd, int zamok_fd,
                  const std::string& socket, Volanie volanie);
  void prijimaj();

  std::filesystem::path priecinok_;
  int priecinok_fd_;
  int zamok_fd_;
  Volanie volanie_;
  boost::asio::local::stream_protocol::acceptor akceptor_;
};

// Message format between two starts: JSON with the arguments and the folder.
std::string druhy_start_zakoduj(const DruhyStart& s);
std::optional<DruhyStart> druhy_start_dekoduj(std::string_view text);

}  // namespace platforma
