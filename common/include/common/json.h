// JSON values, the one strict reader and the one writer of the engine side.
//
// Values are `Json` (nlohmann::json): objects keep their members sorted by key in ascending byte
// order, so every built object is written in that order. `OrderedJson` keeps insertion order, for
// the few records whose field order is fixed (settings.json, sync records).
//
// `parse_json_value` reads exactly one JSON text (RFC 8259) in one pass, with positions and a
// nesting budget of 128 levels; numbers become unsigned 64-bit (non-negative integers that fit),
// signed 64-bit (negative integers that fit) or doubles. A text from outside may also be bounded in
// the number of its values (`ReadOptions::max_values`), counted as they are read, so a document of
// millions of tiny values fails before its tree is built. It throws nothing but std::bad_alloc, and
// leaves nothing behind when it does.
//
// `release_json` takes a tree apart without allocating: nlohmann's own destructor gathers a tree's
// children into a vector it allocates first, which under memory pressure fails inside a destructor
// and ends the process. Code that may hold a large tree when memory runs out releases it this way.
//
// `RecordReader` reads a record strictly by key: unknown members are skipped, a member of the wrong
// type rejects the record, optional members may be missing or null. Use it with
// `parse_json_strict`, which also rejects a member given twice. `RecordFields` reads a record by
// the cloud's rules, where null stands only for an optional field's none and a member of the
// wrong kind is named before a missing one.
//
// All functions are pure and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace common {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Whether a text's UTF-8 is still to be checked (any text) or known to be valid (it went through
// `is_valid_utf8` or `sanitize_utf8`), so the reader copies the bytes of its strings unchecked.
enum class Utf8Text { Unchecked, Valid };

// How the reader takes a text.
struct ReadOptions {
  Utf8Text utf8 = Utf8Text::Unchecked;
  // A key given twice in any object fails with "duplicate field `key`" (else the last value wins).
  bool reject_duplicates = false;
  // An integer too large for 64 bits is kept exactly, as a big integer (`is_big_integer`), which
  // `write_json_exact` writes back digit for digit; otherwise it is read as a double.
  bool keep_big_integers = false;
  // A number too large for a double reads as the largest double of its sign (a value that is
  // then clamped like any other) instead of failing with "number out of range".
  bool saturate = false;
  // The most values one document may hold (every array, object, string, number and literal counts
  // one; an object's keys do not); a document with more fails with `kTooManyValues`. 0: no bound.
  size_t max_values = 0;
};

// The start of the message of a document that holds more values than `ReadOptions::max_values`
// ("document holds more than 100000 values").
inline constexpr std::string_view kTooManyValues = "document holds more than ";
// Whether a reading failed on `ReadOptions::max_values` rather than on the form of the text.
bool exceeds_value_bound(const Error& error);

Result<Json> parse_json(std::string_view text, const ReadOptions& options);
// Reads one JSON value; a key given twice keeps its last value.
Result<Json> parse_json_value(std::string_view text, Utf8Text utf8 = Utf8Text::Unchecked);
// Reads one JSON value; a key given twice in any object fails with "duplicate field `key`".
Result<Json> parse_json_strict(std::string_view text);

// Takes `value` apart, children first, and leaves it null; allocates nothing.
void release_json(Json& value) noexcept;

// A tree that is taken apart with `release_json` when it goes, also while an exception unwinds.
struct JsonTree {
  JsonTree() = default;
  JsonTree(const JsonTree&) = delete;
  JsonTree& operator=(const JsonTree&) = delete;
  ~JsonTree() { release_json(value); }
  Json value;
};

// Whether a value is an integer kept exactly by `ReadOptions::keep_big_integers`, and its decimal
// text as it was read.
bool is_big_integer(const Json& value);
std::string big_integer_text(const Json& value);

// Compact text: no white space, doubles in shortest round-trip form with ".0" on integral values,
// invalid UTF-8 in strings replaced by U+FFFD. Throws nothing but std::bad_alloc.
std::string write_json(const Json& value);
std::string write_json(const OrderedJson& value);
// The same, with big integers written as they were read.
std::string write_json_exact(const Json& value);

// Describes a value the way type errors name it: `string "abc"`, `integer `5``, `map`, ...
std::string json_kind(const Json& value);

