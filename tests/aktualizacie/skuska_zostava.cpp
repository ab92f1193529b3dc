// The build values of the program as the tests run it (dorventis_skuska): the
// version comes from the file "verzia" beside the executable, as an
// installed program folder carries it (the build's version when there is
// none), so that one binary can play an older and a newer release; the
// update service and its key come from the environment, and default to an
// address on this machine where nothing answers. The session bar's page
// may take longer to come back than in the build: the tests end it on a
// machine whose load can keep the web engine from starting a new page
// process for tens of seconds.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>

#include "aktualizacie/zostava.hpp"
#include "plocha/zostava.hpp"
#include "konfig.hpp"

namespace aktualizacie {

const char* verzia_zostav() {
  static const std::string verzia = [] {
    std::array<char, 4096> b{};
    const ssize_t n = ::readlink("/proc/self/exe", b.data(), b.size() - 1);
    if (n > 0) {
      std::string cesta(b.data(), static_cast<std::size_t>(n));
      std::ifstream f(cesta.substr(0, cesta.rfind('/')) + "/verzia");
      std::string v;
      if (f >> v) return v;
    }
    return std::string(konfig::verzia);
  }();
  return verzia.c_str();
}

const char* zaklad_url_zostav() {
  const char* a = std::getenv("TV_SKUSKA_AKTUALIZACIE");
  return a && *a ? a : "http://127.0.0.1:9/aktualizacie/klient";
}

const char* verejny_kluc_zostav() {
  const char* k = std::getenv("TV_SKUSKA_KLUC");
  return k && *k ? k : konfig::aktualizacie_kluc;
}

}  // namespace aktualizacie

namespace plocha {

std::chrono::seconds pruh_navrat_limit() { return std::chrono::seconds(90); }

}  // namespace plocha
