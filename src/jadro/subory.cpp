#include "jadro/subory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace jadro {

namespace fs = std::filesystem;

bool priecinok_vytvor(const fs::path& priecinok) {
  std::error_code ec;
  if (priecinok.empty()) return true;
  if (fs::is_directory(priecinok, ec)) return true;
  if (priecinok.has_parent_path() && priecinok.parent_path() != priecinok) {
    fs::create_directories(priecinok.parent_path(), ec);
  }
  if (::mkdir(priecinok.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return fs::is_directory(priecinok, ec);
}

bool vsetko_zapis(int fd, std::string_view obsah) {
  while (!obsah.empty()) {
    const ssize_t n = ::write(fd, obsah.data(), obsah.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    obsah.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool subor_zapis(const fs::path& subor, std::string_view obsah) {
  static thread_local std::mt19937_64 nahoda{std::random_device{}()};
  fs::path docasny;
  int fd = -1;
  for (int pokus = 0; pokus < 8 && fd < 0; ++pokus) {
    docasny = subor;
    docasny += ".tmp-" + std::to_string(nahoda() & 0xffffffffu);
    fd = ::open(docasny.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = vsetko_zapis(fd, obsah) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(docasny.c_str(), subor.c_str()) == 0;
  if (!ok) ::unlink(docasny.c_str());
  return ok;
}

std::optional<std::string> subor_citaj(const fs::path& subor) {
  const int fd = ::open(subor.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string obsah;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    obsah.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return obsah;
}

}  // namespace jadro
