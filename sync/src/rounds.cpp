// The batched two-way sync: rounds of (local batch + cursor) → service → (changes + new cursor).
#include <fmt/format.h>

#include "common/log.h"
#include "sync/bounds.h"
#include "sync/client.h"

namespace cloudsync {

using common::Json;

namespace {

// The four lists start as explicit arrays, so a kind without records is sent as [] rather than
// null.
Json request_body(const std::string& device, const Cursor& cursor, const SyncBatch& batch) {
  Json items = Json::array(), reviews = Json::array(), folders = Json::array(), words = Json::array();
  for (const auto& i : batch.items) items.push_back(item_json(i));
  for (const auto& r : batch.reviews) reviews.push_back(review_json(r));
  for (const auto& f : batch.folders) folders.push_back(folder_json(f));
  for (const auto& w : batch.folder_words) words.push_back(folder_word_json(w));
  return Json{{"device", device},           {"cursor", cursor_json(cursor)}, {"items", std::move(items)},
              {"reviews", std::move(reviews)}, {"folders", std::move(folders)}, {"folderWords", std::move(words)}};
}

// One kind at its limit is enough: the store may hold more records than this batch could carry, so
// sync asks for another batch.
bool batch_full(const SyncBatch& b) {
  using namespace engine::sync_store;
  return b.items.size() >= size_t(kMaxItems) || b.reviews.size() >= size_t(kMaxReviews) ||
         b.folders.size() >= size_t(kMaxFolders) || b.folder_words.size() >= size_t(kMaxFolderWords);
}

CloudError store_error(common::Error e) { return CloudError(std::move(e)); }

}  // namespace

std::string debug_text(const SyncReport& r) {
  return fmt::format(
      "SyncReport {{ pushed_items: {}, pushed_reviews: {}, pulled_items: {}, pulled_reviews: {}, "
      "pushed_folders: {}, pulled_folders: {}, rounds: {} }}",
      r.pushed_items, r.pushed_reviews, r.pulled_items, r.pulled_reviews, r.pushed_folders, r.pulled_folders,
      r.rounds);
}

// The adapter lives only for this call; the overload below does the work.
CloudResult<SyncReport> Client::sync(engine::history::History& history) const {
  HistorySyncStore store(history);
  return sync(store);
}

// Each round sends one batch with the current cursor, checks the answer, applies it and then asks
// for the next batch. An error in a later round does not undo the rounds already applied. Reaching
// a cap is not an error: the report so far is returned.
CloudResult<SyncReport> Client::sync(SyncStore& history) const {
  SyncReport report;
  uint64_t pulled = 0;  // records received in this call
  // An empty batch is still sent, because the request also fetches the service's changes.
  auto batch = history.sync_outgoing();
  if (!batch) return std::unexpected(store_error(std::move(batch).error()));
  for (;;) {
    // Read again in every round, since sync_apply_all was given a new cursor in the round before.
    auto cursor = history.sync_cursor();
    if (!cursor) return std::unexpected(store_error(std::move(cursor).error()));

    // The lambda gives KV_TRY a function to return from and ends the life of the JSON value before
    // the records are applied.
    auto answer = [&]() -> CloudResult<SyncAnswer> {
      // The answer's tree goes as soon as its records are read: a round holds its texts once.
      const common::Json value = KV_TRY(authed("POST", "/sync", request_body(device_.id, *cursor, *batch)));
      auto read = read_sync_answer(value);
      if (!read) return std::unexpected(CloudError(std::move(read).error()));
      return std::move(*read);
    }();
    if (!answer) return std::unexpected(std::move(answer).error());
    // Refuses an answer of more records than a round carries; leaves out a record out of bounds.
    if (auto checked = check_sync_answer(*answer); !checked) return std::unexpected(CloudError(std::move(checked).error()));

    const bool more = answer->more;
    const SyncBatch& got = answer->changes;
    const uint64_t received = got.items.size() + got.reviews.size() + got.folders.size() + got.folder_words.size();
    const bool moved = answer->cursor != *cursor;
    // The sent batch, the received changes and the new cursor go to the store in one call, and
    // only after the answer passed its checks. A failure before this point applies nothing from
    // the round.
    auto counts = history.sync_apply_all(*batch, answer->changes, answer->cursor);
    if (!counts) return std::unexpected(store_error(std::move(counts).error()));

    report.pushed_items += batch->items.size();
    report.pushed_reviews += batch->reviews.size();
    report.pushed_folders += batch->folders.size() + batch->folder_words.size();
    // Pulled counts are those the store reports, while received counts the records left in the
    // answer after the check, so the two can differ.
    report.pulled_items += counts->items;
    report.pulled_reviews += counts->reviews;
    report.pulled_folders += counts->folders + counts->folder_words;
    report.rounds += 1;
    pulled += received;

    const bool full = batch_full(*batch);
    // A full batch forces another round even when the service has no more. With kMaxItems items
    // sent and more false, the loop goes on; if the next batch is not full, it can end.
    if (!more && !full) return report;
    // Guards against an endless loop: no full batch, no records and an unmoved cursor mean the
    // next round would bring no progress.
    if (!full && received == 0 && !moved) {
      common::log::warn("sync", "sync stopped: the service says it has more but sends nothing new");
      return report;
    }
    if (report.rounds >= kMaxRounds) {
      common::log::warn("sync", "sync stopped after {} rounds", report.rounds);
      return report;
    }
    // Tested after the round is applied, so the total can pass the cap by part of one round.
    if (pulled >= max_pulled_records_) {
      common::log::warn("sync", "sync stopped after {} received records; the rest comes with the next sync", pulled);
      return report;
    }
    batch = history.sync_outgoing();
    if (!batch) return std::unexpected(store_error(std::move(batch).error()));
  }
}

}  // namespace cloudsync
