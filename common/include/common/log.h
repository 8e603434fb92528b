// Logging: one line per message on standard error, with a level and a target (the module path,
// such as "engine::ja::lookup").
//
// The level filter comes from KIVOMAR_LOG (default "info"): a comma-separated list of directives,
// each either a level ("warn") or "target=level" ("engine::ja=debug"); the directive with the
// longest matching target prefix wins. Levels: off, error, warn, info, debug, trace.
// KIVOMAR_LOG_STYLE chooses colour: "always", "never" or "auto" (default: colour on a terminal).
//
// `init` is idempotent and thread-safe; logging before it initialises with the defaults.
// Every function may be called from any thread.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace common::log {

enum class Level { Trace = 0, Debug, Info, Warn, Error, Off };

void init();
// Replaces the filter (as KIVOMAR_LOG would set it); for tests and the command-line modes.
void set_filter(std::string_view directives);
bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);

template <class... A>
void log(Level level, std::string_view target, fmt::format_string<A...> f, A&&... args) {
  if (enabled(level, target)) write(level, target, fmt::format(f, std::forward<A>(args)...));
}
template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  log(Level::Error, target, f, std::forward<A>(args)...);
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  log(Level::Warn, target, f, std::forward<A>(args)...);
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  log(Level::Info, target, f, std::forward<A>(args)...);
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  log(Level::Debug, target, f, std::forward<A>(args)...);
}
template <class... A>
void trace(std::string_view target, fmt::format_string<A...> f, A&&... args) {
  log(Level::Trace, target, f, std::forward<A>(args)...);
}

}  // namespace common::log
