#include "jadro/dennik.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

void dennik_skrat(const fs::path& cesta) {
  const auto obsah = subor_citaj(cesta);
  if (!obsah || !utf8_platne(*obsah)) return;
  const auto riadky = riadky_rozdel(*obsah);
  const std::size_t od = riadky.size() > dennik_max_riadkov ? riadky.size() - dennik_max_riadkov : 0;
  std::string novy;
  novy.reserve(obsah->size());
  for (std::size_t i = od; i < riadky.size(); ++i) {
    novy += riadky[i];
    novy += '\n';
  }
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
    // Texts are written as valid UTF-8 so that the journal always stays
    // trimmable (a journal that is not UTF-8 is never trimmed).
    std::string zaznam = cas_sformatuj(cas_zisti());
    zaznam += ' ';
    zaznam += tvtok_zamaskuj(utf8_oprav(text));
    zaznam += '\n';

    const fs::path cesta = dennik_cesta();
    std::lock_guard g(dennik_zamok());
    priecinok_vytvor(cesta.parent_path());
    const int fd = ::open(cesta.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    vsetko_zapis(fd, zaznam);
    struct stat st {};
    const bool velkost = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!velkost || static_cast<std::uintmax_t>(st.st_size) <= dennik_max_bajtov) return;
    dennik_skrat(cesta);
  } catch (...) {
    // The journal never fails towards its caller.
  }
}

}  // namespace jadro
