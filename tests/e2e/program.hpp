// The real program as a child of an end-to-end test: started with the test's
// environment (its data folder and display) and ended with SIGTERM. A program
// that does not end by itself within the bound is killed and the test fails;
// it is also killed when the test process dies.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// How a program ended.
struct Koniec {
  bool sam = false;  // by itself within the bound (else it was killed)
  int status = 0;    // as waitpid gives it

  bool normalny() const { return sam && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
  std::string popis() const {
    if (!sam) return "did not end by itself (killed)";
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
  }
};

// The time a program has to end after SIGTERM: generous, for a loaded machine.
inline constexpr std::chrono::seconds limit_konca{30};

// Sends SIGTERM and waits for the program's end; kills it past the bound.
inline Koniec program_ukonci(pid_t pid, std::chrono::seconds limit = limit_konca) {
  ::kill(pid, SIGTERM);
  Koniec k;
  const auto koniec = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t r = ::waitpid(pid, &k.status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) {
      k.sam = r == pid;
      return k;
    }
    if (std::chrono::steady_clock::now() >= koniec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &k.status, 0);
  return k;
}

// The program's children of one kind (by the kernel's command name).
inline std::vector<pid_t> deti(pid_t rodic, const std::string& meno) {
  std::vector<pid_t> v;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string n = e.path().filename().string();
    if (n.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(e.path() / "stat");
    std::string stat;
    std::getline(f, stat);
    const auto a = stat.find('('), b = stat.rfind(')');
    if (a == std::string::npos || b == std::string::npos) continue;
    std::istringstream zvysok(stat.substr(b + 2));
    char stav = 0;
    pid_t ppid = 0;
    zvysok >> stav >> ppid;
    if (ppid == rodic && stat.substr(a + 1, b - a - 1) == meno) v.push_back(std::stoi(n));
  }
  return v;
}

class Program {
 public:
  Program() {
    const char* binarka = std::getenv("TV_DORVENTIS");
    if (!binarka) throw std::runtime_error("TV_DORVENTIS");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::execl(binarka, binarka, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  // A program still running is ended here, and must end by itself.
  ~Program() {
    if (skonceny_) return;
    const Koniec k = ukonci();
    if (!k.normalny()) ADD_FAILURE() << "the program after SIGTERM: " << k.popis();
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }

  // Ends the program with SIGTERM; answers how it ended.
  Koniec ukonci(std::chrono::seconds limit = limit_konca) {
    skonceny_ = true;
    return program_ukonci(pid_, limit);
  }

 private:
  pid_t pid_ = -1;
  bool skonceny_ = false;
};

}  // namespace e2e
