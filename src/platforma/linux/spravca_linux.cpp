#include "platforma/linux/spravca_linux.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "jadro/text.hpp"

extern char** environ;

namespace platforma {

namespace {

// pkexec's exit status when the owner dismissed the dialog.
constexpr int stav_zrusene = 126;
// The most of the child's standard error kept for the error text.
constexpr std::size_t chyba_max = 16 * 1024;

class SpravcaLinux : public SpravcaPotvrdenie {
 public:
  explicit SpravcaLinux(SpravcaProgram p) : p_(std::move(p)) {}

  PotvrdenieSpravcu potvrd(const std::string& vyzva, std::stop_token zastavenie) override {
    const std::string upravena = vyzva_spravcu_uprav(vyzva);
    std::vector<std::string> argumenty{p_.cesta};
    argumenty.insert(argumenty.end(), p_.argumenty.begin(), p_.argumenty.end());
    argumenty.push_back(upravena);
    std::vector<char*> argv;
    for (auto& a : argumenty) argv.push_back(a.data());
    argv.push_back(nullptr);

    int rura[2];
    if (::pipe2(rura, O_CLOEXEC) != 0) return {false, std::strerror(errno)};
    posix_spawn_file_actions_t akcie;
    posix_spawn_file_actions_init(&akcie);
    posix_spawn_file_actions_addopen(&akcie, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&akcie, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&akcie, rura[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that an expired wait ends what it started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t prazdna;
    sigemptyset(&prazdna);
    posix_spawnattr_setsigmask(&attr, &prazdna);
    pid_t pid = 0;
    const int chyba = ::posix_spawn(&pid, p_.cesta.c_str(), &akcie, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&akcie);
    ::close(rura[1]);
    if (chyba != 0) {
      ::close(rura[0]);
      return {false, std::strerror(chyba)};
    }

    const auto koniec = std::chrono::steady_clock::now() + p_.limit;
    std::string chybovy_vystup;
    bool vyprsalo = false;
    std::atomic<bool> zastavene{false};
    {
      // A stop ends the child's whole group at once: its standard error
      // closes and it ends, so the waits below return. The child is reaped
      // only after this is gone, so its group cannot be another's yet.
      std::stop_callback pri_zastaveni(zastavenie, [pid, &zastavene] {
        zastavene = true;
        ::kill(-pid, SIGKILL);
      });
      vyprsalo = !citaj_do(rura[0], koniec, chybovy_vystup);
      if (!vyprsalo) vyprsalo = !pockaj(pid, koniec);
      if (vyprsalo) ::kill(-pid, SIGKILL);
    }
    ::close(rura[0]);
    int stav = 0;
    while (::waitpid(pid, &stav, 0) < 0 && errno == EINTR) {
    }
    if (zastavene) return {false, "Overenie bolo zrušené — trvalý prístup sa nepovolil."};
    if (vyprsalo) return {false, "Overenie macOS zlyhalo: čas na overenie vypršal"};
    if (WIFEXITED(stav) && WEXITSTATUS(stav) == 0) return {true, std::string(druh_overenia_spravcu)};
    if (WIFEXITED(stav) && WEXITSTATUS(stav) == stav_zrusene) {
      return {false, "Overenie bolo zrušené — trvalý prístup sa nepovolil."};
    }
    const std::string text = jadro::utf8_oprav(chybovy_vystup);
    return {false, "Overenie macOS zlyhalo: " + std::string(jadro::orez(text))};
  }

 private:
  // Reads the child's standard error until it closes; false when the time
  // ran out first.
  static bool citaj_do(int fd, std::chrono::steady_clock::time_point koniec, std::string& von) {
    char b[4096];
    for (;;) {
      const auto zostava = std::chrono::duration_cast<std::chrono::milliseconds>(koniec - std::chrono::steady_clock::now());
      if (zostava.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(zostava.count(), 1000)));
      if (r < 0 && errno != EINTR) return true;
      if (r <= 0) continue;
      const ssize_t n = ::read(fd, b, sizeof b);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return true;
      if (von.size() < chyba_max) von.append(b, std::min(static_cast<std::size_t>(n), chyba_max - von.size()));
    }
  }

  // Waits for the child's end without reaping it; false when the time ran
  // out first.
  static bool pockaj(pid_t pid, std::chrono::steady_clock::time_point koniec) {
    for (;;) {
      siginfo_t info{};
      const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
      if (r == 0 && info.si_pid == pid) return true;
      if (r < 0 && errno != EINTR) return true;
      if (std::chrono::steady_clock::now() >= koniec) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  SpravcaProgram p_;
};

}  // namespace

std::string vyzva_spravcu_uprav(std::string_view vyzva) {
  std::string v(vyzva);
  for (char& c : v) {
    if (c == '"' || c == '\\') c = '\'';
  }
  return v;
}

std::shared_ptr<SpravcaPotvrdenie> spravca_linux(SpravcaProgram program) {
  return std::make_shared<SpravcaLinux>(std::move(program));
}

}  // namespace platforma
