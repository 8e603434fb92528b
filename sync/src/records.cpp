#include "sync/records.h"

#include <algorithm>

#include <fmt/format.h>

namespace cloudsync {
namespace {

using common::Error;
using common::Json;
using common::Result;

constexpr const char* kI64 = "i64";

Error wrong_kind(const Json& found, std::string_view expected) {
  return Error::msg(fmt::format("invalid type: {}, expected {}", common::json_kind(found), expected));
}

// Reads the known keys of one JSON object into a record, in field order. The first wrong value is
// kept; a missing required key is remembered (the first in field order) and reported only when no
// value was wrong.
class Fields {
 public:
  Fields(const Json& object) : obj_(object) {}

  static Result<Fields> open(const Json& value, std::string_view record) {
    if (!value.is_object()) return std::unexpected(wrong_kind(value, fmt::format("struct {}", record)));
    return Fields(value);
  }

  void string(const char* key, std::string& out, bool required) {
    if (const Json* v = take(key, required)) {
      if (v->is_string())
        out = v->get<std::string>();
      else
        set_error(wrong_kind(*v, "a string"));
    }
  }
  void opt_string(const char* key, std::optional<std::string>& out) {
    if (const Json* v = take(key, false)) {
      if (v->is_null())
        out.reset();
      else if (v->is_string())
        out = v->get<std::string>();
      else
        set_error(wrong_kind(*v, "a string"));
    }
  }
  void i64(const char* key, int64_t& out, bool required) {
    if (const Json* v = take(key, required)) read_i64(*v, out);
  }
  void opt_i64(const char* key, std::optional<int64_t>& out) {
    if (const Json* v = take(key, false)) {
      if (v->is_null()) {
        out.reset();
        return;
      }
      int64_t n = 0;
      if (read_i64(*v, n)) out = n;
    }
  }
  void boolean(const char* key, bool& out) {
    if (const Json* v = take(key, false)) {
      if (v->is_boolean())
        out = v->get<bool>();
      else
        set_error(wrong_kind(*v, "a boolean"));
    }
  }
  template <class T, class F>
  void list(const char* key, std::vector<T>& out, F read_element) {
    const Json* v = take(key, false);
    if (!v) return;
    if (!v->is_array()) {
      set_error(wrong_kind(*v, "a sequence"));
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

  Result<void> finish() {
    if (error_) return std::unexpected(std::move(*error_));
    if (missing_) return common::fail(fmt::format("missing field `{}`", missing_));
    return {};
  }

 private:
  const Json& obj_;
  std::optional<Error> error_;
  const char* missing_ = nullptr;

  // The value of `key`, or nullptr when absent (or when an earlier error ends the reading).
  const Json* take(const char* key, bool required) {
    if (error_) return nullptr;
    auto it = obj_.find(key);
    if (it == obj_.end()) {
      if (required && !missing_) missing_ = key;
      return nullptr;
    }
    return &*it;
  }
  void set_error(Error e) {
    if (!error_) error_ = std::move(e);
  }
  bool read_i64(const Json& v, int64_t& out) {
    if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u > uint64_t(INT64_MAX)) {
        set_error(Error::msg(fmt::format("invalid value: integer `{}`, expected {}", u, kI64)));
        return false;
      }
      out = int64_t(u);
      return true;
    }
    if (v.is_number_integer()) {
      out = v.get<int64_t>();
      return true;
    }
    set_error(wrong_kind(v, kI64));
    return false;
  }
};

Result<HistoryExample> read_example(const Json& value) {
  auto f = KV_TRY(Fields::open(value, "HistoryExample"));
  HistoryExample r;
  f.string("text", r.text, true);
  f.string("translation", r.translation, true);
  f.string("keyword", r.keyword, true);
  KV_TRYV(f.finish());
  return r;
}

Result<DeviceInfo> read_device_info(const Json& value) {
  auto f = KV_TRY(Fields::open(value, "DeviceInfo"));
  DeviceInfo r;
  f.string("id", r.id, true);
  f.string("name", r.name, false);
  f.string("platform", r.platform, false);
  f.i64("lastSeen", r.lastSeen, false);
  KV_TRYV(f.finish());
  return r;
}


}  // namespace

Result<User> read_user(const Json& value) {
  auto f = KV_TRY(Fields::open(value, "User"));
  User r;
  f.string("id", r.id, true);
  f.string("email", r.email, true);
  f.i64("createdAt", r.createdAt, false);
  KV_TRYV(f.finish());
  return r;
}

namespace {

// A token goes into a header line as it is: a line break in it would add a header of the
// service's choosing to every request, and a huge one fails every request.
Result<void> check_token(std::string_view key, std::string_view token) {
  const bool visible = std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7F; });
  if (!token.empty() && token.size() <= kMaxTokenBytes && visible) return {};
  return common::fail(fmt::format("invalid value: `{}` is not a token of 1 to {} visible ASCII characters", key, kMaxTokenBytes));
}

}  // namespace

Result<Session> read_session(const Json& value) {
  auto f = KV_TRY(Fields::open(value, "Session"));
  Session r;
  f.string("accessToken", r.accessToken, true);
  f.string("refreshToken", r.refreshToken, true);
  f.i64("expiresIn", r.expiresIn, true);
  f.record("user", r.user, true, read_user);
  f.i64("expiresAt", r.expiresAt, false);
  KV_TRYV(f.finish());
  KV_TRYV(check_token("accessToken", r.accessToken));
  KV_TRYV(check_token("refreshToken", r.refreshToken));
  return r;
}

