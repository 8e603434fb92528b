#include "sync/bounds.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/text.h"
#include "engine/history/history.h"

namespace cloudsync {

using common::Result;

namespace {

// Checks the fields of one record, and keeps each text it takes on one line; its errors name the
// record by its list and place.
class Checker {
 public:
  Checker(std::string_view list, size_t index) : list_(list), index_(index) {}

  // A text within `most` characters, made one line in place (the rule of `common::one_line`,
  // which never makes a text longer in characters).
  Result<void> text(std::string_view field, std::string& value, size_t most) const {
    // Bytes first: a text of no more bytes than characters allowed needs no count.
    if (value.size() > most) {
      const size_t chars = common::char_count(value);
      if (chars > most) return refuse(fmt::format("{} 有 {} 個字（最多 {} 個）", field, chars, most));
    }
    value = common::one_line(value);
    return {};
  }
  Result<void> text(std::string_view field, std::optional<std::string>& value, size_t most) const {
    return value ? text(field, *value, most) : Result<void>{};
  }
  std::unexpected<common::Error> refuse(std::string what) const {
    return common::fail(fmt::format("雲端的同步資料超出範圍：{} 第 {} 筆的 {}", list_, index_ + 1, what));
  }

 private:
  std::string_view list_;
  size_t index_;
};

Result<void> check_count(std::string_view list, size_t count, int64_t most) {
  if (count <= static_cast<size_t>(most)) return {};
  return common::fail(fmt::format("雲端的同步資料超出範圍：{} 有 {} 筆（一次最多 {} 筆）", list, count, most));
}

Result<void> check_item(SyncItem& item, const Checker& check) {
  KV_TRYV(check.text("lang", item.lang, kMaxSyncShortChars));
  KV_TRYV(check.text("word", item.word, kMaxSyncShortChars));
  KV_TRYV(check.text("reading", item.reading, kMaxSyncLongChars));
  KV_TRYV(check.text("gloss", item.gloss, kMaxSyncLongChars));
  KV_TRYV(check.text("context", item.context, kMaxSyncLongChars));
  KV_TRYV(check.text("level", item.level, kMaxSyncShortChars));
  if (item.examples.size() > kMaxSyncExamples)
    return check.refuse(fmt::format("examples 有 {} 個（最多 {} 個）", item.examples.size(), kMaxSyncExamples));
  for (HistoryExample& example : item.examples) {
    KV_TRYV(check.text("examples.text", example.text, kMaxSyncLongChars));
    KV_TRYV(check.text("examples.translation", example.translation, kMaxSyncLongChars));
    KV_TRYV(check.text("examples.keyword", example.keyword, kMaxSyncShortChars));
  }
  for (const auto& [field, value] : {std::pair("count", item.count), std::pair("countDelta", item.count_delta)}) {
    if (value && (*value < 0 || *value > kMaxSyncCount))
      return check.refuse(fmt::format("{} 是 {}（應在 0 到 {} 之間）", field, *value, kMaxSyncCount));
  }
  return {};
}

Result<void> check_review(ReviewEntry& review, const Checker& check) {
  KV_TRYV(check.text("id", review.id, kMaxSyncShortChars));
  KV_TRYV(check.text("lang", review.lang, kMaxSyncShortChars));
  KV_TRYV(check.text("word", review.word, kMaxSyncShortChars));
  KV_TRYV(check.text("reading", review.reading, kMaxSyncLongChars));
  KV_TRYV(check.text("source", review.source, kMaxSyncShortChars));
  return check.text("device", review.device, kMaxSyncShortChars);
}

Result<void> check_folder(SyncFolder& folder, const Checker& check) {
  KV_TRYV(check.text("id", folder.id, kMaxSyncShortChars));
  auto name = engine::history::normalize_folder_name(folder.name);
  if (!name) return check.refuse("name：" + common::error_text(name.error()));
  folder.name = std::move(*name);
  return {};
}

Result<void> check_folder_word(SyncFolderWord& word, const Checker& check) {
  KV_TRYV(check.text("folder", word.folder, kMaxSyncShortChars));
  KV_TRYV(check.text("lang", word.lang, kMaxSyncShortChars));
  KV_TRYV(check.text("word", word.word, kMaxSyncShortChars));
  return check.text("reading", word.reading, kMaxSyncLongChars);
}

}  // namespace

Result<void> check_sync_answer(SyncAnswer& answer) {
  using namespace engine::sync_store;
  SyncBatch& got = answer.changes;
  KV_TRYV(check_count("items", got.items.size(), kMaxItems));
  KV_TRYV(check_count("reviews", got.reviews.size(), kMaxReviews));
  KV_TRYV(check_count("folders", got.folders.size(), kMaxFolders));
  KV_TRYV(check_count("folderWords", got.folder_words.size(), kMaxFolderWords));
  for (size_t i = 0; i < got.items.size(); ++i) KV_TRYV(check_item(got.items[i], Checker("items", i)));
  for (size_t i = 0; i < got.reviews.size(); ++i) KV_TRYV(check_review(got.reviews[i], Checker("reviews", i)));
  for (size_t i = 0; i < got.folders.size(); ++i) KV_TRYV(check_folder(got.folders[i], Checker("folders", i)));
  for (size_t i = 0; i < got.folder_words.size(); ++i)
    KV_TRYV(check_folder_word(got.folder_words[i], Checker("folderWords", i)));
  return {};
}

}  // namespace cloudsync
