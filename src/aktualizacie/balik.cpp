/*
 * Unpacks and installs the application archive with libarchive and POSIX calls. balik_rozbal reads
 * the archive twice. First, balik_zmeraj walks only the headers and refuses an archive with too
 * many entries, too many bytes or too little free space. Then a second pass writes folders, files
 * and links, checking each path, link and data block, and a final walk resolves every symbolic
 * link. balik_nainstaluj unpacks into a mkdtemp folder beside the program folder, checks the
 * executable and its version, runs the self-test through program_skus and exchanges the folders
 * with renameat2; balik_vrat and zvysky_odstran later undo or clear that swap through
 * zaloha_cesta.
 */
#include "aktualizacie/balik.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "jadro/subory.hpp"
#include "konfig.hpp"

// The process environment, handed unchanged to the spawned program.
extern char** environ;

namespace aktualizacie {

namespace {

// Frees the reader when an Archiv leaves scope, early returns included.
struct ArchivZmaz {
  void operator()(archive* a) const { archive_read_free(a); }
};

// The parts of an archive path, "." and empty parts dropped; nothing when
// the path is absolute or has a ".." part.
std::optional<std::vector<std::string>> casti(std::string_view cesta) {
  // Example: "d/./bin//x" gives {d, bin, x}, while "a/../b" gives nothing even though it would
  // stay inside.
  if (cesta.empty() || cesta.front() == '/') return std::nullopt;
  std::vector<std::string> v;
  while (!cesta.empty()) {
    const auto n = cesta.find('/');
    const std::string_view c = cesta.substr(0, n);
    if (c == "..") return std::nullopt;
    if (!c.empty() && c != ".") v.emplace_back(c);
    if (n == std::string_view::npos) break;
    cesta.remove_prefix(n + 1);
  }
  return v;
}

// Joins the first n parts with '/'; callers pass i from 1 to test each proper prefix of a path.
std::string spoj(const std::vector<std::string>& c, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n && i < c.size(); ++i) {
    if (i) s += '/';
    s += c[i];
  }
  return s;
}

// Whether a link at `miesto` (parts) with the target stays inside the top
// folder: the target is relative and never climbs above the top folder.
bool ciel_odkazu_vnutri(const std::vector<std::string>& miesto, std::string_view ciel) {
  if (ciel.empty() || ciel.front() == '/') return false;
  // The stack starts at the folder that holds the link: its parts without the last.
  std::vector<std::string> zasobnik(miesto.begin(), miesto.end() - 1);
  while (!ciel.empty()) {
    const auto n = ciel.find('/');
    const std::string_view c = ciel.substr(0, n);
    if (c == "..") {
      // A stack of one part or none means ".." would climb above the top folder. Example: a link
      // at d/a/l with target ../../x goes from {d,a} to {d}, then fails.
      if (zasobnik.size() <= 1) return false;
      zasobnik.pop_back();
    } else if (!c.empty() && c != ".") {
      zasobnik.emplace_back(c);
    }
    if (n == std::string_view::npos) break;
    ciel.remove_prefix(n + 1);
  }
  // A target that resolves to nothing is refused, such as "." from a link placed at the top
  // folder's own path.
  return !zasobnik.empty();
}

std::string chyba_archivu(archive* a) {
  const char* t = archive_error_string(a);
  // Fallback text for when libarchive gives no message.
  return t ? t : "neznáma chyba";
}

using Archiv = std::unique_ptr<archive, ArchivZmaz>;

// A reader of the .tar.gz in memory, or why it cannot be read.
std::optional<std::string> otvor(std::string_view archiv, Archiv& a) {
  a.reset(archive_read_new());
  if (!a) return "nedostatok pamäte";
  // Only gzip and tar are enabled, so any other format fails when it is opened or at its first
  // header.
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), archiv.data(), archiv.size()) != ARCHIVE_OK) {
    return "balík sa nedá čítať: " + chyba_archivu(a.get());
  }
  return std::nullopt;
}

