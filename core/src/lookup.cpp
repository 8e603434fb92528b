#include "core/lookup.h"

#include <algorithm>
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
#include "engine/ja/furigana.h"
#include "engine/ja/entries.h"
#include "engine/ja/lookup.h"
#include "engine/ja/segment.h"
#include "engine/ja/sentence.h"
#include "engine/ja/types.h"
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

// The characters from `cursor` up to a line feed, the end of the text or the query limit.
std::string japanese_query(std::string_view text, size_t cursor) {
  std::string query;
  size_t index = 0, taken = 0;
  for (char32_t c : common::Chars(text)) {
    if (index++ < cursor) continue;
    if (c == U'\n' || taken == kJapaneseQueryChars) break;
    common::append_utf8(query, c);
    ++taken;
  }
  return query;
}

// The analyser's tokens of the query as it reads them after the words before the cursor on its line
// (up to a few characters back, from the start of the sentence): あと十分 is あと + 十 + 分, ten
// minutes, where 十分 alone is じゅうぶん, enough. Their offsets count from the cursor in the
// normalised query. None without an analyser or words before the cursor, or where the analyser
// puts no boundary at the cursor.
std::vector<engine::ja::Token> tokens_in_context(const engine::Engine& engine, std::string_view text, size_t cursor,
                                                 std::string_view query) {
  constexpr size_t kContextChars = 8;
  if (!engine.segmenter || cursor == 0) return {};
  std::u32string before;
  size_t index = 0;
  for (char32_t c : common::Chars(text)) {
    if (index++ >= cursor) break;
    if (c == U'\n' || c == U'。' || c == U'！' || c == U'？') {
      before.clear();
      continue;
    }
    before.push_back(c);
  }
  if (before.size() > kContextChars) before.erase(0, before.size() - kContextChars);
  if (before.empty()) return {};
  const std::string lead = common::nfkc(common::to_utf8(before));
  const size_t offset = common::char_count(lead);
  auto tokens = engine::ja::segment(*engine.segmenter, lead + common::nfkc(common::substr_chars(query, 0, 30)));
  if (!tokens) return {};
  std::vector<engine::ja::Token> out;
  for (engine::ja::Token& t : *tokens) {
    if (t.start < offset) continue;
    if (out.empty() && t.start != offset) return {};
    t.start -= offset;
    t.end -= offset;
    out.push_back(std::move(t));
  }
  return out;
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

// How much of a suffix an entry is: 2 when every part of speech it has is a suffix's or a counter's
// (様 さま, 時 じ), 1 when one of them is (末 まつ, a noun too), else 0.
int suffix_degree(const engine::ja::TermEntry& entry) {
  bool any = false, all = true;
  for (const engine::ja::Definition& d : entry.definitions) {
    for (const engine::ja::TagInfo& t : d.tags) {
      if (t.category != "partOfSpeech") continue;
      const bool suffix = present::sentence::is_suffix_part(t.name);
      any = any || suffix;
      all = all && suffix;
    }
  }
  return !any ? 0 : all ? 2 : 1;
}

// Whether the character before the cursor binds the word under it to what comes before: a digit
// (5日, 10時) or a kanji (担当者, 山田様, 先週末), with which it makes one word.
bool follows_digit_or_kanji(std::string_view text, size_t cursor) {
  if (cursor == 0) return false;
  const char32_t c = common::to_u32(common::substr_chars(text, cursor - 1, 1)).front();
  return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９') || engine::ja::furigana::is_kanji(c);
}

// A word of one kanji whose spelling is also a suffix or a counter, right after a digit or a kanji,
// is that suffix: 5日 is いつか, not 日 ひ "sun"; 10時 じ "o'clock", not 時 とき "time"; 山田様 さま, 担当者
// しゃ. Among the entries of the first entry's spelling and length, the likeliest suffix comes
// first (one that is nothing else before one that is a noun too); the rest keep their order.
void put_suffix_first(std::vector<engine::ja::TermEntry>& entries) {
  // A longer word at the pointer is a word of its own (以上止まり: 止まる, not 〜止まり).
  if (entries.empty() || entries.front().source_length != 1) return;
  const engine::ja::TermEntry& lead = entries.front();
  size_t best = 0;
  int best_degree = suffix_degree(lead);
  for (size_t i = 1; i < entries.size() && best_degree < 2; ++i) {
    const engine::ja::TermEntry& e = entries[i];
    if (e.expression != lead.expression || e.source_length != lead.source_length) continue;
    if (const int degree = suffix_degree(e); degree > best_degree) {
      best = i;
      best_degree = degree;
    }
  }
  if (best > 0) std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(best),
                            entries.begin() + static_cast<std::ptrdiff_t>(best) + 1);
}

