#include "platforma/linux/jedina_instancia.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "jadro/json.hpp"
#include "jadro/subory.hpp"
#include "konfig.hpp"

namespace platforma {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using stream = asio::local::stream_protocol;

namespace {

constexpr const char* zamok_meno = "instancia.lock";
constexpr const char* socket_meno = "instancia.sock";

// A real folder of ours that nobody else may enter.
bool sukromny(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Opens the folder (made here with 0700 when missing, its parents as the data
// folder's are) when it is private to this user; -1 otherwise. The check is
// made on the open folder, and the guard then works through it, so the folder
// cannot be swapped after the check.
int priecinok_otvor(const fs::path& p) {
  jadro::priecinok_vytvor(p.parent_path());
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !sukromny(st)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The socket's address in the open folder: its path, or, when that does not
// fit a socket address, the same place reached through the folder's
// descriptor.
std::string socket_adresa(const fs::path& priecinok, int priecinok_fd) {
  std::string cesta = (priecinok / socket_meno).string();
  if (cesta.size() < sizeof(sockaddr_un::sun_path)) return cesta;
  return "/proc/self/fd/" + std::to_string(priecinok_fd) + "/" + socket_meno;
}

bool uid_peera_nas(int fd) {
  struct ucred cred {};
  socklen_t dlzka = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &dlzka) != 0) return false;
  return cred.uid == ::geteuid();
}

bool posli_vsetko(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Hands the start over to the running instance: a 4-byte length, the
// message, then waits for the one-byte acknowledgement.
bool odovzdaj(const std::string& socket, const DruhyStart& start) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un adresa{};
  adresa.sun_family = AF_UNIX;
  std::strncpy(adresa.sun_path, socket.c_str(), sizeof adresa.sun_path - 1);
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&adresa), sizeof adresa) == 0 && uid_peera_nas(fd);
  if (ok) {
    const std::string sprava = druhy_start_zakoduj(start);
    const std::uint32_t n = static_cast<std::uint32_t>(sprava.size());
    const char hlavicka[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                              static_cast<char>(n)};
    char potvrdenie = 0;
    ok = sprava.size() <= JedinaInstancia::max_sprava && posli_vsetko(fd, std::string_view(hlavicka, 4)) &&
         posli_vsetko(fd, sprava) && ::recv(fd, &potvrdenie, 1, 0) == 1;
  }
  ::close(fd);
  return ok;
}

struct Spojenie : std::enable_shared_from_this<Spojenie> {
  explicit Spojenie(stream::socket s, JedinaInstancia::Volanie& v)
      : socket(std::move(s)), casovac(socket.get_executor()), volanie(v) {}
  stream::socket socket;
  asio::steady_timer casovac;
  JedinaInstancia::Volanie& volanie;
  std::array<unsigned char, 4> hlavicka{};
  std::string telo;

  void zacni() {
    auto self = shared_from_this();
    casovac.expires_after(std::chrono::seconds(5));
    casovac.async_wait([self](boost::system::error_code ec) {
      if (!ec) self->socket.close();
    });
    asio::async_read(socket, asio::buffer(hlavicka), [self](boost::system::error_code ec, std::size_t) {
      if (ec) {
        self->casovac.cancel();
        return;
      }
      const std::size_t n = (std::size_t{self->hlavicka[0]} << 24) | (std::size_t{self->hlavicka[1]} << 16) |
                            (std::size_t{self->hlavicka[2]} << 8) | std::size_t{self->hlavicka[3]};
      if (n > JedinaInstancia::max_sprava) {
        self->casovac.cancel();
        return;
      }
      self->telo.resize(n);
      asio::async_read(self->socket, asio::buffer(self->telo), [self](boost::system::error_code ec, std::size_t) {
        self->casovac.cancel();
        if (ec) return;
        auto start = druhy_start_dekoduj(self->telo);
        static const char ok = 1;
        boost::system::error_code ignor;
        asio::write(self->socket, asio::buffer(&ok, 1), ignor);
        if (start) self->volanie(std::move(*start));
      });
    });
  }
};

}  // namespace

