// The login item: while permanent support grants exist the program starts by
// itself, in the background, when the user signs in. On this system it is an
// XDG autostart entry; the launch-agent property list of macOS is kept as the
// other form of the same item.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platforma {

// The argument of a start by the login item.
inline constexpr std::string_view prepinac_na_pozadi = "--na-pozadi";

// The autostart entry: $XDG_CONFIG_HOME/autostart/<identifier>.desktop (the
// configuration folder defaults to ~/.config); none without a home folder.
std::optional<std::filesystem::path> autostart_cesta();

// Whether a file system object exists at that path.
bool autostart_existuje();

// Writes (true) or removes (false) the entry; answers nothing or one Slovak
// sentence: "Chýba domovský priečinok", the system's reason when the running
// executable cannot be found, or "Automatický štart sa nezapol: {reason}".
std::optional<std::string> autostart_nastav(bool zapnut);

// The program's arguments for the item: the executable and "--na-pozadi";
// paths as text with invalid UTF-8 replaced by U+FFFD.
std::vector<std::string> autostart_argumenty(const std::filesystem::path& program);

// --- The desktop entry ---

// One Exec argument quoted by the Desktop Entry rules: quoted when it holds
// a reserved character, with `"`, `` ` ``, `$` and `\` escaped inside quotes,
// then the string escapes of the key file applied; "%" is written "%%".
std::string desktop_argument(std::string_view argument);
std::string desktop_text(std::string_view nazov, const std::vector<std::string>& argumenty);

// --- The launch-agent property list (macOS form) ---

// ~/Library/LaunchAgents/<identifier>.plist; none without a home folder.
std::optional<std::filesystem::path> plist_cesta();
// The bundle form ("/usr/bin/open", "-g", "-a", bundle, "--args",
// "--na-pozadi") when the executable lies in <x>.app/Contents/MacOS, else
// the plain form.
std::vector<std::string> plist_argumenty(const std::filesystem::path& program);
// "&", "<", ">" and '"' as entities, ampersands first.
std::string xml_osetri(std::string_view text);
std::string plist_text(std::string_view label, const std::vector<std::string>& argumenty);

}  // namespace platforma
