// The cloud's wire records: every JSON value either reads as a record or fails with a plain
// message, and every record read is written and read back unchanged — the cloud client's own
// records (sync/records.h) and the sync records, whose one reader and writer the history store
// has (engine sync_store).
#include <cstdint>

#include "common/json.h"
#include "engine/history/sync_store.h"
#include "support/fuzz_support.h"
#include "sync/records.h"

namespace cloudsync {
// Equality for the answer, member by member.
inline bool operator==(const SyncAnswer& a, const SyncAnswer& b) {
  return a.cursor == b.cursor && a.changes == b.changes && a.more == b.more;
}
}  // namespace cloudsync

namespace {

using common::Json;
namespace ss = engine::sync_store;

Json reread(const common::OrderedJson& ordered) {
  auto value = common::parse_json_value(common::write_json(ordered));
  FUZZ_CHECK(value.has_value(), "written record does not read: {}", common::write_json(ordered));
  return *value;
}

template <class T, class Read, class Write>
void round_trip(const Json& value, Read read, Write write, const char* what) {
  auto first = read(value);
  if (!first) {
    FUZZ_CHECK(!common::error_text(first.error()).empty(), "{}: empty error", what);
    return;
  }
  Json written = write(*first);
  auto second = read(written);
  FUZZ_CHECK(second.has_value(), "{}: written form {} does not read back: {}", what, written.dump(),
             second ? "" : common::error_text(second.error()));
  FUZZ_CHECK(*second == *first, "{}: record changed through {}", what, written.dump());
}

void all_readers(const Json& v) {
  round_trip<cloudsync::SyncAnswer>(
      v, cloudsync::read_sync_answer,
      [](const cloudsync::SyncAnswer& a) {
        Json out = Json::object();
        out["cursor"] = cloudsync::cursor_json(a.cursor);
        out["more"] = a.more;
        out["items"] = Json::array();
        for (const auto& x : a.changes.items) out["items"].push_back(cloudsync::item_json(x));
        out["reviews"] = Json::array();
        for (const auto& x : a.changes.reviews) out["reviews"].push_back(cloudsync::review_json(x));
        out["folders"] = Json::array();
        for (const auto& x : a.changes.folders) out["folders"].push_back(cloudsync::folder_json(x));
        out["folderWords"] = Json::array();
        for (const auto& x : a.changes.folder_words) out["folderWords"].push_back(cloudsync::folder_word_json(x));
        return out;
      },
      "sync answer");
  round_trip<cloudsync::Session>(
      v, cloudsync::read_session,
      [](const cloudsync::Session& s) {
        auto parsed = common::parse_json_value(cloudsync::session_file_text(s));
        FUZZ_CHECK(parsed.has_value(), "session file text does not read");
        return *parsed;
      },
      "session");
  round_trip<cloudsync::Me>(
      v, cloudsync::read_me,
      [](const cloudsync::Me& me) {
        Json out{{"user", cloudsync::user_json(me.user)}, {"devices", Json::array()}};
        for (const auto& d : me.devices) out["devices"].push_back(cloudsync::device_info_json(d));
        return out;
      },
      "me");
  // The records of the history store: written in field order and as the wire's sorted objects.
  auto ordered = [](auto&& rec) { return reread(ss::to_json(rec)); };
  round_trip<ss::SyncItem>(v, ss::sync_item_from_json, ordered, "item");
  round_trip<ss::SyncItem>(v, ss::sync_item_from_json, cloudsync::item_json, "wire item");
  round_trip<ss::ReviewEntry>(v, ss::review_entry_from_json, ordered, "review");
  round_trip<ss::SyncFolder>(v, ss::sync_folder_from_json, ordered, "folder");
  round_trip<ss::SyncFolderWord>(v, ss::sync_folder_word_from_json, ordered, "folder word");
  round_trip<ss::HistoryExample>(v, ss::history_example_from_json, ordered, "example");
  round_trip<ss::Cursor>(v, ss::cursor_from_json, ordered, "cursor");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzzsupport::as_text(data, size);

  // The stored cursor is read from its own text.
  if (auto cursor = ss::parse_cursor(text)) {
    auto again = ss::parse_cursor(ss::cursor_to_json(*cursor));
    FUZZ_CHECK(again && *again == *cursor, "stored cursor changed through {}", ss::cursor_to_json(*cursor));
  }

  auto value = common::parse_json_value(text);
  if (!value) return 0;
  all_readers(*value);
  // The nested records of an answer are read on their own as well.
  if (value->is_object()) {
    for (const auto& [key, member] : value->items()) {
      (void)key;
      if (member.is_array()) {
        for (const Json& element : member) all_readers(element);
      } else if (member.is_object()) {
        all_readers(member);
      }
    }
  }
  return 0;
}
