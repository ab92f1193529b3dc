// The development server as a child program of a test, with its standard
// input (commands) and output (its address, code and answers).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

namespace test {

class DevServer {
 public:
  // Starts the program at `cesta` with one pipe feeding its standard input and another carrying
  // its standard output, and throws if either pipe or the spawn fails.
  explicit DevServer(const std::string& cesta) {
    int vstup[2], vystup[2];
    if (::pipe(vstup) != 0 || ::pipe(vystup) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t akcie;
    posix_spawn_file_actions_init(&akcie);
    posix_spawn_file_actions_adddup2(&akcie, vstup[0], 0);
    posix_spawn_file_actions_adddup2(&akcie, vystup[1], 1);
    // The child drops the ends the parent keeps, so its input reaches end of file once the parent
    // closes `vstup_`.
    posix_spawn_file_actions_addclose(&akcie, vstup[1]);
    posix_spawn_file_actions_addclose(&akcie, vystup[0]);
    char* argv[] = {const_cast<char*>(cesta.c_str()), nullptr};
    const int chyba = posix_spawn(&pid_, cesta.c_str(), &akcie, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&akcie);
    ::close(vstup[0]);
    ::close(vystup[1]);
    if (chyba != 0) throw std::runtime_error("spawn " + cesta);
    vstup_ = vstup[1];
    vystup_ = ::fdopen(vystup[0], "r");
  }
  // Sends "koniec" and closes the input, then checks for exit up to 100 times, 50 ms apart (about
  // 5 s), before a SIGKILL and a blocking reap.
  ~DevServer() {
    napis("koniec");
    ::close(vstup_);
    int stav = 0;
    for (int i = 0; i < 100 && ::waitpid(pid_, &stav, WNOHANG) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (::waitpid(pid_, &stav, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &stav, 0);
    }
    if (vystup_) std::fclose(vystup_);
  }
  // Returns one output line of at most 511 bytes with trailing newlines removed; at end of output
  // it returns an empty string, the same as for an empty line.
  std::string riadok() {
    char buf[512];
    if (!std::fgets(buf, sizeof buf, vystup_)) return {};
    std::string r(buf);
    while (!r.empty() && r.back() == '\n') r.pop_back();
    return r;
  }
  void napis(const std::string& prikaz) {
    // Each command ends with a newline.
    const std::string r = prikaz + "\n";
    [[maybe_unused]] auto n = ::write(vstup_, r.data(), r.size());
  }

 private:
  pid_t pid_ = 0;
  int vstup_ = -1;
  FILE* vystup_ = nullptr;
};

}  // namespace test