// The error of a value whose type is not the one expected, named as the reader's own type errors
// name it: "invalid type: map, expected a string".
std::unexpected<Error> json_type_error(const Json& value, std::string_view expected);
// A string value's text, or that type error.
Result<std::string> json_string(const Json& value);

// The member `key` of an object; null when it is missing or the value is not an object.
const Json& json_member(const Json& object, const char* key);

// Strict reading of one record (a JSON object) by key, one member at a time: a null member counts
// as missing.
class RecordReader {
 public:
  // Fails with "invalid type: ..., expected <what>" when `value` is not an object.
  static Result<RecordReader> open(const Json& value, std::string_view what = "a map");

  bool has(std::string_view key) const;  // present and not null
  const Json* get(std::string_view key) const;  // present and not null, else nullptr

  // Missing or null gives nullopt; a wrong type fails with "invalid type: <found>, expected <type>".
  Result<std::optional<std::string>> opt_string(std::string_view key) const;
  Result<std::optional<bool>> opt_bool(std::string_view key) const;
  Result<std::optional<int64_t>> opt_i64(std::string_view key) const;
  Result<std::optional<uint64_t>> opt_u64(std::string_view key) const;
  Result<std::optional<double>> opt_f64(std::string_view key) const;  // any number
  Result<std::optional<Json>> opt_array(std::string_view key) const;
  Result<std::optional<Json>> opt_object(std::string_view key) const;

  // Missing or null fails with "missing field `key`".
  Result<std::string> req_string(std::string_view key) const;
  Result<bool> req_bool(std::string_view key) const;
  Result<int64_t> req_i64(std::string_view key) const;
  Result<uint64_t> req_u64(std::string_view key) const;
  Result<double> req_f64(std::string_view key) const;

  const Json& value() const { return *value_; }

 private:
  explicit RecordReader(const Json* v) : value_(v) {}
  const Json* value_;
};

// Strict reading of one record (a JSON object) by key, field by field in the record's order:
// unknown members are skipped whatever they hold; a member of the wrong kind is an error
// ("invalid type: <found>, expected <kind>"); a required member that is missing is an error
// ("missing field `<key>`", the first missing one in field order), reported only when no member
// was of the wrong kind. After the first error the later fields are left alone; `finish` gives
// the outcome, and a record is used only when it succeeds.
class RecordFields {
 public:
  // Fails with "invalid type: <found>, expected struct <record>" when `value` is not an object.
  static Result<RecordFields> open(const Json& value, std::string_view record);

  // A string; null is of the wrong kind. Missing: `out` stays as it is (its default).
  void string(const char* key, std::string& out, bool required);
  // A string or null (none).
  void opt_string(const char* key, std::optional<std::string>& out);
  // A JSON integer within the signed 64-bit range (1.0 and 1e9 are of the wrong kind).
  void i64(const char* key, int64_t& out, bool required);
  // The same or null (none).
  void opt_i64(const char* key, std::optional<int64_t>& out);
  void boolean(const char* key, bool& out);
  // An array whose every element `read_element` (const Json& -> Result<T>) reads.
  template <class T, class F>
  void list(const char* key, std::vector<T>& out, F read_element) {
    const Json* v = take(key, false);
    if (!v) return;
    if (!v->is_array()) {
      set_error(json_type_error(*v, "a sequence").error());
      return;
    }
    out.clear();
    out.reserve(v->size());
    for (const Json& element : *v) {
      auto r = read_element(element);
      if (!r) {
        set_error(std::move(r).error());
        return;
      }
      out.push_back(std::move(*r));
    }
  }
  // A nested record that `read_record` (const Json& -> Result<T>) reads.
  template <class T, class F>
  void record(const char* key, T& out, bool required, F read_record) {
    if (const Json* v = take(key, required)) {
      auto r = read_record(*v);
      if (r)
        out = std::move(*r);
      else
        set_error(std::move(r).error());
    }
  }

  Result<void> finish();

 private:
  explicit RecordFields(const Json& object) : object_(&object) {}
  // The value of `key`, or nullptr when it is absent (or an earlier error ends the reading).
  const Json* take(const char* key, bool required);
  void set_error(Error error);
  bool read_i64(const Json& value, int64_t& out);

  const Json* object_;
  std::optional<Error> error_;
  const char* missing_ = nullptr;
};

}  // namespace common
