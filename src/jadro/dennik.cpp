#include "jadro/dennik.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "jadro/hodiny.hpp"
#include "jadro/subory.hpp"
#include "jadro/text.hpp"
#include "konfig.hpp"

namespace jadro {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> premenna(const char* meno) {
  const char* hodnota = std::getenv(meno);
  if (hodnota == nullptr || *hodnota == '\0') return std::nullopt;
  return std::string(hodnota);
}

std::string sformatuj(std::int64_t unix_s, const char* vzor) {
  const std::time_t t = static_cast<std::time_t>(unix_s);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return {};
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, vzor, &tm);
  return std::string(buf, n);
}

// Appends and trims run one at a time so that a trim never drops an entry
// that another thread appended between its read and its rewrite.
std::mutex& dennik_zamok() {
  static std::mutex m;
  return m;
}

// Reads `dlzka` bytes at `od` from the open file; nothing on a failed or
// short read.
std::optional<std::string> kus_citaj(int fd, std::uintmax_t od, std::size_t dlzka) {
  std::string kus(dlzka, '\0');
  std::size_t precitane = 0;
  while (precitane < dlzka) {
    const ssize_t n = ::pread(fd, kus.data() + precitane, dlzka - precitane, static_cast<off_t>(od + precitane));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    precitane += static_cast<std::size_t>(n);
  }
  return kus;
}

// Replaces the journal of `velkost` bytes, open as `fd`, by its newest whole
// lines: at most `dennik_max_riadkov` of them in at most
// `dennik_po_orezani_bajtov`, each ending in a line feed without a carriage
// return before it, bytes that are not UTF-8 replaced. Only the tail that can
// be kept is read, so a trim costs the same however large the file has grown.
void dennik_skrat(const fs::path& cesta, int fd, std::uintmax_t velkost) {
  const std::size_t dlzka = static_cast<std::size_t>(std::min<std::uintmax_t>(velkost, dennik_po_orezani_bajtov + 1));
  const std::uintmax_t od = velkost - dlzka;
  const auto chvost = kus_citaj(fd, od, dlzka);
  if (!chvost) return;
  // A line begins at the start of the file or after a line feed; the
  // tail's first line is whole only when the tail is the whole file.
  std::size_t zaciatok = 0;
  if (od > 0) {
    const std::size_t lf = chvost->find('\n');
    zaciatok = lf == std::string::npos ? chvost->size() : lf + 1;
  }
  const auto riadky = riadky_rozdel(std::string_view(*chvost).substr(zaciatok));
  std::vector<std::string> ponechane;
  std::size_t bajtov = 0;
  for (auto it = riadky.rbegin(); it != riadky.rend() && ponechane.size() < dennik_max_riadkov; ++it) {
    std::string riadok = utf8_oprav(*it);
    riadok += '\n';
    if (bajtov + riadok.size() > dennik_po_orezani_bajtov) break;
    bajtov += riadok.size();
    ponechane.push_back(std::move(riadok));
  }
  std::string novy;
  novy.reserve(bajtov);
  for (auto it = ponechane.rbegin(); it != ponechane.rend(); ++it) novy += *it;
  subor_zapis(cesta, novy);
}

}  // namespace

std::optional<fs::path> domov_zisti() {
  if (auto home = premenna("HOME")) return fs::path(*home);
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* vysledok = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &vysledok) == 0 && vysledok != nullptr &&
      vysledok->pw_dir != nullptr && *vysledok->pw_dir != '\0') {
    return fs::path(vysledok->pw_dir);
  }
  return std::nullopt;
}

fs::path priecinok_dat_urci() {
  if (auto dir = premenna("TELLAVORA_DATA_DIR")) return fs::path(*dir);
  if (auto xdg = premenna("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
    return fs::path(*xdg) / konfig::identifikator;
  }
  if (auto domov = domov_zisti()) return *domov / ".local" / "share" / konfig::identifikator;
  return fs::path(".") / konfig::identifikator;
}

fs::path dennik_cesta() { return priecinok_dat_urci() / "dennik.log"; }

std::string tvtok_zamaskuj(std::string_view text) {
  static constexpr std::string_view znacka = "tvtok=";
  std::string vysledok;
  vysledok.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t najdene = text.find(znacka, i);
    if (najdene == std::string_view::npos) {
      vysledok.append(text.substr(i));
      break;
    }
    const std::size_t hodnota = najdene + znacka.size();
    vysledok.append(text.substr(i, hodnota - i));
    std::size_t koniec = hodnota;
    while (koniec < text.size()) {
      std::size_t dalej = koniec;
      const char32_t c = utf8_dalsi(text, dalej);
      if (c == U'&' || c == U'#' || medzera_je(c)) break;
      koniec = dalej;
    }
    vysledok += "\u2026";
    i = koniec;
  }
  return vysledok;
}

std::int64_t cas_zisti() { return hodiny().unix_s(); }

std::string cas_sformatuj(std::int64_t unix_s) { return sformatuj(unix_s, "%Y-%m-%d %H:%M"); }

std::string den_sformatuj(std::int64_t unix_s) { return sformatuj(unix_s, "%Y-%m-%d"); }

void dennik_zapis(std::string_view text) {
  try {
    // Texts are written as valid UTF-8, so the journal reads as text.
    // The cut comes after the masking, so it can only shorten a masked value.
    std::string zaznam = cas_sformatuj(cas_zisti());
    zaznam += ' ';
    zaznam += utf8_skrat(tvtok_zamaskuj(utf8_oprav(text)), dennik_max_textu);
    zaznam += '\n';

    const fs::path cesta = dennik_cesta();
    std::lock_guard g(dennik_zamok());
    priecinok_vytvor(cesta.parent_path());
    const int fd = ::open(cesta.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return;
    vsetko_zapis(fd, zaznam);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > dennik_max_bajtov) {
      dennik_skrat(cesta, fd, static_cast<std::uintmax_t>(st.st_size));
    }
    ::close(fd);
  } catch (...) {
    // The journal never fails towards its caller.
  }
}

}  // namespace jadro
