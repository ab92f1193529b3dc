// Test helpers: a private temporary home for every test, and small file utilities.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "jadro/nastavenia.hpp"

namespace test {

namespace fs = std::filesystem;

// Points HOME, XDG_* and TELLAVORA_DATA_DIR at a fresh temporary folder and
// removes it afterwards.
class DocasnyDomov : public ::testing::Test {
 protected:
  void SetUp() override {
    char vzor[] = "/tmp/tv-test-XXXXXX";
    koren = fs::path(::mkdtemp(vzor));
    fs::create_directories(koren / "home");
    fs::create_directories(koren / "run");
    ::chmod((koren / "run").c_str(), 0700);
    ::setenv("HOME", (koren / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (koren / "home/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (koren / "home/.config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (koren / "run").c_str(), 1);
    data = koren / "data";
    ::setenv("TELLAVORA_DATA_DIR", data.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(koren, ec);
  }

  fs::path koren;
  fs::path data;
};

// A file of the source tree; CTest passes the tree's root in TV_ZDROJE.
inline fs::path zdroj(const fs::path& cesta) {
  const char* koren = std::getenv("TV_ZDROJE");
  return fs::path(koren ? koren : ".") / cesta;
}

inline std::string citaj(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void zapis(const fs::path& p, const std::string& obsah) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << obsah;
}

inline unsigned mod(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// A permanent grant with its three required fields.
inline jadro::TrvalyPristup pristup(std::uint64_t id, std::string instancia, std::string rozsah) {
  jadro::TrvalyPristup t;
  t.id = id;
  t.instancia = std::move(instancia);
  t.rozsah = std::move(rozsah);
  return t;
}

}  // namespace test
