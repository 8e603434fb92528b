// The strict JSON reader: every input either reads or fails with a positioned error, and what
// reads survives the writer and a second reading unchanged.
#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "common/text.h"
#include "support/fuzz_support.h"

// Runs the same text through the plain and the strict reader, then sends an accepted value through
// the writer and back. Text that does not parse stops after the error checks, so everything below
// them works on a value that was read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzzsupport::as_text(data, size);
  auto value = common::parse_json_value(text);
  auto strict = common::parse_json_strict(text);

  if (!value) {
    FUZZ_CHECK(value.error().kind() == common::Error::Kind::Json, "error kind of {}", common::error_text(value.error()));
    // Lines count from 1, so a 0 would mean an error that carries no position.
    FUZZ_CHECK(value.error().json_line() >= 1, "line 0 in {}", common::error_text(value.error()));
    FUZZ_CHECK(!strict, "strict reader accepted what the plain reader refused");
    return 0;
  }
  // Checked one way only: the strict reader may refuse what the plain one takes, such as an object
  // that repeats a key.
  if (strict) FUZZ_CHECK(*strict == *value, "strict and plain readers disagree");

  const std::string written = common::write_json(*value);
  FUZZ_CHECK(common::is_valid_utf8(written), "writer produced invalid UTF-8");
  auto again = common::parse_json_value(written);
  FUZZ_CHECK(again.has_value(), "written text does not read back: {} ({})", written,
             again ? "" : common::error_text(again.error()));
  FUZZ_CHECK(*again == *value, "value changed through the writer: {}", written);
  // Values that compare equal could still print differently, so the text is compared as well.
  FUZZ_CHECK(common::write_json(*again) == written, "writer not stable: {}", written);
  // Written objects hold each key once, so the strict reader takes them too.
  FUZZ_CHECK(common::parse_json_strict(written).has_value(), "strict reader refuses written text {}", written);

  // Typed record reads never throw, whatever the members hold.
  if (auto reader = common::RecordReader::open(*value)) {
    // Each getter meets each member whatever its type: for {"a": "x"}, opt_i64 and opt_bool are
    // handed a string. The results are dropped, since only a throw or a crash counts here.
    for (const auto& [key, member] : value->items()) {
      (void)member;
      (void)reader->opt_string(key);
      (void)reader->opt_bool(key);
      (void)reader->opt_i64(key);
      (void)reader->opt_u64(key);
      (void)reader->opt_f64(key);
      (void)reader->opt_array(key);
      (void)reader->opt_object(key);
      (void)reader->req_string(key);
      (void)reader->req_i64(key);
    }
  }
  if (auto fields = common::RecordFields::open(*value, "Record")) {
    // These targets are shared by all members and may still hold what an earlier key left; their
    // contents are not checked.
    std::string text;
    std::optional<std::string> opt_text;
    int64_t number = 0;
    std::optional<int64_t> opt_number;
    bool flag = false;
    for (const auto& [key, member] : value->items()) {
      (void)member;
      fields->string(key.c_str(), text, true);
      fields->opt_string(key.c_str(), opt_text);
      fields->i64(key.c_str(), number, true);
      fields->opt_i64(key.c_str(), opt_number);
      fields->boolean(key.c_str(), flag);
    }
    (void)fields->finish();
  }
  return 0;
}
