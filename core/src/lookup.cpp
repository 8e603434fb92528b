#include "core/lookup.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/log.h"
#include "common/text.h"
#include "engine/engine.h"
#include "engine/english/entry.h"
#include "engine/english/query.h"
#include "engine/ja/entries.h"
#include "present/json.h"
#include "present/record.h"
#include "present/sentence.h"

namespace core {
namespace {

constexpr std::string_view kAppTarget = "kivomar_mac::app";
constexpr std::string_view kLookupTarget = "kivomar_mac::lookup";

common::Json message_payload(std::string message, common::Json detail) {
  return common::Json{{"kind", "empty"}, {"message", std::move(message)}, {"detail", std::move(detail)}};
}

int64_t whole_ms(common::Duration d) {
  if (d.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// The English entries for the queries at the cursor, or none when no query finds anything.
std::optional<common::Json> english_payload(const engine::Engine& engine, std::string_view text, size_t cursor,
                                            std::string_view source) {
  const bool selection = source == "selection";
  const std::vector<std::string> queries = engine::english::queries_at(text, cursor, selection);
  for (size_t i = 0; i < queries.size(); ++i) {
    std::vector<engine::english::EnglishEntry> words;
    if (auto found = engine.lookup_english(queries[i])) {
      words = std::move(*found);
    } else {
      common::log::warn(kLookupTarget, "english lookup failed: {}", common::error_text(found.error()));
    }
    std::vector<engine::english::EnglishEntry> list;
    if (i == 0 && !selection) {
      std::vector<engine::english::EnglishEntry> phrases;
      if (auto found = engine.lookup_english_phrases(text, cursor)) {
        phrases = std::move(*found);
      } else {
        common::log::warn(kLookupTarget, "english phrase lookup failed: {}", common::error_text(found.error()));
      }
      engine::english::order_by_use(text, cursor, words);
      // The featured phrases lead ("looked up" is "look up" rather than "look"), the word's own
      // entries follow, and the other phrases close the list: a multiword headword that merely
      // happens to stand in the text ("at sea" in "at sea level", "stand by" in "stood by the
      // window") must not push the word itself down.
      for (const auto& p : phrases)
        if (p.featured) list.push_back(p);
      for (auto& w : words) list.push_back(std::move(w));
      for (const auto& p : phrases)
        if (!p.featured) list.push_back(p);
    } else {
      list = std::move(words);
    }
    if (list.empty()) continue;
    return common::Json{{"kind", "english"},
                        {"entries", present::english_entries_json(list)},
                        {"scannedText", queries[i]},
                        {"source", source},
                        {"context", present::record::context_line(text, cursor)},
                        {"sentence", selection ? std::string() : present::record::english_sentence_at(text, cursor)}};
  }
  return std::nullopt;
}

}  // namespace

HelperCapturer::HelperCapturer(CaptureClientOptions options) : client_(std::move(options)) {}

void HelperCapturer::prestart() { client_.prestart(); }

common::Result<CaptureResult> HelperCapturer::capture_at(int32_t x, int32_t y, const LoadWait& loading) {
  return client_.capture_at(x, y, loading);
}

std::optional<RecognitionTrouble> HelperCapturer::recognition_trouble() const { return client_.recognition_trouble(); }

common::Json cursor_not_on_word_payload() {
  return message_payload("游標下不是可以查的字", "游標在空白或符號上。移到單字上再試一次。");
}

namespace {

// Text recognition cannot read the picture now, and why.
common::Json recognition_unavailable_payload(RecognitionTrouble trouble) {
  const std::string_view why = trouble == RecognitionTrouble::LoadCut
                                   ? "文字辨識過了 30 秒還在載入,電腦可能太忙;一分鐘後再試一次。"
                                   : "文字辨識的資料無法載入;一分鐘後再試一次。";
  return message_payload("文字辨識無法使用",
                         fmt::format("這個程式不提供文字,需要用畫面辨識,但這台電腦的文字辨識無法使用。\n{}", why));
}

}  // namespace

common::Json recognition_loading_payload() {
  return message_payload("正在載入文字辨識…", "畫面辨識的資料正在載入,載入好就會顯示結果。");
}

common::Json capture_error_payload(const common::Error& error) {
  if (error.outer_message() == CaptureClient::kRecognitionStillLoading) {
    return recognition_unavailable_payload(RecognitionTrouble::LoadCut);
  }
  if (error.outer_message() == "capture timed out twice") {
    return message_payload("這個視窗沒有回應", "它正在忙或已經停止回應,暫時讀不到上面的文字。等它恢復後再試一次。");
  }
  return message_payload("取詞功能無法啟動",
                         fmt::format("請重新啟動 Kivomar;還是不行的話請重新安裝。({})", common::error_text(error)));
}

common::Json nothing_read_payload(const std::optional<std::string>& reason, std::optional<RecognitionTrouble> trouble) {
  if (reason == "ocrUnavailable") return recognition_unavailable_payload(trouble.value_or(RecognitionTrouble::LoadFailed));
  return message_payload("這裡沒有讀到文字", "游標附近沒有文字,或字太小、太模糊。把游標移到字的正上方再試一次。");
}

common::Json lookup_scanned_text(const engine::Engine& engine, std::string_view text, size_t cursor,
                                 std::string_view source, bool english_lookup) {
  // 1. A captured point (not a selection) moves onto the nearest word first.
  if (source != "selection") {
    auto snapped = engine::english::snap_to_word(text, cursor);
    if (!snapped) return cursor_not_on_word_payload();
    cursor = *snapped;
  }

  // 2. English, when the user wants it.
  if (english_lookup) {
    if (auto english = english_payload(engine, text, cursor, source)) return std::move(*english);
  }

  // 3. Japanese words from the cursor, bounded by the line and the query limit.
  const std::string query = present::sentence::query_at(text, cursor);
  if (query.empty()) return cursor_not_on_word_payload();
  auto result = engine.lookup_terms(query);
  if (!result) return message_payload("查詢失敗", common::error_text(result.error()));
  // The sentence around the cursor, found once: the payload's sentence runs to its terminators,
  // however long; the rules read it once, bounded around the cursor.
  const std::pair<size_t, size_t> bounds = present::record::sentence_bounds(text, cursor);
  if (!result->entries.empty()) {
    // The one place where the entries meet the sentence around the cursor: every rule that orders
    // them by the text around them reads this one reading of it.
    auto sentence = present::sentence::AnalysedSentence::around(engine, text, bounds, cursor);
    sentence.share_lookup(cursor, query, result->entries);
    present::sentence::order_in_sentence(engine, result->entries, sentence, cursor, query);
    return common::Json{{"kind", "terms"},
                        {"result", present::term_lookup_json(std::move(*result))},
                        {"scannedText", query},
                        {"source", source},
                        {"context", present::record::context_line(text, cursor)},
                        {"sentence", present::record::sentence_between(text, bounds)}};
  }

  // 4. No word starts here: the first character as a kanji (an error counts as no entry).
  const std::string first(common::substr_chars(query, 0, 1));
  if (auto kanji = engine.lookup_kanji(first); kanji && !kanji->empty()) {
    return common::Json{{"kind", "kanji"},
                        {"entries", present::kanji_entries_json(*kanji)},
                        {"scannedText", first},
                        {"source", source},
                        {"context", present::record::context_line(text, cursor)},
                        {"sentence", present::record::sentence_between(text, bounds)}};
  }

  // 5. Nothing found. The Japanese query starts at the cursor, which on English text sits inside
  // the word that English looked up first: that word is what missed, whole ("the", not "he stati").
  std::string missed(common::substr_chars(query, 0, kMissQuoteChars));
  if (english_lookup && source != "selection") {
    if (auto word = engine::english::query_at(text, cursor, false)) missed = std::move(*word);
  }
  return message_payload(fmt::format("「{}」查無結果", missed), nullptr);
}

LookupOutcome capture_and_lookup(AppState& app, Capturer& capturer, int32_t x, int32_t y, const LoadWait& loading) {
  const common::Instant capture_start = app.clock->now();
  auto captured = capturer.capture_at(x, y, loading);
  if (!captured) {
    common::log::warn(kAppTarget, "capture failed at ({}, {}): {}", x, y, common::error_text(captured.error()));
    return {std::nullopt, capture_error_payload(captured.error())};
  }
  if (!captured->ok) {
    common::log::info(kAppTarget, "nothing read at ({}, {}): {}", x, y, captured->error.value_or(""));
    return {std::nullopt, nothing_read_payload(captured->reason, capturer.recognition_trouble())};
  }
  const int64_t capture_ms = whole_ms(app.clock->now() - capture_start);

  const std::string text = captured->text.value_or("");
  const size_t cursor = static_cast<size_t>(captured->cursor_offset.value_or(0));
  const std::string source = captured->source.value_or("unknown");
  common::log::debug(kAppTarget, "read at ({}, {}) by {}", x, y, source);
  bool english;
  {
    std::lock_guard g(app.settings_mutex);
    english = app.settings.englishLookup;
  }

  const common::Instant lookup_start = app.clock->now();
  common::Json payload;
  if (app.engine) {
    payload = lookup_scanned_text(*app.engine, text, cursor, source, english);
  } else {
    payload = message_payload("查詢失敗", "dictionary engine is not open");
  }
  const int64_t lookup_ms = whole_ms(app.clock->now() - lookup_start);
  payload["timing"] = common::Json{{"captureMs", capture_ms}, {"lookupMs", lookup_ms}, {"source", source}};
  return {captured->line_rect, std::move(payload)};
}

void emit_lookup(AppState& app, int32_t x, int32_t y, const std::optional<LineRect>& line_rect,
                 const common::Json& payload) {
  app.popup_visible.store(true);
  common::Json rect = nullptr;
  if (line_rect) rect = common::Json::array({(*line_rect)[0], (*line_rect)[1], (*line_rect)[2], (*line_rect)[3]});
  emit_event(app, "lookup", common::Json{{"x", x}, {"y", y}, {"lineRect", std::move(rect)}, {"payload", payload}});
}

}  // namespace core