// Reads the headers only (the data is skipped): counts the entries and adds
// up the sizes of the files, and stops at the first bound passed, so that
// even a huge archive is refused after little work.
std::optional<std::string> balik_zmeraj(std::string_view archiv, const HraniceBalika& hranice,
                                        std::uint64_t& velkost) {
  Archiv a;
  if (auto chyba = otvor(archiv, a)) return chyba;
  velkost = 0;
  std::uint64_t poloziek = 0;
  for (;;) {
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) return std::nullopt;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return "balík je poškodený: " + chyba_archivu(a.get());
    // Every entry counts toward the limit, folders and links included.
    if (++poloziek > hranice.max_poloziek) {
      return "balík má priveľa položiek (dovolených je najviac " + std::to_string(hranice.max_poloziek) + ")";
    }
    // Only regular files that are not hard links add their size: a hard link shares its target's
    // data.
    if (archive_entry_filetype(e) == AE_IFREG && !archive_entry_hardlink(e) && archive_entry_size(e) > 0) {
      velkost += static_cast<std::uint64_t>(archive_entry_size(e));
      if (velkost > hranice.max_velkost) {
        return "balík by po rozbalení zabral viac ako " + std::to_string(hranice.max_velkost) + " B";
      }
    }
  }
}

// Whether a block of a file's data at `posun` may be written, with
// `zapisane` bytes of the archive already written: the block must stay
// inside the size its entry declares, and the bytes written in all inside
// the bound and the free space. The refusal ends with the entry's name.
std::optional<std::string> blok_posud(la_int64_t posun, std::size_t velkost, la_int64_t ohlasena,
                                      std::uint64_t zapisane, std::uint64_t max_velkost,
                                      std::optional<std::uint64_t> volne) {
  // Written as subtractions so that nothing overflows. Example: with ohlasena 100 and velkost 40,
  // posun may go up to 60, and 61 is refused.
  if (posun < 0 || ohlasena < 0 || velkost > static_cast<std::uint64_t>(ohlasena) ||
      static_cast<std::uint64_t>(posun) > static_cast<std::uint64_t>(ohlasena) - velkost) {
    return std::string("balík obsahuje súbor s dátami za jeho ohlásenou veľkosťou: ");
  }
  // Example: with a limit of 1000, zapisane 980 and velkost 30, the block is refused because 980 >
  // 970.
  if (velkost > max_velkost || zapisane > max_velkost - velkost) {
    return "balík by po rozbalení zabral viac ako " + std::to_string(max_velkost) + " B: ";
  }
  // Checked against the running total; skipped when the free space could not be read.
  if (volne && (velkost > *volne || zapisane > *volne - velkost)) {
    return "na disku nie je dosť miesta: voľných je " + std::to_string(*volne) + " B: ";
  }
  return std::nullopt;
}

std::optional<std::uint64_t> volne_miesto_zisti(const fs::path& priecinok) {
  struct statvfs st {};
  if (::statvfs(priecinok.c_str(), &st) != 0) return std::nullopt;
  // Blocks free to unprivileged users, times the fragment size; nothing when statvfs fails.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

}  // namespace

HraniceBalika hranice_balika_zostav() {
  // In field order: the byte limit, the entry limit, then the free-space probe.
  return {konfig::balik_max_rozbaleny, konfig::balik_max_poloziek, volne_miesto_zisti};
}

