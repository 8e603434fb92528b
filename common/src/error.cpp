/*
 * Builds error values of four kinds and turns them into text. An error holds its messages
 * innermost first: the factory stores the root message, and context() appends outer ones without
 * touching the kind or codes. The text is made by walking that list backwards, so the newest
 * context comes first and the root last.
 */
#include "common/error.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace common {

Error Error::msg(std::string message) {
  Error e;
  e.kind_ = Kind::Message;
  e.messages_.push_back(std::move(message));
  return e;
}

Error Error::os(int errnum) {
  Error e;
  e.kind_ = Kind::Os;
  e.code_ = errnum;
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  e.messages_.push_back(fmt::format("{} (os error {})", text, errnum));
  return e;
}

Error Error::json(std::string message, size_t line, size_t column) {
  Error e;
  e.kind_ = Kind::Json;
  e.line_ = line;
  e.column_ = column;
  e.messages_.push_back(std::move(message));
  return e;
}

Error Error::sqlite(int code, std::string message) {
  Error e;
  e.kind_ = Kind::Sqlite;
  e.code_ = code;
  e.messages_.push_back(std::move(message));
  return e;
}

// Appends in place and moves the error out, so a chain on a temporary copies no messages; the
// const& form works on a copy.
Error Error::context(std::string outer) && {
  messages_.push_back(std::move(outer));
  return std::move(*this);
}

Error Error::context(std::string outer) const& {
  Error copy = *this;
  return std::move(copy).context(std::move(outer));
}

std::optional<int> Error::os_errno() const {
  if (kind_ == Kind::Os) return code_;
  return std::nullopt;
}

std::optional<int> Error::sqlite_code() const {
  if (kind_ == Kind::Sqlite) return code_;
  return std::nullopt;
}

std::vector<std::string> Error::contexts() const {
  // Stopping one short of rend() leaves out the root message, so messages_ must not be empty.
  return {messages_.rbegin(), messages_.rend() - 1};
}

static std::string root_text(const Error& e) {
  if (e.kind() == Error::Kind::Json)
    return fmt::format("{} at line {} column {}", e.root_message(), e.json_line(), e.json_column());
  return e.root_message();
}

std::string Error::outer_message() const {
  if (messages_.size() > 1) return messages_.back();
  return root_text(*this);
}

std::string error_text(const Error& error) {
  std::string out;
  // With three messages i takes 2, then 1; index 0 is left to root_text, which adds a JSON
  // position.
  for (size_t i = error.messages_.size(); i-- > 1;) {
    out += error.messages_[i];
    out += ": ";
  }
  out += root_text(error);
  return out;
}

// Call it before anything else can overwrite errno.
std::unexpected<Error> fail_errno() { return std::unexpected(Error::os(errno)); }

}  // namespace common
