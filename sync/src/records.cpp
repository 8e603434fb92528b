/*
 * Translates between the service's JSON and the client's structs, and builds the text of the
 * session file. Each reader opens an object under its type name, pulls the fields by key and
 * closes with finish; the first failure leaves through KV_TRY or KV_TRYV as an error Result.
 * Nested users and lists go through readers of their own. Sync records use the engine's
 * conversions in both directions.
 */
#include "sync/records.h"

#include <algorithm>

#include <fmt/format.h>

namespace cloudsync {
namespace {

using common::Json;
using common::RecordFields;
using common::Result;
using engine::sync_store::cursor_from_json;
using engine::sync_store::review_entry_from_json;
using engine::sync_store::sync_folder_from_json;
using engine::sync_store::sync_folder_word_from_json;
using engine::sync_store::sync_item_from_json;
using engine::sync_store::to_json;

Result<DeviceInfo> read_device_info(const Json& value) {
  auto f = KV_TRY(RecordFields::open(value, "DeviceInfo"));
  DeviceInfo r;
  f.string("id", r.id, true);
  f.string("name", r.name, false);
  f.string("platform", r.platform, false);
  f.i64("lastSeen", r.lastSeen, false);
  KV_TRYV(f.finish());
  return r;
}

}  // namespace

// Shared by read_session and read_me, so a change to the required fields affects sign-in, the
// stored session and the account query alike.
Result<User> read_user(const Json& value) {
  auto f = KV_TRY(RecordFields::open(value, "User"));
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
  // Space and DEL are excluded as well as control characters. Bytes of 0x80 and above fail on
  // either kind of char: signed ones are negative, unsigned ones exceed 0x7E.
  const bool visible = std::all_of(token.begin(), token.end(), [](char c) { return c > 0x20 && c < 0x7F; });
  // all_of is true for an empty range, so emptiness needs its own test.
  if (!token.empty() && token.size() <= kMaxTokenBytes && visible) return {};
  return common::fail(fmt::format("invalid value: `{}` is not a token of 1 to {} visible ASCII characters", key, kMaxTokenBytes));
}

}  // namespace

// The true flag marks a required field: an answer without expiresIn fails with "missing field
// `expiresIn`". The token checks run after finish, so a malformed record is reported before a bad
// token.
Result<Session> read_session(const Json& value) {
  auto f = KV_TRY(RecordFields::open(value, "Session"));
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
  auto f = KV_TRY(RecordFields::open(value, "Me"));
  Me r;
  f.record("user", r.user, true, read_user);
  f.list("devices", r.devices, read_device_info);
  KV_TRYV(f.finish());
  return r;
}

// Reads the form only. Client::sync passes the result to check_sync_answer before it applies
// anything.
Result<SyncAnswer> read_sync_answer(const Json& value) {
  auto f = KV_TRY(RecordFields::open(value, "SyncAnswer"));
  SyncAnswer r;
  f.record("cursor", r.cursor, true, cursor_from_json);
  f.list("items", r.changes.items, sync_item_from_json);
  f.list("reviews", r.changes.reviews, review_entry_from_json);
  f.list("folders", r.changes.folders, sync_folder_from_json);
  f.list("folderWords", r.changes.folder_words, sync_folder_word_from_json);
  f.boolean("more", r.more);
  KV_TRYV(f.finish());
  return r;
}

// ---- writing ----

Json device_json(const Device& d) { return Json{{"id", d.id}, {"name", d.name}, {"platform", d.platform}}; }

// The history store writes the sync records (keys in field order); the wire carries the same
// objects, built here as sorted JSON values.
Json example_json(const HistoryExample& e) { return Json(to_json(e)); }
Json item_json(const SyncItem& i) { return Json(to_json(i)); }
Json review_json(const ReviewEntry& r) { return Json(to_json(r)); }
Json folder_json(const SyncFolder& f) { return Json(to_json(f)); }
Json folder_word_json(const SyncFolderWord& w) { return Json(to_json(w)); }
Json cursor_json(const Cursor& c) { return Json(to_json(c)); }

// The keys must match those read_user looks for.
Json user_json(const User& u) { return Json{{"id", u.id}, {"email", u.email}, {"createdAt", u.createdAt}}; }

Json device_info_json(const DeviceInfo& d) {
  return Json{{"id", d.id}, {"name", d.name}, {"platform", d.platform}, {"lastSeen", d.lastSeen}};
}

// Keeps the keys in the order they are set here. parse_session_file reads this text back through
// read_session, so a key renamed on one side must be renamed on the other, or stored sessions no
// longer load.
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
