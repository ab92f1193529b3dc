/*
 * Serves a connection's file messages: the folder listing, one download at a time to the
 * technician, and up to four receipts from them. A download is announced by subor_stiahni and then
 * fed by repeated odosielanie_krok calls. Each call gives one 'F' frame of id and data, or the
 * closing subor_koniec with the SHA-256. A receipt opens with subor_zaciatok and grows by
 * subor_kus_prijmi in a locked, hidden temporary file. subor_koniec then saves it under a free
 * name, without replacing anything, once size and hash match. PrenosySuborov holds this
 * per-connection state and clears unlocked leftovers when made.
 */
#include "plocha/subory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <stdexcept>

#include "jadro/dennik.hpp"
#include "jadro/json.hpp"
#include "jadro/subory.hpp"
#include "jadro/text.hpp"
#include "plocha/protokol.hpp"
#include "plocha/stav.hpp"

namespace plocha {

namespace fs = std::filesystem;
using nlohmann::json;

// Closes the descriptor held before taking the other's; the other is left at -1, and
// self-assignment changes nothing.
Popisovac& Popisovac::operator=(Popisovac&& o) noexcept {
  if (this != &o) {
    zatvor();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

bool Popisovac::zatvor() {
  if (fd_ < 0) return true;
  // The member is set to -1 before close, so a second call returns true without closing anything;
  // EINTR counts as closed.
  const int r = ::close(std::exchange(fd_, -1));
  return r == 0 || errno == EINTR;
}

Sha256::Sha256() {
  auto* c = EVP_MD_CTX_new();
  // Throws when OpenSSL gives no context or cannot start SHA-256, so a fresh object holds a ready
  // context.
  if (!c || EVP_DigestInit_ex(c, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 nie je k dispozícii");
  ctx_ = c;
}
Sha256::Sha256(Sha256&& o) noexcept : ctx_(std::exchange(o.ctx_, nullptr)) {}
Sha256& Sha256::operator=(Sha256&& o) noexcept {
  if (this != &o) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
    ctx_ = std::exchange(o.ctx_, nullptr);
  }
  return *this;
}
Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }
void Sha256::pridaj(std::string_view data) { EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data.data(), data.size()); }
// Finalises the digest, so it comes after the last pridaj; its 32 bytes give 64 hex characters.
std::string Sha256::hex() {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), d, &n);
  return jadro::hex_zakoduj(std::span<const std::uint8_t>(d, n));
}