Result<Me> read_me(const Json& value) {
  auto f = KV_TRY(Fields::open(value, "Me"));
  Me r;
  f.record("user", r.user, true, read_user);
  f.list("devices", r.devices, read_device_info);
  KV_TRYV(f.finish());
  return r;
}

Result<Cursor> read_cursor(const Json& value) {
  auto f = KV_TRY(Fields::open(value, "Cursor"));
  Cursor r;
  f.i64("items", r.items, true);
  f.i64("reviews", r.reviews, true);
  f.i64("folders", r.folders, false);
  f.i64("folderWords", r.folder_words, false);
  KV_TRYV(f.finish());
  return r;
}

Result<SyncItem> read_sync_item(const Json& value) {
  auto f = KV_TRY(Fields::open(value, "SyncItem"));
  SyncItem r;
  f.string("lang", r.lang, true);
  f.string("word", r.word, true);
  f.string("reading", r.reading, true);
  f.string("gloss", r.gloss, false);
  f.string("context", r.context, false);
  f.opt_string("level", r.level);
  f.list("examples", r.examples, read_example);
  f.opt_i64("countDelta", r.count_delta);
  f.opt_i64("count", r.count);
  f.i64("firstAt", r.first_at, true);
  f.i64("lastAt", r.last_at, true);
  f.opt_i64("pinnedAt", r.pinned_at);
  f.opt_i64("knownAt", r.known_at);
  f.opt_i64("deletedAt", r.deleted_at);
  f.i64("updatedAt", r.updated_at, false);
  f.opt_i64("seq", r.seq);
  KV_TRYV(f.finish());
  return r;
}

Result<ReviewEntry> read_review_entry(const Json& value) {
  auto f = KV_TRY(Fields::open(value, "ReviewEntry"));
  ReviewEntry r;
  f.string("id", r.id, true);
  f.string("lang", r.lang, true);
  f.string("word", r.word, true);
  f.string("reading", r.reading, true);
  f.i64("rating", r.rating, true);
  f.string("source", r.source, true);
  f.i64("reviewedAt", r.reviewed_at, true);
  f.i64("elapsedMs", r.elapsed_ms, false);
  f.string("device", r.device, false);
  KV_TRYV(f.finish());
  return r;
}

Result<SyncFolder> read_sync_folder(const Json& value) {
  auto f = KV_TRY(Fields::open(value, "SyncFolder"));
  SyncFolder r;
  f.string("id", r.id, true);
  f.string("name", r.name, true);
  f.i64("createdAt", r.created_at, true);
  f.opt_i64("deletedAt", r.deleted_at);
  f.i64("updatedAt", r.updated_at, false);
  f.opt_i64("seq", r.seq);
  KV_TRYV(f.finish());
  return r;
}

Result<SyncFolderWord> read_sync_folder_word(const Json& value) {
  auto f = KV_TRY(Fields::open(value, "SyncFolderWord"));
  SyncFolderWord r;
  f.string("folder", r.folder, true);
  f.string("lang", r.lang, true);
  f.string("word", r.word, true);
  f.string("reading", r.reading, true);
  f.i64("addedAt", r.added_at, true);
  f.opt_i64("removedAt", r.removed_at);
  f.i64("updatedAt", r.updated_at, false);
  f.opt_i64("seq", r.seq);
  KV_TRYV(f.finish());
  return r;
}

Result<SyncAnswer> read_sync_answer(const Json& value) {
  auto f = KV_TRY(Fields::open(value, "SyncAnswer"));
  SyncAnswer r;
  f.record("cursor", r.cursor, true, read_cursor);
  f.list("items", r.changes.items, read_sync_item);
  f.list("reviews", r.changes.reviews, read_review_entry);
  f.list("folders", r.changes.folders, read_sync_folder);
  f.list("folderWords", r.changes.folder_words, read_sync_folder_word);
  f.boolean("more", r.more);
  KV_TRYV(f.finish());
  return r;
}

// ---- writing ----

Json device_json(const Device& d) { return Json{{"id", d.id}, {"name", d.name}, {"platform", d.platform}}; }

// The history store writes the sync records (keys in field order); the wire carries the same
// objects, built here as sorted JSON values.
Json example_json(const HistoryExample& e) { return Json(engine::sync_store::to_json(e)); }
Json item_json(const SyncItem& i) { return Json(engine::sync_store::to_json(i)); }
Json review_json(const ReviewEntry& r) { return Json(engine::sync_store::to_json(r)); }
Json folder_json(const SyncFolder& f) { return Json(engine::sync_store::to_json(f)); }
Json folder_word_json(const SyncFolderWord& w) { return Json(engine::sync_store::to_json(w)); }
Json cursor_json(const Cursor& c) { return Json(engine::sync_store::to_json(c)); }

Json user_json(const User& u) { return Json{{"id", u.id}, {"email", u.email}, {"createdAt", u.createdAt}}; }

Json device_info_json(const DeviceInfo& d) {
  return Json{{"id", d.id}, {"name", d.name}, {"platform", d.platform}, {"lastSeen", d.lastSeen}};
}

std::string session_file_text(const Session& s) {
  common::OrderedJson user;
  user["id"] = s.user.id;
  user["email"] = s.user.email;
  user["createdAt"] = s.user.createdAt;
  common::OrderedJson o;
  o["accessToken"] = s.accessToken;
  o["refreshToken"] = s.refreshToken;
  o["expiresIn"] = s.expiresIn;
  o["user"] = std::move(user);
  o["expiresAt"] = s.expiresAt;
  return common::write_json(o);
}

}  // namespace cloudsync
