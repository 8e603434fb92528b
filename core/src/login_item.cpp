/*
 * Turns start at login on or off by writing or removing a desktop entry in the user's autostart
 * directory. The entry's Exec line is built from the path of the running program, quoted first as
 * an argument and then escaped as a string value.
 */
#include "core/login_item.h"

#include <cerrno>
#include <cstdlib>

#include "common/system.h"
#include "common/text.h"

namespace fs = std::filesystem;

namespace core {

common::Result<fs::path> login_item_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An unset, empty or relative value is passed over in favour of HOME.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "autostart" / "kivomar.desktop";
  const char* home = std::getenv("HOME");
  if (!home) return common::fail("HOME not set");
  return fs::path(home) / ".config" / "autostart" / "kivomar.desktop";
}

std::string desktop_exec_quote(std::string_view arg) {
  // Characters that force an argument into double quotes (Desktop Entry Specification, "Exec").
  static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  // An empty argument needs the quotes too, or it would vanish from the command line.
  bool quote = arg.empty() || arg.find_first_of(reserved) != std::string_view::npos;
  if (quote) out += '"';
  for (char c : arg) {
    if (c == '%') {
      out += "%%";  // field codes start with %, so a literal one is doubled
    } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

// The general escaping of string values in desktop files: backslash and control characters.
static std::string desktop_value_escape(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string login_item_text(std::string_view executable) {
  // The order matters, because a reader undoes the value escaping first and the quoting second.
  // For /opt/a$b, quoting gives "/opt/a\$b" and escaping then gives "/opt/a\\$b".
  const std::string exec = desktop_value_escape(desktop_exec_quote(common::sanitize_utf8(executable)));
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Kivomar\n"
         "Comment=英文日文即時辭典\n"
         "Exec=" + exec + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

common::Result<void> set_login_item(bool on) {
  const fs::path path = KV_TRY(login_item_path());
  std::error_code ec;
  if (!on) {
    // symlink_status does not follow links, so a dangling link still counts as present and is
    // removed.
    if (!fs::exists(fs::symlink_status(path, ec))) return {};
    // remove returns false without an error when the file is already gone, which counts as
    // success.
    if (!fs::remove(path, ec) && ec) return common::fail(common::Error::os(ec.value()));
    return {};
  }
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return common::fail(common::Error::os(ec.value()));
  fs::create_directories(path.parent_path(), ec);
  if (ec) return common::fail(common::Error::os(ec.value()));
  return common::write_file_atomic(path, login_item_text(exe.string()));
}

}  // namespace core