std::optional<std::string> balik_rozbal(std::string_view archiv, const fs::path& ciel, const HraniceBalika& hranice) {
  std::uint64_t velkost = 0;
  if (auto chyba = balik_zmeraj(archiv, hranice, velkost)) return chyba;
  // Measured once and reused for every block check.
  const auto volne = hranice.volne_miesto ? hranice.volne_miesto(ciel) : std::nullopt;
  // Refuses before writing when the declared sizes, summed, exceed the free space.
  if (volne && velkost > *volne) {
    return "na disku nie je dosť miesta: balík potrebuje " + std::to_string(velkost) + " B, voľných je " +
           std::to_string(*volne) + " B";
  }
  Archiv a;
  if (auto chyba = otvor(archiv, a)) return chyba;
  // The writing pass keeps its own count of what it really writes: the data
  // that libarchive hands out (a sparse entry's regions among it) is not
  // bound by the sizes that the headers declare.
  std::uint64_t zapisane_spolu = 0;
  std::set<std::string> odkazy;  // links made so far, as archive paths
  bool koren = false;
  for (;;) {
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return "balík je poškodený: " + chyba_archivu(a.get());
    const char* meno = archive_entry_pathname(e);
    const auto c = casti(meno ? meno : "");
    if (!c) return std::string("balík obsahuje nedovolenú cestu: ") + (meno ? meno : "");
    // c->empty() catches names such as "." or ".//" that reduce to nothing.
    if (c->empty() || (*c)[0] != balik_koren) {
      return std::string("balík obsahuje cestu mimo priečinka dorventis/: ") + (meno ? meno : "");
    }
    // An entry below a link made earlier is refused, so nothing is written through a symlink. If
    // the entry's own path is already a link, the creation calls below fail, because none of them
    // replaces an existing name.
    for (std::size_t i = 1; i < c->size(); ++i) {
      if (odkazy.count(spoj(*c, i))) return std::string("balík zapisuje cez odkaz: ") + meno;
    }
    const fs::path miesto = ciel / spoj(*c, c->size());
    std::error_code ec;
    // Parent folders may be absent from the archive, so they are made here; prefixes that pass
    // through links were refused above.
    fs::create_directories(miesto.parent_path(), ec);
    if (ec) return "priečinok sa nedá vytvoriť: " + ec.message();

    if (const char* pevny = archive_entry_hardlink(e)) {
      const auto pc = casti(pevny);
      // The target must lie inside the top folder and must not be a link made so far; ::link fails
      // when the target is missing or the name already exists.
      if (!pc || pc->empty() || (*pc)[0] != balik_koren || odkazy.count(spoj(*pc, pc->size()))) {
        return std::string("balík obsahuje odkaz mimo priečinka: ") + meno;
      }
      if (::link((ciel / spoj(*pc, pc->size())).c_str(), miesto.c_str()) != 0) {
        return std::string("odkaz sa nedá vytvoriť: ") + std::strerror(errno);
      }
      continue;
    }
    const auto typ = archive_entry_filetype(e);
    if (typ == AE_IFDIR) {
      // An existing folder is accepted, but not a link to one, because symlink_status does not
      // follow links.
      if (::mkdir(miesto.c_str(), 0755) != 0 && !(errno == EEXIST && fs::is_directory(fs::symlink_status(miesto)))) {
        return std::string("priečinok sa nedá vytvoriť: ") + std::strerror(errno);
      }
      koren = true;
    } else if (typ == AE_IFLNK) {
      const char* kam = archive_entry_symlink(e);
      // Each target is checked alone here; chains of links are resolved after the loop.
      if (!kam || !ciel_odkazu_vnutri(*c, kam)) return std::string("balík obsahuje odkaz mimo priečinka: ") + meno;
      if (::symlink(kam, miesto.c_str()) != 0) return std::string("odkaz sa nedá vytvoriť: ") + std::strerror(errno);
      odkazy.insert(spoj(*c, c->size()));
    } else if (typ == AE_IFREG) {
      // Keeps only the bits of 0755 and always adds owner read and write: 0777 becomes 0755, 0400
      // becomes 0600, and setuid-like bits are dropped.
      const mode_t mod = (archive_entry_perm(e) & 0755) | 0600;
      // O_EXCL with O_NOFOLLOW fails on any existing name, a link included.
      const int fd = ::open(miesto.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mod);
      if (fd < 0) return std::string("súbor sa nedá vytvoriť: ") + meno + ": " + std::strerror(errno);
      const void* blok = nullptr;
      size_t velkost = 0;
      la_int64_t posun = 0;
      la_int64_t zapisane = 0;
      int rd = ARCHIVE_OK;
      bool ok = true;
      std::optional<std::string> odmietnutie;
      while ((rd = archive_read_data_block(a.get(), &blok, &velkost, &posun)) == ARCHIVE_OK) {
        // Each block is judged against the running total before it counts toward it.
        odmietnutie = blok_posud(posun, velkost, archive_entry_size(e), zapisane_spolu, hranice.max_velkost, volne);
        if (odmietnutie) {
          *odmietnutie += meno;
          break;
        }
        zapisane_spolu += velkost;
        if (posun != zapisane) {
          // A sparse part: the gap reads as zeros.
          ok = ::ftruncate(fd, posun) == 0 && ::lseek(fd, posun, SEEK_SET) == posun;
        }
        ok = ok && jadro::vsetko_zapis(fd, std::string_view(static_cast<const char*>(blok), velkost));
        // zapisane marks the file's end so far. Example: a 4096-byte block at 0, then one at 8192,
        // leaves a hole of 4096 bytes.
        zapisane = posun + static_cast<la_int64_t>(velkost);
        if (!ok) break;
      }
      // A file that ends in a hole is extended to its declared size.
      if (ok && zapisane < archive_entry_size(e)) ok = ::ftruncate(fd, archive_entry_size(e)) == 0;
      ::fchmod(fd, mod);
      const bool zatvoreny = ::close(fd) == 0;
      // A refusal is reported before any read or write error.
      if (odmietnutie) return odmietnutie;
      if (rd != ARCHIVE_EOF && rd != ARCHIVE_OK) return "balík je poškodený: " + chyba_archivu(a.get());
      if (!ok || !zatvoreny) return std::string("súbor sa nedá zapísať: ") + meno;
    } else {
      return std::string("balík obsahuje zariadenie alebo iný zvláštny súbor: ") + meno;
    }
    // Any entry below the top folder also proves that the top folder exists.
    if (c->size() > 1) koren = true;
  }
  if (!koren) return "balík neobsahuje priečinok dorventis/";
  // Each link checked by itself stays inside; together they could still lead
  // out (a link through another link and ".."): resolve every one as the
  // system will.
  std::error_code ec;
  // canonical fails when the top folder is missing, which is reported the same way.
  const fs::path vnutri = fs::canonical(ciel / balik_koren, ec);
  if (ec) return "balík neobsahuje priečinok dorventis/";
  for (auto it = fs::recursive_directory_iterator(vnutri, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_symlink()) continue;
    // Resolves every link in the path, the last one included, as far as the target exists.
    const fs::path kam = fs::weakly_canonical(it->path(), ec);
    if (ec) return "odkaz sa nedá overiť: " + it->path().filename().string();
    // Inside means vnutri is a component-wise prefix: with vnutri /t/d, /t/d/x passes and /t/dx
    // does not.
    const auto [a, b] = std::mismatch(vnutri.begin(), vnutri.end(), kam.begin(), kam.end());
    if (a != vnutri.end()) {
      return "balík obsahuje odkaz mimo priečinka: " + fs::relative(it->path(), ciel, ec).string();
    }
  }
  // An iteration error ends the loop and is reported here.
  if (ec) return "rozbalený balík sa nedá prejsť: " + ec.message();
  return std::nullopt;
}

