#include "sync/bounds.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "engine/history/history.h"

namespace cloudsync {

using common::Result;
using engine::sync_store::kMaxLongChars;
using engine::sync_store::kMaxShortChars;

namespace {

// Checks the fields of one record, each in turn: the first that is out of bounds leaves the record
// out, with a line in the log naming the record by its list and place (never its texts, which may
// be a megabyte long). Shown texts within bounds are made one line in place.
class Checker {
 public:
  Checker(std::string_view list, size_t index) : list_(list), index_(index) {}

  // Whether the record is still taken: no field so far left it out.
  bool taken() const { return taken_; }

  // A shown text within `most` characters, made one line (the rule of `common::one_line`, which
  // never makes a text longer in characters).
  void text(std::string_view field, std::string& value, size_t most) {
    if (!taken_) return;
    // Bytes first: a text of no more bytes than characters allowed needs no count.
    if (value.size() > most) {
      const size_t chars = common::char_count(value);
      if (chars > most) return leave_out(fmt::format("its {} has {} characters (at most {})", field, chars, most));
    }
    if (!common::is_one_line(value)) value = common::one_line(value);
  }
  void text(std::string_view field, std::optional<std::string>& value, size_t most) {
    if (value) text(field, *value, most);
  }
  // The ids and parts of a record's key, each taken only as it stands
  // (`engine::sync_store::key_fault`).
  void keys(std::initializer_list<std::pair<std::string_view, const std::string*>> fields) {
    for (const auto& [field, value] : fields) {
      if (!taken_) return;
      if (auto fault = engine::sync_store::key_fault(field, *value)) leave_out(std::move(*fault));
    }
  }
  // A count of lookups, from 0 to kMaxSyncCount.
  void count(std::string_view field, const std::optional<int64_t>& value) {
    if (taken_ && value && (*value < 0 || *value > kMaxSyncCount))
      leave_out(fmt::format("its {} is {} (not from 0 to {})", field, *value, kMaxSyncCount));
  }
  void leave_out(std::string why) {
    taken_ = false;
    common::log::warn("sync", "left out {} #{} of the cloud's answer: {}", list_, index_ + 1, why);
  }

 private:
  std::string_view list_;
  size_t index_;
  bool taken_ = true;
};

Result<void> check_count(std::string_view list, size_t count, int64_t most) {
  if (count <= static_cast<size_t>(most)) return {};
  return common::fail(fmt::format("雲端的同步資料超出範圍：{} 有 {} 筆（一次最多 {} 筆）", list, count, most));
}

void check_item(SyncItem& item, Checker& check) {
  check.keys({{"lang", &item.lang}, {"word", &item.word}, {"reading", &item.reading}});
  check.count("count", item.count);
  check.count("countDelta", item.count_delta);
  if (check.taken() && item.examples.size() > kMaxSyncExamples)
    check.leave_out(fmt::format("it has {} examples (at most {})", item.examples.size(), kMaxSyncExamples));
  check.text("gloss", item.gloss, kMaxLongChars);
  check.text("context", item.context, kMaxLongChars);
  check.text("level", item.level, kMaxShortChars);
  for (HistoryExample& example : item.examples) {
    check.text("examples.text", example.text, kMaxLongChars);
    check.text("examples.translation", example.translation, kMaxLongChars);
    check.text("examples.keyword", example.keyword, kMaxShortChars);
  }
}

void check_review(ReviewEntry& review, Checker& check) {
  // The device names the installation that made the review: an id too.
  check.keys({{"id", &review.id},
              {"lang", &review.lang},
              {"word", &review.word},
              {"reading", &review.reading},
              {"device", &review.device}});
  check.text("source", review.source, kMaxShortChars);
}

void check_folder(SyncFolder& folder, Checker& check) {
  check.keys({{"id", &folder.id}});
  if (!check.taken()) return;
  auto name = engine::history::normalize_folder_name(folder.name);
  if (!name) return check.leave_out("its name is refused: " + common::error_text(name.error()));
  folder.name = std::move(*name);
}

void check_folder_word(SyncFolderWord& word, Checker& check) {
  check.keys({{"folder", &word.folder}, {"lang", &word.lang}, {"word", &word.word}, {"reading", &word.reading}});
}

// Checks every record of one list in place and leaves out those out of bounds.
template <class Record>
void check_list(std::string_view list, std::vector<Record>& records, void (*check)(Record&, Checker&)) {
  size_t kept = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    Checker checker(list, i);
    check(records[i], checker);
    if (!checker.taken()) continue;
    if (kept != i) records[kept] = std::move(records[i]);
    ++kept;
  }
  records.resize(kept);
}

}  // namespace

Result<void> check_sync_answer(SyncAnswer& answer) {
  using namespace engine::sync_store;
  SyncBatch& got = answer.changes;
  KV_TRYV(check_count("items", got.items.size(), kMaxItems));
  KV_TRYV(check_count("reviews", got.reviews.size(), kMaxReviews));
  KV_TRYV(check_count("folders", got.folders.size(), kMaxFolders));
  KV_TRYV(check_count("folderWords", got.folder_words.size(), kMaxFolderWords));
  check_list("items", got.items, check_item);
  check_list("reviews", got.reviews, check_review);
  check_list("folders", got.folders, check_folder);
  check_list("folderWords", got.folder_words, check_folder_word);
  return {};
}

}  // namespace cloudsync