namespace {

std::string chyba_systemu(int e) { return std::strerror(e); }

std::mt19937& nahoda() {
  // One generator per thread, seeded once from random_device; it makes download ids and the
  // last-resort copy number.
  static thread_local std::mt19937 g{std::random_device{}()};
  return g;
}

std::string ramec(const json& j) { return sprava_zostav(j); }

std::string oznamenie_priecinka() { return std::string(priecinok_popis) + " › "; }

static_assert(prijmy_najviac == 4, "the refusal of one receipt too many names the number");

constexpr std::string_view pripona_docasneho = ".tellavora-prijem";

// ".<identifier>.tellavora-prijem": hidden from listings by its dot.
std::string docasny_nazov(std::string_view id) { return "." + std::string(id) + std::string(pripona_docasneho); }

bool id_platne(std::string_view id) {
  // Exactly eight lowercase hex digits: "00ab12cd" passes, but "00AB12CD" and a seven-digit id do
  // not.
  return id.size() == 8 && std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool docasny_nazov_je(std::string_view n) {
  // A dot, an eight-digit id and the suffix, and nothing more; the clean-up leaves a file of any
  // other name alone.
  return n.size() == 9 + pripona_docasneho.size() && n[0] == '.' && id_platne(n.substr(1, 8)) &&
         n.substr(9) == pripona_docasneho;
}

std::optional<std::string> text_clen(const json& o, const char* kluc) {
  const json* v = jadro::json_clen(o, kluc);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

bool riadiaci(char32_t c) { return c < 32 || (c >= 127 && c <= 159); }

// The modification time as RFC 3339 in UTC, whole seconds; nothing when the
// year does not fit four digits.
json cas_zmeny(const struct stat& st) {
  std::tm tm{};
  const std::time_t t = st.st_mtim.tv_sec;
  if (!::gmtime_r(&t, &tm) || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 9999) return nullptr;
  char buf[80];  // room for any int the compiler cannot rule out
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return std::string(buf);
}

// Lists the regular files directly in the folder. Dot names, the receipts' temporary files among
// them, are skipped, and so are symbolic links, which fstatat here does not follow. A folder that
// cannot be opened gives an empty list, still sent as one frame.
std::vector<std::string> zoznam(const fs::path& priecinok) {
  struct Polozka {
    json j;
    std::string zmenene;
    bool ma_cas = false;
  };
  std::vector<Polozka> polozky;
  if (DIR* d = ::opendir(priecinok.c_str())) {
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
      const std::string meno = e->d_name;
      if (meno.empty() || meno[0] == '.') continue;
      struct stat st {};
      if (::fstatat(dfd, meno.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      Polozka p;
      const json zmenene = cas_zmeny(st);
      p.ma_cas = zmenene.is_string();
      if (p.ma_cas) p.zmenene = zmenene.get<std::string>();
      p.j = {{"nazov", jadro::utf8_oprav(meno)}, {"velkost", static_cast<std::uint64_t>(st.st_size)}, {"zmenene", zmenene}};
      polozky.push_back(std::move(p));
    }
    ::closedir(d);
  }
  // Files with a time come first, newest first by string order of their fixed-width, zero-padded
  // times. Files without one follow, and the stable sort keeps the directory's order among ties.
  std::stable_sort(polozky.begin(), polozky.end(), [](const Polozka& a, const Polozka& b) {
    if (a.ma_cas != b.ma_cas) return a.ma_cas;
    return a.ma_cas && a.zmenene > b.zmenene;
  });
  json pole = json::array();
  for (auto& p : polozky) pole.push_back(std::move(p.j));
  return {ramec({{"polozky", std::move(pole)}, {"t", "subory"}})};
}

bool nazov_ziadosti_platny(const std::string& n) {
  // Refuses empty names, dot names, names with either slash and any control character, so the
  // joined path names one entry of the folder.
  if (n.empty() || n[0] == '.' || n == "..") return false;
  if (n.find('/') != std::string::npos || n.find('\\') != std::string::npos) return false;
  for (std::size_t i = 0; i < n.size();)
    if (riadiaci(jadro::utf8_dalsi(n, i))) return false;
  return true;
}

std::vector<std::string> stiahni(PrenosySuborov& p, const json& m) {
  auto chyba = [](std::string_view text) { return std::vector<std::string>{ramec(subor_chyba_zostav(id_ziadne, text))}; };
  const auto nazov = text_clen(m, "nazov");
  if (!nazov || !nazov_ziadosti_platny(*nazov)) return chyba("neplatný názov súboru");
  // Only one download runs per connection; another is refused until this one ends or is cancelled.
  if (p.odosielanie) return chyba("iný súbor sa práve posiela");
  const fs::path cesta = subory_priecinok_urci() / *nazov;
  struct stat st {};
  if (::lstat(cesta.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return chyba("súbor neexistuje");
  if (static_cast<std::uint64_t>(st.st_size) > subor_najviac) return chyba("súbor je väčší ako 200 MB");
  // O_NOFOLLOW refuses a link put in the checked file's place, and O_NONBLOCK keeps the open from
  // hanging should a FIFO appear there.
  Popisovac f(::open(cesta.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!f) return chyba("čítanie: " + chyba_systemu(errno));
  // What was opened must be the file that was checked.
  struct stat ot {};
  if (::fstat(f.fd(), &ot) != 0 || ot.st_dev != st.st_dev || ot.st_ino != st.st_ino) return chyba("súbor neexistuje");

  char id[9];
  // Eight lowercase hex digits from 32 random bits; %08x pads, so 0x1f becomes "0000001f".
  std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(nahoda()()));
  const auto velkost = static_cast<std::uint64_t>(ot.st_size);
  p.odosielanie = OdosielanieSuboru{id, velkost, Sha256{}, std::move(f)};
  jadro::dennik_zapis("vzdialená plocha: technik sťahuje " + *nazov);
  // Kept by id until the end frame is produced, when it becomes the notice to the person.
  p.oznamy[id] = OznamSuboru{*nazov, velkost};
  return {ramec({{"id", id}, {"mime", mime_urci(*nazov)}, {"nazov", *nazov}, {"t", "subor_zaciatok"}, {"velkost", velkost}})};
}

// Creates and opens the folder for the connection's first receipt; the
// others use the same descriptor unless the folder was removed meanwhile.
// Nothing, or the system's reason why the folder cannot be had.
std::optional<std::string> priecinok_otvor(PrenosySuborov& p) {
  struct stat st {};
  // The descriptor is reused while the folder it names still has links; a folder removed meanwhile
  // has none and is created and opened again.
  if (p.priecinok && ::fstat(p.priecinok.fd(), &st) == 0 && st.st_nlink > 0) return std::nullopt;
  const fs::path priecinok = subory_priecinok_urci();
  std::error_code ec;
  fs::create_directories(priecinok, ec);
  Popisovac dfd(::open(priecinok.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The error of create_directories, when there was one, is reported before that of open.
  if (!dfd) return ec ? ec.message() : chyba_systemu(errno);
  p.priecinok = std::move(dfd);
  return std::nullopt;
}

// The announced size: a non-negative JSON integer; nothing for anything else.
std::optional<std::uint64_t> velkost_ohlasena(const json& m) { return jadro::json_nezaporne_cele(m, "velkost"); }

std::vector<std::string> zaciatok(PrenosySuborov& p, const json& m) {
  const auto id = text_clen(m, "id");
  // An id that cannot be used is answered with id_ziadne, not echoed back.
  if (!id || !id_platne(*id)) return {ramec(subor_chyba_zostav(id_ziadne, "neplatné id prenosu"))};
  auto chyba = [&](std::string_view text) { return std::vector<std::string>{ramec(subor_chyba_zostav(*id, text))}; };
  const std::string nazov = nazov_suboru_vycisti(text_clen(m, "nazov").value_or(""));
  if (nazov.empty() || nazov == "." || nazov == "..") return chyba("neplatný názov súboru");
  const auto velkost = velkost_ohlasena(m);
  if (!velkost) return chyba("neplatná veľkosť súboru");
  if (*velkost > subor_najviac) return chyba("súbor je väčší ako 200 MB");
  // The checks run in this order, so a duplicate id is reported before the limit of four.
  if (p.prijmy.count(*id)) return chyba("prenos s týmto id už beží");
  if (p.prijmy.size() >= prijmy_najviac) return chyba("naraz sa prijímajú najviac 4 súbory");
  if (auto popis = priecinok_otvor(p))
    return chyba(std::string("priečinok ") + priecinok_popis + " sa nedal vytvoriť: " + *popis);

  const std::string docasny = docasny_nazov(*id);
  // O_EXCL and O_NOFOLLOW make the open fail on any existing entry of that name, a link included,
  // instead of reusing it; only the owner can read the file.
  Popisovac f(::openat(p.priecinok.fd(), docasny.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!f) return chyba("zápis: " + chyba_systemu(errno));
  // Held while the receipt runs: the clean-up of a later connection leaves
  // a locked file alone.
  ::flock(f.fd(), LOCK_EX | LOCK_NB);
  p.prijmy.emplace(*id, PrijemSuboru{nazov, *velkost, 0, docasny, std::move(f), Sha256{}});
  return {};
}

// Renames without replacing; where the file system cannot, a hard link
// (which never replaces either) and the temporary name removed.
bool premenuj_bez_nahradenia(int dfd, const std::string& z, const std::string& na) {
  // Any failure other than the flag being unsupported, such as an existing target, is returned as
  // is with errno set.
  if (::renameat2(dfd, z.c_str(), dfd, na.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::linkat(dfd, z.c_str(), dfd, na.c_str(), 0) != 0) return false;
  ::unlinkat(dfd, z.c_str(), 0);
  return true;
}

std::vector<std::string> koniec(jadro::Aplikacia& app, PrenosySuborov& p, const json& m) {
  const std::string id = text_clen(m, "id").value_or("");
  std::string chyba;
  std::string meno;
  auto it = p.prijmy.find(id);
  if (it == p.prijmy.end()) {
    chyba = "neznámy prenos";
  } else {
    // Taken out of the map first, so whatever the outcome the id is free and no later chunk
    // reaches this file.
    PrijemSuboru pr = std::move(it->second);
    p.prijmy.erase(it);
    const int dfd = p.priecinok.fd();
    const bool zatvoreny = pr.subor.zatvor();
    const int chyba_zatvorenia = errno;
    std::string sha = text_clen(m, "sha256").value_or("");
    std::transform(sha.begin(), sha.end(), sha.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Checks in order: all bytes arrived, the close succeeded, the hash matches; only then is a
    // name chosen and the file renamed. A missing hash is empty and never matches.
    if (pr.prijate != pr.velkost) {
      chyba = "neúplný súbor (" + std::to_string(pr.prijate) + " z " + std::to_string(pr.velkost) + " B)";
    } else if (!zatvoreny) {
      chyba = "zápis: " + chyba_systemu(chyba_zatvorenia);
    } else if (pr.sha.hex() != sha) {
      chyba = "kontrolný súčet SHA-256 nesedí";
    } else {
      // Choosing the name and renaming are two steps; should the name be taken between them, the
      // no-replace rename fails rather than overwrite it.
      meno = volne_meno_najdi(dfd, pr.nazov);
      if (!premenuj_bez_nahradenia(dfd, pr.docasny, meno)) chyba = "uloženie: " + chyba_systemu(errno);
    }
    // On any failure after the receipt was found, its temporary file is removed.
    if (!chyba.empty()) ::unlinkat(dfd, pr.docasny.c_str(), 0);
    if (chyba.empty()) {
      struct stat st {};
      const std::uint64_t velkost =
          ::fstatat(dfd, meno.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
      const std::string text = "Prijatý súbor " + meno + " (" + velkost_sformatuj(velkost) + ")";
      jadro::dennik_zapis("vzdialená plocha: " + text);
      oznamenie_ukaz(app, text + " — " + oznamenie_priecinka());
      plocha_udalost_posli(app, text);
      // Two frames: subor_ok with the path as the person sees it, and the event line.
      return {ramec({{"cesta", oznamenie_priecinka() + meno}, {"id", id}, {"nazov", meno}, {"t", "subor_ok"}}),
              udalost_zostav(text)};
    }
  }
  jadro::dennik_zapis("vzdialená plocha: súbor odmietnutý (" + chyba + ")");
  return {ramec(subor_chyba_zostav(id, chyba))};
}

}  // namespace

// Each connection's state clears leftovers of earlier receipts in the folder; a receipt still
// running elsewhere keeps its lock and its file.
PrenosySuborov::PrenosySuborov() { docasne_zvysky_zmaz(subory_priecinok_urci()); }

PrenosySuborov::~PrenosySuborov() {
  while (!prijmy.empty()) prenos_zrus(*this, prijmy.begin()->first);
  odosielanie.reset();
}

fs::path subory_priecinok_urci() {
  // Empty variables are passed over: TELLAVORA_SUBORY_DIR first, then Downloads/Tellavora under
  // HOME, then a relative Tellavora.
  if (const char* d = std::getenv("TELLAVORA_SUBORY_DIR"); d && *d) return fs::path(d);
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / "Downloads" / "Tellavora";
  return fs::path("Tellavora");
}

void docasne_zvysky_zmaz(const fs::path& priecinok) {
  DIR* d = ::opendir(priecinok.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    const char* meno = e->d_name;
    // Only names of the temporary form are considered; saved files never match, as cleaned names
    // lose their leading dots.
    if (!docasny_nazov_je(meno)) continue;
    struct stat st {};
    if (::fstatat(dfd, meno, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    Popisovac f(::openat(dfd, meno, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat ot {};
    // Opened without following links and compared by device and inode with what was checked, so
    // the lock taken next is on that very file.
    if (!f || ::fstat(f.fd(), &ot) != 0 || ot.st_dev != st.st_dev || ot.st_ino != st.st_ino) continue;
    // A receipt still running holds the lock.
    if (::flock(f.fd(), LOCK_EX | LOCK_NB) != 0) continue;
    // Only the file that was checked and locked goes.
    if (::fstatat(dfd, meno, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == ot.st_dev && st.st_ino == ot.st_ino)
      ::unlinkat(dfd, meno, 0);
  }
  ::closedir(d);
}

std::string mime_urci(std::string_view nazov) {
  const auto bodka = nazov.rfind('.');
  // Takes the text after the last dot, lowercased; a name with no dot is looked up whole.
  // "Report.PDF" gives application/pdf, and "archive.tar.gz" gives the default.
  std::string pripona(bodka == std::string_view::npos ? nazov : nazov.substr(bodka + 1));
  std::transform(pripona.begin(), pripona.end(), pripona.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::pair<const char*, const char*> tabulka[] = {
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"pdf", "application/pdf"},
      {"json", "application/json"},
      {"txt", "text/plain"},
      {"log", "text/plain"},
      {"csv", "text/csv"},
      {"htm", "text/html"},
      {"html", "text/html"},
      {"zip", "application/zip"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"mp4", "video/mp4"},
  };
  for (const auto& [p, typ] : tabulka)
    if (pripona == p) return typ;
  return "application/octet-stream";
}

std::string velkost_sformatuj(std::uint64_t b) {
  // Binary units, one decimal and a comma: 1536 gives "1,5 kB", 1048576 gives "1,0 MB", and 1023
  // gives "1023 B".
  if (b < 1024) return std::to_string(b) + " B";
  char buf[64];
  if (b < 1048576)
    std::snprintf(buf, sizeof buf, "%.1f kB", static_cast<double>(b) / 1024.0);
  else
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(b) / 1048576.0);
  std::string s = buf;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::string nazov_suboru_vycisti(std::string_view nazov) {
  // Only the part after the last slash or backslash is kept: "C:\x\c.txt" gives "c.txt".
  if (const auto lomka = nazov.find_last_of("/\\"); lomka != std::string_view::npos) nazov.remove_prefix(lomka + 1);
  const std::string text = jadro::utf8_oprav(nazov);
  std::string cisty;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t od = i;
    const char32_t c = jadro::utf8_dalsi(text, i);
    // Control characters, formatting characters and the ASCII characters "*:<>?| are dropped.
    // Every other character is copied as the whole byte run utf8_dalsi stepped over.
    if (riadiaci(c) || jadro::formatovaci_znak_je(c)) continue;
    if (c < 128 && std::strchr("\"*:<>?|", static_cast<int>(c))) continue;
    cisty.append(text, od, i - od);
  }
  // Dots and blanks go from the front until neither is left, so that no
  // name stays hidden and one of only dots and blanks is empty.
  std::string_view v = jadro::orez(cisty);
  // For ". .a", the trim leaves ". .a", the dots go to leave " .a", the trim gives ".a", and the
  // next round gives "a".
  while (!v.empty() && v.front() == '.') {
    while (!v.empty() && v.front() == '.') v.remove_prefix(1);
    v = jadro::orez(v);
  }
  // At most 255 characters, and at most 255 bytes as the file system allows.
  std::size_t i = 0;
  // k counts characters and i counts bytes. A character that would end past byte 255 stops the
  // loop, so 200 two-byte characters keep 127 of them, 254 bytes.
  for (std::size_t k = 0; k < 255 && i < v.size();) {
    std::size_t dalsi = i;
    jadro::utf8_dalsi(v, dalsi);
    if (dalsi > 255) break;
    i = dalsi;
    ++k;
  }
  return std::string(v.substr(0, i));
}

std::string volne_meno_najdi(int priecinok, const std::string& nazov) {
  auto volne = [&](const std::string& m) {
    struct stat st {};
    // A name counts as free only when the lookup fails with ENOENT; any other failure treats it as
    // taken.
    return ::fstatat(priecinok, m.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  };
  if (volne(nazov)) return nazov;
  const auto bodka = nazov.rfind('.');
  // A dot at the front does not split, so ".env" has no extension. "a.tar.gz" splits into "a.tar"
  // and ".gz", giving "a.tar (2).gz".
  const bool deli = bodka != std::string::npos && bodka > 0;
  const std::string kmen = deli ? nazov.substr(0, bodka) : nazov;
  const std::string pripona = deli ? nazov.substr(bodka) : std::string();
  auto zostav = [&](const std::string& cislo) {
    const std::string vlozka = " (" + cislo + ")";
    std::string k = kmen;
    // Keep the whole name within 255 bytes: the stem gives way, at a
    // character boundary.
    const std::size_t ine = vlozka.size() + pripona.size();
    // With " (2)" and ".pdf", ine is 8, so the stem is cut to at most 247 bytes, ending at a whole
    // character.
    if (k.size() + ine > 255) {
      std::size_t i = 0;
      while (i < k.size()) {
        std::size_t dalsi = i;
        jadro::utf8_dalsi(k, dalsi);
        if (dalsi + ine > 255) break;
        i = dalsi;
      }
      k.resize(i);
    }
    return k + vlozka + pripona;
  };
  // Numbers 2 to 9999 are tried in turn; after that a random number is used unchecked, and the
  // no-replace rename refuses it if taken.
  for (int n = 2; n <= 9999; ++n) {
    const std::string m = zostav(std::to_string(n));
    if (volne(m)) return m;
  }
  return zostav(std::to_string(nahoda()()));
}

json subor_chyba_zostav(std::string_view id, std::string_view text) {
  return {{"dovod", text}, {"id", id}, {"t", "subor_chyba"}};
}

std::vector<std::string> subory_obsluz(jadro::Aplikacia& app, PrenosySuborov& p, const std::string& nazov,
                                       const json& m) {
  if (nazov == "subory_zoznam") return zoznam(subory_priecinok_urci());
  if (nazov == "subor_stiahni") return stiahni(p, m);
  if (nazov == "subor_zaciatok") return zaciatok(p, m);
  if (nazov == "subor_koniec") return koniec(app, p, m);
  if (nazov == "subor_zrus") {
    if (auto id = text_clen(m, "id")) prenos_zrus(p, *id);
  }
  return {};
}

std::optional<std::string> subory_odmietni(const std::string& nazov, const json& m) {
  // A cancel gets no refusal. Any other file message is refused, echoing its id only for
  // subor_zaciatok and subor_koniec with an 8-character id.
  if (nazov == "subor_zrus") return std::nullopt;
  std::string id = id_ziadne;
  if (nazov == "subor_zaciatok" || nazov == "subor_koniec") {
    if (auto i = text_clen(m, "id"); i && i->size() == 8) id = *i;
  }
  return ramec(subor_chyba_zostav(id, "súbory nie sú v rozsahu súhlasu"));
}

std::optional<std::pair<std::string, std::string>> subor_kus_prijmi(PrenosySuborov& p, std::string_view r) {
  // Byte 0 is the frame's kind, bytes 1 to 8 are the id, and the rest is data. At least one data
  // byte is needed, so a 9-byte frame is a short chunk.
  if (r.size() <= 9) return std::pair<std::string, std::string>{id_ziadne, "krátky kus"};
  const std::string id = jadro::utf8_oprav(r.substr(1, 8));
  auto it = p.prijmy.find(id);
  // A chunk of an unknown or cancelled receipt is dropped without a reply.
  if (it == p.prijmy.end()) return std::nullopt;
  const std::string_view data = r.substr(9);
  auto& pr = it->second;
  // Counted before writing, so a chunk that overruns the announced size cancels the receipt with
  // none of it written: 90 of 100 bytes received, plus 20 more, is refused.
  pr.prijate += data.size();
  if (pr.prijate > pr.velkost) {
    prenos_zrus(p, id);
    return std::pair<std::string, std::string>{id, "prišlo viac dát, než bolo ohlásené"};
  }
  if (!jadro::vsetko_zapis(pr.subor.fd(), data)) {
    const std::string popis = chyba_systemu(errno);
    prenos_zrus(p, id);
    return std::pair<std::string, std::string>{id, "zápis: " + popis};
  }
  pr.sha.pridaj(data);
  return std::nullopt;
}

void prenos_zrus(PrenosySuborov& p, const std::string& id) {
  if (auto it = p.prijmy.find(id); it != p.prijmy.end()) {
    auto& pr = it->second;
    // Closed before unlinking. A send with the same id is stopped as well, and an unknown id
    // changes nothing.
    pr.subor.zatvor();
    ::unlinkat(p.priecinok.fd(), pr.docasny.c_str(), 0);
    p.prijmy.erase(it);
  }
  if (p.odosielanie && p.odosielanie->id == id) p.odosielanie.reset();
  // A cancelled download gets no end message and so no notice.
  p.oznamy.erase(id);
}

// Called again and again: each call gives one chunk, and the call after the last byte gives the
// end frame. An empty file gives the end frame at once.
std::optional<KrokOdosielania> odosielanie_krok(PrenosySuborov& p) {
  if (!p.odosielanie) return std::nullopt;
  auto& o = *p.odosielanie;
  const std::string id = o.id;
  if (o.zostava == 0) {
    const std::string sha = o.sha.hex();
    p.odosielanie.reset();
    KrokOdosielania k{KrokOdosielania::Druh::koniec, ramec({{"id", id}, {"sha256", sha}, {"t", "subor_koniec"}}), {}};
    if (auto it = p.oznamy.find(id); it != p.oznamy.end()) {
      k.oznam = std::move(it->second);
      p.oznamy.erase(it);
    }
    return k;
  }
  const std::size_t chce = static_cast<std::size_t>(std::min<std::uint64_t>(o.zostava, kus_najviac));
  std::string r(9 + chce, '\0');
  r[0] = 'F';
  r.replace(1, 8, id);
  std::size_t mam = 0;
  std::string chyba;
  while (mam < chce) {
    const ssize_t n = ::read(o.subor.fd(), r.data() + 9 + mam, chce - mam);
    // A read interrupted by a signal is retried; reaching end of file before the announced size
    // means the file shrank.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      chyba = chyba_systemu(errno);
      break;
    }
    if (n == 0) {
      chyba = "súbor sa počas odosielania skrátil";
      break;
    }
    mam += static_cast<std::size_t>(n);
  }
  if (!chyba.empty()) {
    p.odosielanie.reset();
    p.oznamy.erase(id);
    return KrokOdosielania{KrokOdosielania::Druh::chyba, ramec(subor_chyba_zostav(id, "čítanie: " + chyba)), {}};
  }
  o.zostava -= chce;
  // The hash covers exactly the bytes placed in the frames as they were read, not the file as it
  // stood when checked.
  o.sha.pridaj(std::string_view(r).substr(9));
  return KrokOdosielania{KrokOdosielania::Druh::kus, std::move(r), {}};
}

// Writes to the journal, the status line and a system notification for the person, and returns the
// event frame for the technician.
std::string stiahnutie_oznam(jadro::Aplikacia& app, const OznamSuboru& o) {
  const std::string text = "Technik stiahol súbor " + o.nazov + " (" + velkost_sformatuj(o.velkost) + ")";
  jadro::dennik_zapis("vzdialená plocha: " + text);
  plocha_udalost_posli(app, text);
  oznamenie_ukaz(app, text);
  return udalost_zostav(text);
}

}  // namespace plocha
