// The real program as a child of an end-to-end test: started with the test's
// environment (its data folder and display), ended with SIGTERM, and killed
// when it does not go within 20 s or when the test process dies.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace e2e {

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
  ~Program() {
    ::kill(pid_, SIGTERM);
    int stav = 0;
    const auto koniec = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid_, &stav, WNOHANG) == 0 && std::chrono::steady_clock::now() < koniec) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (::waitpid(pid_, &stav, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &stav, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace e2e
