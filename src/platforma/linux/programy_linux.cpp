#include "platforma/linux/programy_linux.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace platforma {

namespace {

struct Umiestnenie {
  std::string_view aplikacia;
  std::array<const char*, 2> cesty;
};

// Where the vendors' Linux packages put their programs.
constexpr Umiestnenie umiestnenia[] = {
    {"AnyDesk", {"/usr/bin/anydesk", "/opt/anydesk/anydesk"}},
    {"TeamViewer", {"/usr/bin/teamviewer", "/opt/teamviewer/tv_bin/script/teamviewer"}},
};

bool spustitelny(const char* cesta) {
  struct stat st {};
  return ::stat(cesta, &st) == 0 && S_ISREG(st.st_mode) && ::access(cesta, X_OK) == 0;
}

class ProgramyLinux : public Programy {
 public:
  std::optional<std::string> najdi(std::string_view aplikacia) override {
    for (const auto& u : umiestnenia) {
      if (u.aplikacia != aplikacia) continue;
      for (const char* c : u.cesty) {
        if (spustitelny(c)) return std::string(c);
      }
    }
    return std::nullopt;
  }

  bool spusti(const std::string& cesta) override {
    if (cesta.empty() || cesta.front() != '/') return false;
    pid_t pid = 0;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group: a signal to ours does not reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t prazdna;
    sigemptyset(&prazdna);
    posix_spawnattr_setsigmask(&attr, &prazdna);
    std::vector<char*> argv{const_cast<char*>(cesta.c_str()), nullptr};
    const int chyba = ::posix_spawn(&pid, cesta.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (chyba != 0) return false;
    // The application lives on its own; its end is reaped so no zombie stays.
    std::thread([pid] {
      int stav = 0;
      while (::waitpid(pid, &stav, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return true;
  }
};

}  // namespace

std::shared_ptr<Programy> programy_linux() { return std::make_shared<ProgramyLinux>(); }

std::optional<std::string> program_cesta_zisti() {
  std::array<char, 4096> b{};
  const ssize_t n = ::readlink("/proc/self/exe", b.data(), b.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= b.size()) return std::nullopt;
  return std::string(b.data(), static_cast<std::size_t>(n));
}

std::string program_nahrad(const std::string& cesta, char** argv) {
  ::execv(cesta.c_str(), argv);
  return std::strerror(errno);
}

}  // namespace platforma