std::string druhy_start_zakoduj(const DruhyStart& s) {
  nlohmann::json j;
  j["argumenty"] = s.argumenty;
  j["priecinok"] = s.priecinok;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<DruhyStart> druhy_start_dekoduj(std::string_view text) {
  const auto j = jadro::json_citaj(text);
  if (!j) return std::nullopt;
  try {
    DruhyStart s;
    s.argumenty = j->at("argumenty").get<std::vector<std::string>>();
    s.priecinok = j->at("priecinok").get<std::string>();
    return s;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<fs::path> JedinaInstancia::priecinky_urci(const fs::path& priecinok_dat) {
  std::vector<fs::path> priecinky;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run == '/') {
    struct stat st {};
    if (::lstat(run, &st) == 0 && sukromny(st)) priecinky.push_back(fs::path(run) / konfig::identifikator);
  }
  priecinky.push_back(priecinok_dat / "instancia");
  return priecinky;
}

JedinaInstancia::Vysledok JedinaInstancia::zaloz(asio::io_context& io, const std::vector<fs::path>& priecinky,
                                                 const DruhyStart& start, Volanie volanie,
                                                 std::unique_ptr<JedinaInstancia>& strazca) {
  int priecinok_fd = -1;
  fs::path priecinok;
  for (const auto& p : priecinky) {
    priecinok_fd = priecinok_otvor(p);
    if (priecinok_fd >= 0) {
      priecinok = p;
      break;
    }
  }
  if (priecinok_fd < 0) throw std::runtime_error("strážca jedinej inštancie nemá súkromný priečinok");
  const std::string socket = socket_adresa(priecinok, priecinok_fd);
  const int fd = ::openat(priecinok_fd, zamok_meno, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    const int chyba = errno;
    ::close(priecinok_fd);
    throw std::runtime_error("strážca jedinej inštancie nemá zámok: " + std::string(std::strerror(chyba)));
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    // Another instance holds the lock; it may still be binding its socket.
    // This start ends either way.
    bool odovzdane = false;
    for (int pokus = 0; pokus < 50 && !odovzdane; ++pokus) {
      odovzdane = odovzdaj(socket, start);
      if (!odovzdane) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::close(priecinok_fd);
    return Vysledok::odovzdane;
  }
  ::unlinkat(priecinok_fd, socket_meno, 0);
  strazca.reset(new JedinaInstancia(io, priecinok, priecinok_fd, fd, socket, std::move(volanie)));
  return Vysledok::prva;
}

JedinaInstancia::JedinaInstancia(asio::io_context& io, fs::path priecinok, int priecinok_fd, int zamok_fd,
                                 const std::string& socket, Volanie volanie)
    : priecinok_(std::move(priecinok)),
      priecinok_fd_(priecinok_fd), zamok_fd_(zamok_fd), volanie_(std::move(volanie)), akceptor_(io) {
  // The folder is private to this user, so the socket in it is too.
  akceptor_.open(stream());
  akceptor_.bind(stream::endpoint(socket));
  akceptor_.listen();
  prijimaj();
}

JedinaInstancia::~JedinaInstancia() {
  boost::system::error_code ec;
  akceptor_.close(ec);
  ::unlinkat(priecinok_fd_, socket_meno, 0);
  ::close(zamok_fd_);
  ::close(priecinok_fd_);
}

void JedinaInstancia::prijimaj() {
  // Each connection runs on a strand: its read and its time limit never
  // run at once.
  akceptor_.async_accept(asio::make_strand(akceptor_.get_executor()), [this](boost::system::error_code ec, stream::socket s) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec && uid_peera_nas(s.native_handle())) {
      std::make_shared<Spojenie>(std::move(s), volanie_)->zacni();
    }
    prijimaj();
  });
}

}  // namespace platforma
