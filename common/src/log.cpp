/*
 * Filters log messages by target and level, and writes them to stderr through one spdlog logger. A
 * filter text becomes a list of directives, swapped in whole; `enabled` finds the directive that
 * fits a target best and compares levels. `write` doesn't look at the filter, so filtering takes
 * effect only where `enabled` is asked first. The public functions begin with `ensure_init`, so
 * callers need no start-up order.
 */
#include "common/log.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "common/text.h"

namespace common::log {
namespace {

struct Directive {
  std::string target;  // empty: every target
  Level level;
};

// `mutex` guards the other two members. The Info directive holds until the environment or
// `set_filter` replaces the list.
struct State {
  std::shared_mutex mutex;
  std::vector<Directive> directives{{"", Level::Info}};
  std::shared_ptr<spdlog::logger> logger;
};

State& state() {
  static State s;
  return s;
}

std::optional<Level> parse_level(std::string_view s) {
  std::string l = to_lower(trim_whitespace(s));
  if (l == "off" || l == "none") return Level::Off;
  if (l == "error") return Level::Error;
  if (l == "warn" || l == "warning") return Level::Warn;
  if (l == "info") return Level::Info;
  if (l == "debug") return Level::Debug;
  if (l == "trace") return Level::Trace;
  return std::nullopt;
}

// "warn,net=debug,ui" gives Warn for every target, Debug for "net" and Trace for "ui". An item
// whose level after '=' is unknown is dropped without an error.
std::vector<Directive> parse_directives(std::string_view text) {
  std::vector<Directive> out;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = trim_whitespace(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      if (auto l = parse_level(item))
        out.push_back({"", *l});
      else  // a bare target name turns everything on for it
        out.push_back({std::string(item), Level::Trace});
    } else if (auto l = parse_level(item.substr(eq + 1))) {
      out.push_back({std::string(trim_whitespace(item.substr(0, eq))), *l});
    }
  }
  // With an empty list `enabled` would find no match and turn everything off.
  if (out.empty()) out.push_back({"", Level::Info});
  return out;
}

// Matches whole "::" segments: "net" covers "net" and "net::http" but not "network".
bool prefix_of(std::string_view prefix, std::string_view target) {
  if (prefix.empty()) return true;
  if (target.substr(0, prefix.size()) != prefix) return false;
  return target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::";
}

spdlog::level::level_enum to_spd(Level l) {
  switch (l) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
    default: return spdlog::level::off;
  }
}

void ensure_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    State& s = state();
    const char* style = std::getenv("KIVOMAR_LOG_STYLE");
    std::string st = style ? to_lower(style) : "auto";
    auto mode = st == "always" ? spdlog::color_mode::always
                : st == "never" ? spdlog::color_mode::never
                                : spdlog::color_mode::automatic;
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
    auto logger = std::make_shared<spdlog::logger>("kivomar", sink);
    logger->set_pattern("[%Y-%m-%dT%H:%M:%S.%eZ %^%l%$] %v", spdlog::pattern_time_type::utc);
    // The logger itself lets everything through, because the choice is made in `enabled`.
    logger->set_level(spdlog::level::trace);
    const char* env = std::getenv("KIVOMAR_LOG");
    std::unique_lock lock(s.mutex);
    s.logger = logger;
    if (env) s.directives = parse_directives(env);
  });
}

}  // namespace

void init() { ensure_init(); }

void set_filter(std::string_view directives) {
  ensure_init();
  auto parsed = parse_directives(directives);
  std::unique_lock lock(state().mutex);
  state().directives = std::move(parsed);
}

// Relies on the values of Level rising from Trace to Off, so that an Off directive stops every
// real level.
bool enabled(Level level, std::string_view target) {
  ensure_init();
  std::shared_lock lock(state().mutex);
  const Directive* best = nullptr;
  for (const auto& d : state().directives) {
    // The longest matching target wins; on equal length the later directive does, so
    // "net=info,net=debug" gives Debug.
    if (prefix_of(d.target, target) && (!best || d.target.size() >= best->target.size())) best = &d;
  }
  return best && level >= best->level && level != Level::Off;
}

void write(Level level, std::string_view target, std::string_view message) {
  ensure_init();
  std::shared_ptr<spdlog::logger> logger;
  {
    // Only the pointer is copied under the lock, so slow output doesn't hold up `set_filter`.
    std::shared_lock lock(state().mutex);
    logger = state().logger;
  }
  logger->log(to_spd(level), "{} {}", target, message);
}

}  // namespace common::log