// Where the analyser reads the text at the cursor as a particle or an auxiliary (と, か, だ), a
// longer match that runs from it into the middle of the word after it is no word of this text:
// りんごとみかん is りんご + と + みかん, not 富 (とみ) + かん, so the particle's own entry leads. A
// longer match that ends where one of the analyser's words ends (だから, ですか) keeps its place.
void put_particle_first(std::vector<engine::ja::TermEntry>& entries, present::sentence::AnalysedSentence& sentence,
                        size_t sentence_start, size_t cursor) {
  if (entries.size() < 2 || entries.front().source_length < 2) return;
  if (cursor < sentence_start || cursor >= sentence_start + common::char_count(sentence.text())) return;
  const std::vector<engine::ja::SentenceWord>* words = sentence.words();
  if (!words) return;
  const size_t at = cursor - sentence_start;
  const auto word = std::find_if(words->begin(), words->end(),
                                 [&](const engine::ja::SentenceWord& w) { return w.start == at; });
  if (word == words->end() || word->kind != "function" || (word->pos != "助詞" && word->pos != "助動詞")) return;
  const size_t match_end = at + entries.front().source_length;
  const bool inside_a_word = std::any_of(words->begin(), words->end(), [&](const engine::ja::SentenceWord& w) {
    return w.start < match_end && match_end < w.end;
  });
  if (!inside_a_word) return;
  const size_t length = word->end - word->start;
  const auto own = std::find_if(entries.begin(), entries.end(), [&](const engine::ja::TermEntry& e) {
    return e.source_length == length && e.expression == word->surface;
  });
  if (own != entries.end()) std::rotate(entries.begin(), own, own + 1);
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
  const std::string query = japanese_query(text, cursor);
  if (query.empty()) return cursor_not_on_word_payload();
  auto result = engine.lookup_terms(query);
  if (!result) return message_payload("查詢失敗", common::error_text(result.error()));
  if (!result->entries.empty()) {
    engine::ja::lookup::prefer_counted_reading(result->entries, tokens_in_context(engine, text, cursor, query), true);
    if (follows_digit_or_kanji(text, cursor)) put_suffix_first(result->entries);
    // The rules below read the sentence around the cursor, untrimmed, and share one analysis of it.
    const auto [start, end] = present::record::sentence_bounds(text, cursor);
    present::sentence::AnalysedSentence around(engine, std::string(common::substr_chars(text, start, end - start)));
    put_particle_first(result->entries, around, start, cursor);
    std::string sentence = present::record::sentence_at(text, cursor);
    if (!sentence.empty()) present::sentence::prefer_sentence_sense(engine, result->entries, around);
    return common::Json{{"kind", "terms"},
                        {"result", present::term_lookup_json(*result)},
                        {"scannedText", query},
                        {"source", source},
                        {"context", present::record::context_line(text, cursor)},
                        {"sentence", std::move(sentence)}};
  }

  // 4. No word starts here: the first character as a kanji (an error counts as no entry).
  const std::string first(common::substr_chars(query, 0, 1));
  if (auto kanji = engine.lookup_kanji(first); kanji && !kanji->empty()) {
    return common::Json{{"kind", "kanji"},
                        {"entries", present::kanji_entries_json(*kanji)},
                        {"scannedText", first},
                        {"source", source},
                        {"context", present::record::context_line(text, cursor)},
                        {"sentence", present::record::sentence_at(text, cursor)}};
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
