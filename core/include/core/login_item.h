// Starting Kivomar at log-in: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/kivomar.desktop
// (default ~/.config/autostart), written when the "autostart" setting is turned on and removed when
// it is turned off. The desktop session reads it at the next log-in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"

namespace core {

// The autostart entry's path; fails with "HOME not set" when neither XDG_CONFIG_HOME (absolute) nor
// HOME is set.
common::Result<std::filesystem::path> login_item_path();
// The entry's text for an executable path.
std::string login_item_text(std::string_view executable);
// One argument of an Exec line, quoted by the Desktop Entry rules where it needs it.
std::string desktop_exec_quote(std::string_view arg);
// Writes (on) or removes (off) the entry; removing a missing entry succeeds.
common::Result<void> set_login_item(bool on);

}  // namespace core