std::optional<std::string> verzia_priecinka(const fs::path& priecinok) {
  // At most 256 bytes are read; a version file that is longer or unreadable gives nothing.
  const auto s = jadro::subor_citaj_obmedzene(priecinok / verzia_subor, 256);
  if (s.stav != jadro::SuborObsah::Stav::precitany) return std::nullopt;
  std::string v = s.obsah;
  const auto zaciatok = v.find_first_not_of(" \t\r\n");
  if (zaciatok == std::string::npos) return std::nullopt;
  v.erase(0, zaciatok);
  // After the leading trim a non-space character exists, so find_last_not_of cannot give npos
  // here.
  v.erase(v.find_last_not_of(" \t\r\n") + 1);
  return v;
}

bool program_skus(const fs::path& program, std::chrono::milliseconds limit) {
  pid_t pid = 0;
  const std::string cesta = program.string();
  std::string arg = "--brivalume-overenie";
  std::vector<char*> argv{const_cast<char*>(cesta.c_str()), arg.data(), nullptr};
  posix_spawn_file_actions_t akcie;
  posix_spawn_file_actions_init(&akcie);
  // Standard input is /dev/null, so the self-test cannot wait for input.
  posix_spawn_file_actions_addopen(&akcie, 0, "/dev/null", O_RDONLY, 0);
  const int chyba = ::posix_spawn(&pid, cesta.c_str(), &akcie, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&akcie);
  if (chyba != 0) return false;
  const auto koniec = std::chrono::steady_clock::now() + limit;
  int stav = 0;
  // Polls every 20 ms instead of blocking, so that the time limit can be enforced.
  for (;;) {
    const pid_t r = ::waitpid(pid, &stav, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= koniec) {
      ::kill(pid, SIGKILL);
      // Reaps the killed child, retrying on EINTR.
      while (::waitpid(pid, &stav, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Success needs a normal exit with status 75; a signal or any other status fails.
  return WIFEXITED(stav) && WEXITSTATUS(stav) == 75;
}

fs::path zaloha_cesta(const fs::path& priecinok) {
  // Example: /opt/x gives /opt/x.predosla.
  return priecinok.parent_path() / (priecinok.filename().string() + ".predosla");
}

std::optional<std::string> balik_nainstaluj(std::string_view archiv, const fs::path& program,
                                            const std::string& verzia, std::chrono::milliseconds limit_skusky,
                                            const HraniceBalika& hranice) {
  const fs::path priecinok = program.parent_path();
  if (!verzia_priecinka(priecinok)) {
    return "program v " + priecinok.string() + " nebol nainštalovaný z balíka, nenahrádzam ho";
  }
  // A fresh folder beside the installed one, on the same file system.
  std::string vzor = (priecinok.parent_path() / ("." + priecinok.filename().string() + ".nova-XXXXXX")).string();
  // The dot-prefixed name matches the prefix that zvysky_odstran removes.
  if (!::mkdtemp(vzor.data())) return std::string("priečinok na rozbalenie sa nedá vytvoriť: ") + std::strerror(errno);
  const fs::path docasny = vzor;
  // Removes the unpack folder on every path out; after a successful swap that folder is empty.
  auto uprac = [&] {
    std::error_code ec;
    fs::remove_all(docasny, ec);
  };
  if (auto chyba = balik_rozbal(archiv, docasny, hranice)) {
    uprac();
    return chyba;
  }
  const fs::path novy = docasny / balik_koren;
  const fs::path novy_program = novy / program.filename();
  struct stat st {};
  // lstat refuses a link in place of the executable; it must be a regular file with the owner's
  // execute bit set.
  if (::lstat(novy_program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) {
    uprac();
    return "balík neobsahuje program " + program.filename().string();
  }
  const auto v = verzia_priecinka(novy);
  // The trimmed version must equal the announced one exactly.
  if (!v || *v != verzia) {
    uprac();
    return "balík obsahuje verziu " + v.value_or("?") + ", ohlásená bola " + verzia;
  }
  if (!program_skus(novy_program, limit_skusky)) {
    uprac();
    return "nový program sa nespustil";
  }
  ::chmod(novy.c_str(), 0755);
  // One step: the installed path names the new folder, the unpacked path the old.
  if (::renameat2(AT_FDCWD, novy.c_str(), AT_FDCWD, priecinok.c_str(), RENAME_EXCHANGE) != 0) {
    const std::string d = std::strerror(errno);
    uprac();
    return "priečinky sa nedajú vymeniť: " + d;
  }
  const fs::path zaloha = zaloha_cesta(priecinok);
  std::error_code ec;
  // Clears a copy left by an earlier install first, since rename cannot replace a non-empty
  // folder.
  fs::remove_all(zaloha, ec);
  if (::rename(novy.c_str(), zaloha.c_str()) != 0) {
    // Without a kept copy no start failure could be undone: put the old back.
    ::renameat2(AT_FDCWD, novy.c_str(), AT_FDCWD, priecinok.c_str(), RENAME_EXCHANGE);
    const std::string d = std::strerror(errno);
    uprac();
    return "predošlá verzia sa nedá odložiť: " + d;
  }
  // Only the empty unpack folder remains, and it is removed.
  uprac();
  return std::nullopt;
}

bool balik_vrat(const fs::path& priecinok) {
  const fs::path zaloha = zaloha_cesta(priecinok);
  // Only a real folder counts, not a link to one.
  if (!fs::is_directory(fs::symlink_status(zaloha))) return false;
  // An exchange rather than a rename, so afterwards zaloha holds the failed new folder, which is
  // removed next.
  if (::renameat2(AT_FDCWD, zaloha.c_str(), AT_FDCWD, priecinok.c_str(), RENAME_EXCHANGE) != 0) return false;
  std::error_code ec;
  fs::remove_all(zaloha, ec);
  return true;
}

void zvysky_odstran(const fs::path& priecinok) {
  std::error_code ec;
  fs::remove_all(zaloha_cesta(priecinok), ec);
  // Matches the names made from the mkdtemp pattern in balik_nainstaluj.
  const std::string predpona = "." + priecinok.filename().string() + ".nova-";
  // An iteration error ends the loop without being reported.
  for (const auto& p : fs::directory_iterator(priecinok.parent_path(), ec)) {
    if (p.path().filename().string().starts_with(predpona)) fs::remove_all(p.path(), ec);
  }
}

}  // namespace aktualizacie
