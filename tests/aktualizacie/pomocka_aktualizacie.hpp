// Helpers of the updater's tests: archives made in memory (also the kinds a
// hostile archive would hold), signatures by the keys made at build time,
// and a fingerprint of a folder to show it was left untouched.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "pomocka.hpp"

namespace test {

struct Polozka {
  enum class Druh { subor, priecinok, odkaz, pevny, zariadenie, fifo } druh = Druh::subor;
  std::string cesta;
  std::string obsah;  // a file's bytes, or a link's target
  unsigned mod = 0644;
};

inline Polozka subor(std::string cesta, std::string obsah, unsigned mod = 0644) {
  return {Polozka::Druh::subor, std::move(cesta), std::move(obsah), mod};
}

// A .tar.gz holding the entries as given, in order.
inline std::string tar_gz(const std::vector<Polozka>& polozky) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  std::vector<char> buf(1u << 22);
  size_t pouzite = 0;
  archive_write_set_bytes_in_last_block(a, 1);
  if (archive_write_open_memory(a, buf.data(), buf.size(), &pouzite) != ARCHIVE_OK) throw std::runtime_error("tar");
  for (const auto& p : polozky) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, p.cesta.c_str());
    archive_entry_set_perm(e, p.mod);
    switch (p.druh) {
      case Polozka::Druh::subor:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(p.obsah.size()));
        break;
      case Polozka::Druh::priecinok:
        archive_entry_set_filetype(e, AE_IFDIR);
        break;
      case Polozka::Druh::odkaz:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, p.obsah.c_str());
        break;
      case Polozka::Druh::pevny:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, p.obsah.c_str());
        break;
      case Polozka::Druh::zariadenie:
        archive_entry_set_filetype(e, AE_IFCHR);
        archive_entry_set_rdev(e, makedev(1, 3));
        break;
      case Polozka::Druh::fifo:
        archive_entry_set_filetype(e, AE_IFIFO);
        break;
    }
    archive_write_header(a, e);
    if (p.druh == Polozka::Druh::subor && !p.obsah.empty()) archive_write_data(a, p.obsah.data(), p.obsah.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buf.data(), pouzite);
}

// A program that passes the self-test start (exit status 75).
inline const std::string program_ok = "#!/bin/sh\nexit 75\n";

// The archive of a good release: dorventis/dorventis and dorventis/verzia.
inline std::string balik_dobry(const std::string& verzia, const std::string& program = program_ok) {
  return tar_gz({{Polozka::Druh::priecinok, "dorventis/", "", 0755},
                 subor("dorventis/dorventis", program, 0755),
                 subor("dorventis/verzia", verzia + "\n")});
}

inline std::string base64(const std::string& b) {
  if (sodium_init() < 0) throw std::runtime_error("sodium");
  std::string v(sodium_base64_ENCODED_LEN(b.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(v.data(), v.size(), reinterpret_cast<const unsigned char*>(b.data()), b.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  v.resize(v.size() - 1);
  return v;
}

// The key pairs made in the build folder.
inline fs::path kluce() { return TV_KLUCE; }

// The public key file of a build-time pair ("test" or "cudzi"), as Base64.
inline std::string kluc_b64(const std::string& meno = "test") { return base64(citaj(kluce() / (meno + ".pub"))); }

// The whole minisign signature file of the bytes (pre-hashed, or legacy).
inline std::string podpis_subor(const std::string& bajty, const std::string& kluc = "test", bool legacy = false) {
  char vzor[] = "/tmp/tv-podpis-XXXXXX";
  const fs::path d = ::mkdtemp(vzor);
  zapis(d / "b", bajty);
  const std::string prikaz = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" +
                             (kluce() / (kluc + ".key")).string() + "' -m '" + (d / "b").string() +
                             "' -t 'dorventis skúška' >/dev/null 2>&1";
  const int r = std::system(prikaz.c_str());
  std::string s = citaj(d / "b.minisig");
  fs::remove_all(d);
  if (r != 0 || s.empty()) throw std::runtime_error("minisign");
  return s;
}

inline std::string podpis_b64(const std::string& bajty, const std::string& kluc = "test", bool legacy = false) {
  return base64(podpis_subor(bajty, kluc, legacy));
}

// Every entry below the folder with its kind, mode and content (or target).
inline std::map<std::string, std::string> odtlacok(const fs::path& priecinok) {
  std::map<std::string, std::string> m;
  for (const auto& p : fs::recursive_directory_iterator(priecinok)) {
    const auto rel = fs::relative(p.path(), priecinok).string();
    struct stat st {};
    ::lstat(p.path().c_str(), &st);
    std::string v = std::to_string(st.st_mode) + ":";
    if (S_ISLNK(st.st_mode)) {
      v += fs::read_symlink(p.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      v += citaj(p.path());
    }
    m[rel] = v;
  }
  return m;
}

// An installed program folder <koren>/dorventis with its program and version.
inline fs::path instalacia_zaloz(const fs::path& koren, const std::string& verzia = "0.8.4") {
  const fs::path d = koren / "dorventis";
  fs::create_directories(d);
  zapis(d / "dorventis", program_ok);
  fs::permissions(d / "dorventis", fs::perms(0755));
  zapis(d / "verzia", verzia + "\n");
  zapis(d / "kniznica.dat", "stará");
  return d;
}

}  // namespace test
