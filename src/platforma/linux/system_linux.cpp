#include "platforma/linux/system_linux.hpp"

#include <sched.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "jadro/text.hpp"

namespace platforma {

namespace {

// A small system file as text (ill-formed UTF-8 replaced), NULs cut off;
// empty when it cannot be read.
std::string citaj(const char* cesta) {
  std::ifstream f(cesta, std::ios::binary);
  if (!f) return {};
  std::string t(64 * 1024, '\0');
  f.read(t.data(), static_cast<std::streamsize>(t.size()));
  t.resize(static_cast<std::size_t>(f.gcount()));
  t.erase(std::find(t.begin(), t.end(), '\0'), t.end());
  return jadro::utf8_oprav(t);
}

std::string prvy_text(std::initializer_list<const char*> cesty) {
  for (const char* c : cesty) {
    std::string t(jadro::orez(citaj(c)));
    if (!t.empty()) return t;
  }
  return {};
}

class SystemLinux : public System {
 public:
  UdajeSystemu zisti() override {
    UdajeSystemu u;
    u.os = os_z_os_release(citaj("/etc/os-release"));
    if (u.os.empty()) u.os = os_z_os_release(citaj("/usr/lib/os-release"));
    if (u.os.empty()) u.os = "Linux";
    u.model = prvy_text({"/sys/class/dmi/id/product_name", "/proc/device-tree/model"});
    u.vyrobca = prvy_text({"/sys/class/dmi/id/sys_vendor", "/sys/class/dmi/id/board_vendor"});
    u.pamat_bajtov = proc_pole(citaj("/proc/meminfo"), "MemTotal:").value_or(0);
    u.start_unix = proc_pole(citaj("/proc/stat"), "btime").value_or(0);

    cpu_set_t sada;
    CPU_ZERO(&sada);
    if (::sched_getaffinity(0, sizeof sada, &sada) == 0) {
      u.jadier = CPU_COUNT(&sada);
    } else if (const long n = ::sysconf(_SC_NPROCESSORS_ONLN); n > 0) {
      u.jadier = n;
    }

    struct statvfs v {};
    if (::statvfs("/", &v) == 0) {
      const double blok = static_cast<double>(v.f_frsize ? v.f_frsize : v.f_bsize);
      u.disk_celkom_kib = static_cast<double>(v.f_blocks) * blok / 1024.0;
      u.disk_volne_kib = static_cast<double>(v.f_bavail) * blok / 1024.0;
    }

    std::array<char, 4096> ciel{};
    const ssize_t n = ::readlink("/etc/localtime", ciel.data(), ciel.size());
    if (n > 0 && static_cast<std::size_t>(n) < ciel.size()) {
      const std::string_view t(ciel.data(), static_cast<std::size_t>(n));
      if (jadro::utf8_platne(t)) u.pasmo = pasmo_z_odkazu(t);
    }
    return u;
  }
};

}  // namespace

std::shared_ptr<System> system_linux() { return std::make_shared<SystemLinux>(); }

}  // namespace platforma
