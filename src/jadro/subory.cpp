/*
 * Creates the data folder's private folders and files and reads them back. A write goes to a
 * random temporary file beside the target, is filled by vsetko_zapis, flushed and then renamed
 * over the target. A read opens without blocking and checks with fstat that the descriptor is a
 * regular file before vsetko_citaj drains it. subor_citaj_obmedzene also refuses a symbolic link
 * as the last part of the path and any file over the bound, and tells an absent path apart from an
 * unusable one.
 */
#include "jadro/subory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <random>

namespace jadro {

namespace fs = std::filesystem;

bool priecinok_vytvor(const fs::path& priecinok) {
  std::error_code ec;
  // An empty path counts as success and creates nothing.
  if (priecinok.empty()) return true;
  if (fs::is_directory(priecinok, ec)) return true;
  // The comparison skips a root path, whose parent is itself. Errors of create_directories are
  // ignored because the final is_directory check decides the answer.
  if (priecinok.has_parent_path() && priecinok.parent_path() != priecinok) {
    fs::create_directories(priecinok.parent_path(), ec);
  }
  // EEXIST is tolerated because another creator may have won the race; a non-directory at the path
  // is then caught by the check below.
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
    // A short write advances the view by the bytes actually written, and the loop sends the rest.
    obsah.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool subor_zapis(const fs::path& subor, std::string_view obsah) {
  // One generator per thread, so concurrent writers share no generator state.
  static thread_local std::mt19937_64 nahoda{std::random_device{}()};
  fs::path docasny;
  int fd = -1;
  // O_EXCL makes open fail with EEXIST when the random name is taken, so up to 8 names are tried.
  // Any other error ends the write at once.
  for (int pokus = 0; pokus < 8 && fd < 0; ++pokus) {
    docasny = subor;
    docasny += ".tmp-" + std::to_string(nahoda() & 0xffffffffu);
    fd = ::open(docasny.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // fchmod sets exactly 0600 whatever the umask did at creation. fsync puts the content on disk
  // before the rename makes the name point to it.
  bool ok = vsetko_zapis(fd, obsah) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  // close runs even after a failed step, and its own failure also fails the write.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(docasny.c_str(), subor.c_str()) == 0;
  // On any failure the temporary file is removed and the target keeps its old content.
  if (!ok) ::unlink(docasny.c_str());
  return ok;
}

namespace {

// Reads from the open descriptor until the end, at most `max_bajtov` + 1
// bytes; nothing on a read error.
std::optional<std::string> vsetko_citaj(int fd, std::size_t max_bajtov) {
  std::string obsah;
  char buf[65536];
  while (obsah.size() <= max_bajtov) {
    // At most max_bajtov + 1 bytes are ever held. For example, with a bound of 10 and 10 bytes
    // read, chce is 1; one more byte makes the size 11 and ends the loop.
    const std::size_t chce = std::min(sizeof buf, max_bajtov + 1 - obsah.size());
    const ssize_t n = ::read(fd, buf, chce);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    obsah.append(buf, static_cast<std::size_t>(n));
  }
  return obsah;
}

}  // namespace

std::optional<std::string> subor_citaj(const fs::path& subor) {
  const int fd = ::open(subor.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> obsah;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // The bound is max - 1 so that max_bajtov + 1 inside vsetko_citaj cannot overflow.
    obsah = vsetko_citaj(fd, std::numeric_limits<std::size_t>::max() - 1);
  }
  ::close(fd);
  return obsah;
}

SuborObsah subor_citaj_obmedzene(const fs::path& subor, std::size_t max_bajtov) {
  using Stav = SuborObsah::Stav;
  // O_NONBLOCK keeps the open from waiting for a writer on a FIFO.
  const int fd = ::open(subor.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  // Only ENOENT and ENOTDIR mean nothing is there. Every other error, including the one O_NOFOLLOW
  // raises on a symbolic link, is nepouzitelny.
  if (fd < 0) return {errno == ENOENT || errno == ENOTDIR ? Stav::nie_je : Stav::nepouzitelny, {}};
  struct stat st {};
  std::optional<std::string> obsah;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= max_bajtov) {
    // Read one byte beyond the bound: a file that grew meanwhile is refused too.
    obsah = vsetko_citaj(fd, max_bajtov);
  }
  ::close(fd);
  // A size above the bound here means the file grew between fstat and the read.
  if (!obsah || obsah->size() > max_bajtov) return {Stav::nepouzitelny, {}};
  return {Stav::precitany, std::move(*obsah)};
}

}  // namespace jadro
