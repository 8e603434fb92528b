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

namespace {

// Whether a record is taken, or left out because one of its ids or keys holds a character no
// installation writes there.
enum class Take { Record, Skip };

// Checks the fields of one record: each shown text is kept on one line, each id or key must be one
// already; its errors name the record by its list and place.
class Checker {
 public:
  Checker(std::string_view list, size_t index) : list_(list), index_(index) {}

  // A shown text within `most` characters, made one line in place (the rule of
  // `common::one_line`, which never makes a text longer in characters).
  Result<void> text(std::string_view field, std::string& value, size_t most) const {
    KV_TRYV(within(field, value, most));
    value = common::one_line(value);
    return {};
  }
  Result<void> text(std::string_view field, std::optional<std::string>& value, size_t most) const {
    return value ? text(field, *value, most) : Result<void>{};
  }
  // An id or a part of a record's key (a word, its reading, a folder's uid) within `most`
  // characters. It is never rewritten: two records whose keys differ only by a control or an
  // invisible character would become one, a folder taking another's words or an item overwriting
  // another. A key that is not one line as it stands leaves its record out, with a line in the log.
  Result<Take> key(std::string_view field, const std::string& value, size_t most) const {
    KV_TRYV(within(field, value, most));
    if (common::is_one_line(value)) return Take::Record;
    common::log::warn("sync", "left out {} #{} of the cloud's answer: its {} holds a control, direction or invisible character",
                      list_, index_ + 1, field);
    return Take::Skip;
  }
  std::unexpected<common::Error> refuse(std::string what) const {
    return common::fail(fmt::format("雲端的同步資料超出範圍：{} 第 {} 筆的 {}", list_, index_ + 1, what));
  }

 private:
  Result<void> within(std::string_view field, std::string_view value, size_t most) const {
    // Bytes first: a text of no more bytes than characters allowed needs no count.
    if (value.size() > most) {
      const size_t chars = common::char_count(value);
      if (chars > most) return refuse(fmt::format("{} 有 {} 個字（最多 {} 個）", field, chars, most));
    }
    return {};
  }

  std::string_view list_;
  size_t index_;
};

// The keys of a record, checked in turn: the first that leaves the record out decides.
Result<Take> keys(const Checker& check, std::initializer_list<std::pair<std::string_view, const std::string*>> fields,
                  size_t most = kMaxSyncShortChars) {
  Take take = Take::Record;
  for (const auto& [field, value] : fields) {
    // A reading may be long; every other key is short.
    const size_t bound = field == "reading" ? kMaxSyncLongChars : most;
    if (KV_TRY(check.key(field, *value, bound)) == Take::Skip) take = Take::Skip;
  }
  return take;
}

Result<void> check_count(std::string_view list, size_t count, int64_t most) {
  if (count <= static_cast<size_t>(most)) return {};
  return common::fail(fmt::format("雲端的同步資料超出範圍：{} 有 {} 筆（一次最多 {} 筆）", list, count, most));
}

Result<Take> check_item(SyncItem& item, const Checker& check) {
  const Take take = KV_TRY(keys(check, {{"lang", &item.lang}, {"word", &item.word}, {"reading", &item.reading}}));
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
  return take;
}

Result<Take> check_review(ReviewEntry& review, const Checker& check) {
  // The device names the installation that made the review: an id too.
  const Take take = KV_TRY(keys(check, {{"id", &review.id},
                                        {"lang", &review.lang},
                                        {"word", &review.word},
                                        {"reading", &review.reading},
                                        {"device", &review.device}}));
  KV_TRYV(check.text("source", review.source, kMaxSyncShortChars));
  return take;
}

Result<Take> check_folder(SyncFolder& folder, const Checker& check) {
  const Take take = KV_TRY(keys(check, {{"id", &folder.id}}));
  auto name = engine::history::normalize_folder_name(folder.name);
  if (!name) return check.refuse("name：" + common::error_text(name.error()));
  folder.name = std::move(*name);
  return take;
}

Result<Take> check_folder_word(SyncFolderWord& word, const Checker& check) {
  return keys(check, {{"folder", &word.folder}, {"lang", &word.lang}, {"word", &word.word}, {"reading", &word.reading}});
}

// Checks every record of one list in place and leaves out those a key leaves out.
template <class Record>
Result<void> check_list(std::string_view list, std::vector<Record>& records,
                        Result<Take> (*check)(Record&, const Checker&)) {
  std::vector<Record> taken;
  taken.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    if (KV_TRY(check(records[i], Checker(list, i))) == Take::Record) taken.push_back(std::move(records[i]));
  }
  records = std::move(taken);
  return {};
}

}  // namespace

Result<void> check_sync_answer(SyncAnswer& answer) {
  using namespace engine::sync_store;
  SyncBatch& got = answer.changes;
  KV_TRYV(check_count("items", got.items.size(), kMaxItems));
  KV_TRYV(check_count("reviews", got.reviews.size(), kMaxReviews));
  KV_TRYV(check_count("folders", got.folders.size(), kMaxFolders));
  KV_TRYV(check_count("folderWords", got.folder_words.size(), kMaxFolderWords));
  KV_TRYV(check_list("items", got.items, check_item));
  KV_TRYV(check_list("reviews", got.reviews, check_review));
  KV_TRYV(check_list("folders", got.folders, check_folder));
  return check_list("folderWords", got.folder_words, check_folder_word);
}

}  // namespace cloudsync
