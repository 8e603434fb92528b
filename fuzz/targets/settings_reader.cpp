// The settings file's one reader (the application's and the MCP server's): any text either gives a
// whole record or an error, and every record read survives saving (the file text and the bridge's
// object) and reading back.
#include <cstdint>

#include "common/json.h"
#include "common/settings.h"
#include "common/text.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzzsupport::as_text(data, size);
  auto settings = common::parse_settings_file(text);

  // A text the JSON reader refuses is never accepted (a number past a double's range, which the
  // file's reader takes as the largest one, aside).
  if (settings && !common::parse_json(text, common::ReadOptions{.saturate = true}))
    FUZZ_CHECK(false, "settings read from text that is not JSON");

  // The bridge reads the same object from a JSON value by the same rules, stricter only on sizes
  // (the file takes any number there): whatever it accepts, the file's reader reads alike.
  if (auto value = common::parse_json_value(text)) {
    auto from_value = common::parse_settings_value(*value);
    if (settings && from_value && value->is_object()) FUZZ_CHECK(*from_value == *settings, "value reading disagrees");
  }
  if (!settings) return 0;

  const std::string file = common::settings_file_text(*settings);
  FUZZ_CHECK(common::is_valid_utf8(file), "settings text is not UTF-8");
  auto again = common::parse_settings_file(file);
  FUZZ_CHECK(again.has_value(), "saved text does not read back: {}", file);
  FUZZ_CHECK(*again == *settings, "record changed through the file: {}", file);
  FUZZ_CHECK(common::settings_file_text(*again) == file, "file text not stable");

  const common::Json object = common::settings_json(*settings);
  FUZZ_CHECK(object.size() == 24, "settings object has {} members", object.size());
  auto from_object = common::parse_settings_value(object);
  FUZZ_CHECK(from_object && *from_object == *settings, "record changed through the bridge object");
  auto from_written = common::parse_settings_file(common::write_json(object));
  FUZZ_CHECK(from_written && *from_written == *settings, "record changed through the compact object text");
  return 0;
}
