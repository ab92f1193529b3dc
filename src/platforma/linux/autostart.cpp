/*
 * Writes or removes the login autostart entry as an XDG desktop file and builds the text of such
 * files, and also the text of a launchd property list. autostart_cesta picks the location, and
 * autostart_nastav resolves the running binary and writes desktop_text of autostart_argumenty
 * there. Each argument passes through desktop_argument, which quotes it first and then applies the
 * key-file escapes. Both kinds of entry start the program with prepinac_na_pozadi.
 */
#include "platforma/linux/autostart.hpp"

#include <cstdlib>
#include <system_error>

#include "jadro/dennik.hpp"
#include "jadro/subory.hpp"
#include "jadro/text.hpp"
#include "konfig.hpp"

namespace platforma {

using jadro::domov_zisti;
using jadro::subor_zapis;
using jadro::utf8_oprav;

namespace fs = std::filesystem;

std::optional<fs::path> autostart_cesta() {
  fs::path priecinok;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only when absolute; an empty or relative value falls back to ~/.config.
  if (xdg && *xdg == '/') {
    priecinok = fs::path(xdg);
  } else {
    const auto domov = domov_zisti();
    if (!domov) return std::nullopt;
    priecinok = *domov / ".config";
  }
  // Example: identifier "x" with no XDG_CONFIG_HOME gives HOME/.config/autostart/x.desktop.
  return priecinok / "autostart" / (std::string(konfig::identifikator) + ".desktop");
}

bool autostart_existuje() {
  const auto cesta = autostart_cesta();
  if (!cesta) return false;
  std::error_code ec;
  // symlink_status makes a dangling link count as existing; any error answers false.
  return fs::symlink_status(*cesta, ec).type() != fs::file_type::not_found && !ec;
}

std::vector<std::string> autostart_argumenty(const fs::path& program) {
  return {utf8_oprav(program.string()), std::string(prepinac_na_pozadi)};
}

std::optional<std::string> autostart_nastav(bool zapnut) {
  const auto cesta = autostart_cesta();
  if (!cesta) return "Chýba domovský priečinok";
  std::error_code ec;
  if (!zapnut) {
    // Removal errors, including a missing file, are ignored, so turning off always reports
    // success.
    fs::remove(*cesta, ec);
    return std::nullopt;
  }
  // The absolute path of the running binary keeps the entry independent of the working directory.
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ec.message();
  // A failure here is not reported on its own; the write below then fails and is reported.
  fs::create_directories(cesta->parent_path(), ec);
  if (!subor_zapis(*cesta, desktop_text(konfig::produkt, autostart_argumenty(program)))) {
    // The errno of the failed write is used when set, EIO otherwise.
    std::error_code dovod(errno ? errno : EIO, std::generic_category());
    return "Automatický štart sa nezapol: " + dovod.message();
  }
  return std::nullopt;
}

std::string desktop_argument(std::string_view a) {
  static constexpr std::string_view vyhradene = " \t\n\"'\\><~|&;$*?#()`";
  std::string s;
  // An empty argument is quoted as "" so that it stays one argument.
  if (a.find_first_of(vyhradene) == std::string_view::npos && !a.empty()) {
    s = a;
  } else {
    s = "\"";
    for (char c : a) {
      // Inside double quotes only these four characters take a backslash.
      if (c == '"' || c == '`' || c == '$' || c == '\\') s += '\\';
      s += c;
    }
    s += '"';
  }
  // The key file's string escapes, applied over the quoting; "%" starts a
  // field code, so a literal one is doubled.
  std::string v;
  // Example: a"b is quoted to "a\"b", then the backslash is doubled, giving "a\\"b" in the file.
  for (char c : s) {
    switch (c) {
      case '\\': v += "\\\\"; break;
      case '\n': v += "\\n"; break;
      case '\t': v += "\\t"; break;
      case '\r': v += "\\r"; break;
      case '%': v += "%%"; break;
      default: v += c;
    }
  }
  return v;
}

std::string desktop_text(std::string_view nazov, const std::vector<std::string>& argumenty) {
  std::string exec;
  for (const auto& a : argumenty) {
    if (!exec.empty()) exec += ' ';
    exec += desktop_argument(a);
  }
  std::string t = "[Desktop Entry]\n";
  t += "Type=Application\n";
  t += "Name=" + std::string(nazov) + "\n";
  t += "Exec=" + exec + "\n";
  t += "Terminal=false\n";
  t += "NoDisplay=true\n";
  t += "X-GNOME-Autostart-enabled=true\n";
  return t;
}

std::optional<fs::path> plist_cesta() {
  const auto domov = domov_zisti();
  if (!domov) return std::nullopt;
  return *domov / "Library/LaunchAgents" / (std::string(konfig::identifikator) + ".plist");
}

std::vector<std::string> plist_argumenty(const fs::path& program) {
  const fs::path macos = program.parent_path();
  const fs::path contents = macos.parent_path();
  const fs::path balik = contents.parent_path();
  // For a binary inside X.app/Contents/MacOS, the bundle is started through open in the background
  // (-g), and the switch follows --args.
  if (macos.filename() == "MacOS" && contents.filename() == "Contents" && balik.extension() == ".app") {
    return {"/usr/bin/open", "-g", "-a", utf8_oprav(balik.string()), "--args", std::string(prepinac_na_pozadi)};
  }
  return {utf8_oprav(program.string()), std::string(prepinac_na_pozadi)};
}

std::string xml_osetri(std::string_view text) {
  std::string v;
  // Escapes the characters that matter in element text; other characters, including apostrophes,
  // pass unchanged.
  for (char c : text) {
    switch (c) {
      case '&': v += "&amp;"; break;
      case '<': v += "&lt;"; break;
      case '>': v += "&gt;"; break;
      case '"': v += "&quot;"; break;
      default: v += c;
    }
  }
  return v;
}

std::string plist_text(std::string_view label, const std::vector<std::string>& argumenty) {
  std::string t;
  t += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  t += "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
  t += "<plist version=\"1.0\">\n";
  t += "<dict>\n";
  t += "  <key>Label</key>\n";
  t += "  <string>" + xml_osetri(label) + "</string>\n";
  t += "  <key>ProgramArguments</key>\n";
  t += "  <array>\n";
  for (const auto& a : argumenty) t += "    <string>" + xml_osetri(a) + "</string>\n";
  t += "  </array>\n";
  t += "  <key>RunAtLoad</key>\n";
  t += "  <true/>\n";
  t += "  <key>LimitLoadToSessionType</key>\n";
  // Limits the agent to the Aqua (graphical login) session type.
  t += "  <string>Aqua</string>\n";
  t += "  <key>ProcessType</key>\n";
  t += "  <string>Interactive</string>\n";
  t += "</dict>\n";
  t += "</plist>\n";
  return t;
}

}  // namespace platforma
