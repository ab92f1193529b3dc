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
#include <thread>

#include "konfig.hpp"

namespace platforma {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using stream = asio::local::stream_protocol;

namespace {

// The folder exists (made here with 0700 when missing), is a real folder, is
// ours, and nobody else may enter it.
bool priecinok_sukromny(const fs::path& p) {
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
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
bool odovzdaj(const fs::path& socket, const DruhyStart& start) {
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
  try {
    const auto j = nlohmann::json::parse(text);
    DruhyStart s;
    s.argumenty = j.at("argumenty").get<std::vector<std::string>>();
    s.priecinok = j.at("priecinok").get<std::string>();
    return s;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

fs::path JedinaInstancia::priecinok_urci() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run == '/') {
    return fs::path(run) / konfig::identifikator;
  }
  return fs::path("/tmp") / (std::string(konfig::identifikator) + "-" + std::to_string(::geteuid()));
}

JedinaInstancia::Vysledok JedinaInstancia::zaloz(asio::io_context& io, const fs::path& priecinok,
                                                 const DruhyStart& start, Volanie volanie,
                                                 std::unique_ptr<JedinaInstancia>& strazca) {
  if (!priecinok_sukromny(priecinok)) return Vysledok::bez_strazcu;
  const fs::path zamok = priecinok / "instancia.lock";
  const fs::path socket = priecinok / "instancia.sock";
  const int fd = ::open(zamok.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Vysledok::bez_strazcu;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    // Another instance holds the lock; it may still be binding its socket.
    for (int pokus = 0; pokus < 50; ++pokus) {
      if (odovzdaj(socket, start)) return Vysledok::odovzdane;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return Vysledok::odovzdane;
  }
  ::unlink(socket.c_str());
  strazca.reset(new JedinaInstancia(io, fd, socket, std::move(volanie)));
  return Vysledok::prva;
}

JedinaInstancia::JedinaInstancia(asio::io_context& io, int zamok_fd, fs::path socket, Volanie volanie)
    : zamok_fd_(zamok_fd), socket_(std::move(socket)), volanie_(std::move(volanie)), akceptor_(io) {
  // The folder is private to this user, so the socket in it is too.
  akceptor_.open(stream());
  akceptor_.bind(stream::endpoint(socket_.string()));
  akceptor_.listen();
  prijimaj();
}

JedinaInstancia::~JedinaInstancia() {
  boost::system::error_code ec;
  akceptor_.close(ec);
  ::unlink(socket_.c_str());
  ::close(zamok_fd_);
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
