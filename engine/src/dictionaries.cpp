// The dictionary list: listing, enabling, ordering and deleting dictionaries, and the reload of the
// in-memory list of enabled dictionaries that every change ends with.
#include "engine/engine.h"

#include "common/text.h"
#include "engine/db/database.h"
#include "engine/import/yomitan.h"

namespace engine {

using common::Result;

Result<std::vector<DictionarySummary>> Engine::list_dictionaries() const {
  auto conn = db->lock();
  auto stmt = KV_TRY(conn->prepare(
      "SELECT id, title, revision, description, enabled, priority, term_count, kanji_count\n"
      "             FROM dictionaries ORDER BY priority DESC"));
  // A dictionary imported before its texts were bounded is listed within the bounds.
  const auto bounded = [](std::optional<std::string> text, size_t max_chars) {
    if (text) *text = common::cut_chars(*text, max_chars);
    return text;
  };
  std::vector<DictionarySummary> out;
  while (KV_TRY(stmt.step())) {
    DictionarySummary s;
    s.id = KV_TRY(stmt.int64(0));
    s.title = KV_TRY(stmt.text(1));
    s.revision = bounded(KV_TRY(stmt.opt_text(2)), import::kMaxRevisionChars);
    s.description = bounded(KV_TRY(stmt.opt_text(3)), import::kMaxIndexTextChars);
    s.enabled = KV_TRY(stmt.int64(4)) != 0;
    s.priority = KV_TRY(stmt.int64(5));
    s.term_count = KV_TRY(stmt.int64(6));
    s.kanji_count = KV_TRY(stmt.int64(7));
    out.push_back(std::move(s));
  }
  return out;
}

Result<void> Engine::set_dictionary_enabled(int64_t id, bool enabled) const {
  {
    auto conn = db->lock();
    auto stmt = KV_TRY(conn->prepare("UPDATE dictionaries SET enabled = ?1 WHERE id = ?2"));
    KV_TRYV(stmt.bind_all(int64_t{enabled ? 1 : 0}, id));
    KV_TRYV(stmt.run());
  }
  return reload_dictionaries();
}

Result<void> Engine::set_dictionary_order(const std::vector<int64_t>& ids) const {
  {
    auto conn = db->lock();
    // All renumbering or none: a failure part-way leaves the previous order intact.
    auto tx = KV_TRY(conn->begin(common::sql::Begin::Immediate));
    auto n = static_cast<int64_t>(ids.size());
    for (int64_t i = 0; i < n; ++i) {
      auto stmt = KV_TRY(conn->prepare("UPDATE dictionaries SET priority = ?1 WHERE id = ?2"));
      KV_TRYV(stmt.bind_all(n - i, ids[static_cast<size_t>(i)]));
      KV_TRYV(stmt.run());
    }
    KV_TRYV(tx.commit());
  }
  return reload_dictionaries();
}

Result<void> Engine::delete_dictionary(int64_t id) const {
  {
    auto conn = db->lock();
    {
      auto stmt = KV_TRY(conn->prepare("DELETE FROM dictionaries WHERE id = ?1"));
      KV_TRYV(stmt.bind_all(id));
      KV_TRYV(stmt.run());
    }
    // A large dictionary's rows leave a log of their size behind.
    db::checkpoint(*conn);
  }
  return reload_dictionaries();
}

Result<void> Engine::reload_dictionaries() const {
  // One reload at a time: the list written last is then always the one read last, so two changes
  // racing each other cannot leave an older read in place.
  std::lock_guard serial(reload_mutex_);
  std::vector<DictInfo> fresh;
  {
    auto conn = db->lock();
    auto stmt =
        KV_TRY(conn->prepare("SELECT id, title, priority FROM dictionaries WHERE enabled = 1 ORDER BY priority DESC"));
    while (KV_TRY(stmt.step())) {
      DictInfo d;
      d.id = KV_TRY(stmt.int64(0));
      d.title = KV_TRY(stmt.text(1));
      d.priority = KV_TRY(stmt.int64(2));
      fresh.push_back(std::move(d));
    }
  }
  *dicts.lock() = std::move(fresh);
  return {};
}

}  // namespace engine
