// Facts about the platform the program runs on, as it reports them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platforma {

// The operating system's name in the start line, the device description and
// the permanent-access status.
inline constexpr const char* os_nazov = "linux";

// The web view the kiosk page is shown in.
inline constexpr const char* webview_nazov = "WebKitGTK";

// What the telemetry reports about the machine. Every fact has a value for
// "not known": the empty text or 0.
struct UdajeSystemu {
  std::string os;       // the system's name and version
  std::string model;    // the machine's product name
  std::string vyrobca;  // the machine's maker
  std::int64_t pamat_bajtov = 0;
  std::int64_t start_unix = 0;  // when the system started, Unix seconds
  std::int64_t jadier = 0;      // processors the process may use
  double disk_celkom_kib = 0;   // size of the root file system, KiB
  double disk_volne_kib = 0;    // space available to the user there, KiB
  std::string pasmo;            // the time-zone name, e.g. "Europe/Bratislava"
};

class System {
 public:
  virtual ~System() = default;
  // Reads the facts now. Blocking (files only): may be called from any thread.
  virtual UdajeSystemu zisti() = 0;
};

// The time-zone name from the target of the "/etc/localtime" link: the part
// after its last "zoneinfo/", or the whole target without one.
std::string pasmo_z_odkazu(std::string_view ciel);

// The system's name from the text of "/etc/os-release": PRETTY_NAME, else
// NAME and VERSION_ID, quotes removed; empty when none is there.
std::string os_z_os_release(std::string_view text);

// The value of the field (e.g. "MemTotal:" in kB, "btime") of a /proc text,
// its unit applied: kB become bytes. Nothing when absent or unreadable.
std::optional<std::int64_t> proc_pole(std::string_view text, std::string_view pole);

}  // namespace platforma
