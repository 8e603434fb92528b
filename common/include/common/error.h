// Errors as values.
//
// Every fallible operation of the engine side returns `Result<T>`, which holds either the value or
// an `Error`. An `Error` is a root cause (a plain message, an operating-system error number, a JSON
// reader error with its position, or an SQLite error) wrapped in any number of context messages.
// `error_text` prints the whole chain on one line, outermost context first:
//     "opening history: reading settings.json: No such file or directory (os error 2)"
//
// Library exceptions never cross a module boundary: they are caught where the library is called
// and turned into an `Error`.
//
// Errors are plain values: copyable, movable, usable from any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

class Error {
 public:
  enum class Kind { Message, Os, Json, Sqlite };

  // A plain message.
  static Error msg(std::string message);
  // An operating-system error number: printed as its description and " (os error N)".
  static Error os(int errnum);
  // A JSON reader error: printed as the message and " at line L column C".
  static Error json(std::string message, size_t line, size_t column);
  // An SQLite error with its result code; printed as the message alone.
  static Error sqlite(int code, std::string message);

  // Wraps this error in an outer context message.
  Error context(std::string outer) &&;
  Error context(std::string outer) const&;

  Kind kind() const { return kind_; }
  // The root cause's own message (for a JSON error, without the position).
  const std::string& root_message() const { return messages_.front(); }
  // The outermost message (the root's printed form when there is no context).
  std::string outer_message() const;
  std::optional<int> os_errno() const;
  std::optional<int> sqlite_code() const;
  size_t json_line() const { return line_; }
  size_t json_column() const { return column_; }
  // The context messages, outermost first, without the root.
  std::vector<std::string> contexts() const;

 private:
  Kind kind_ = Kind::Message;
  int code_ = 0;
  size_t line_ = 0, column_ = 0;
  // messages_[0] is the root cause; later entries are contexts, innermost first.
  std::vector<std::string> messages_;

  friend std::string error_text(const Error& error);
};

// One line: the outermost context, then each cause from the outside in, joined by ": ".
std::string error_text(const Error& error);

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error::msg(std::move(message)));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }
// The error of the current `errno`.
std::unexpected<Error> fail_errno();

// Adds an outer context message to a failed result; a success passes unchanged.
// (g++ 12's std::expected has no transform_error/and_then: use this and the KV_TRY macros.)
//   return with_context(read_file(path), "reading settings.json");
template <class T>
Result<T> with_context(Result<T> r, std::string outer) {
  if (!r) return std::unexpected(std::move(r).error().context(std::move(outer)));
  return r;
}

}  // namespace common

// Unwraps a Result inside a function that returns a Result: evaluates to the value, or returns the
// error from the enclosing function. `auto db = KV_TRY(open(path));`
#define KV_TRY(expr)                                                      \
  ({                                                                      \
    auto&& kv_try_result_ = (expr);                                       \
    if (!kv_try_result_) return std::unexpected(std::move(kv_try_result_).error()); \
    std::move(*kv_try_result_);                                           \
  })

// The same for a Result<void> (or any Result whose value is dropped).
#define KV_TRYV(expr)                                                     \
  do {                                                                    \
    auto&& kv_try_result_ = (expr);                                       \
    if (!kv_try_result_) return std::unexpected(std::move(kv_try_result_).error()); \
  } while (0)

// The same, adding an outer context message to the error.
#define KV_TRY_CTX(expr, ctx)                                             \
  ({                                                                      \
    auto&& kv_try_result_ = (expr);                                       \
    if (!kv_try_result_) return std::unexpected(std::move(kv_try_result_).error().context(ctx)); \
    std::move(*kv_try_result_);                                           \
  })

#define KV_TRYV_CTX(expr, ctx)                                            \
  do {                                                                    \
    auto&& kv_try_result_ = (expr);                                       \
    if (!kv_try_result_) return std::unexpected(std::move(kv_try_result_).error().context(ctx)); \
  } while (0)
