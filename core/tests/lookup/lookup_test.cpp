// Looking captured text up at a cursor, capturing and looking up at a point, and the "lookup"
// event.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "capture/text_window.h"
#include "common/text.h"
#include "core/lookup.h"
#include "engine/engine.h"
#include "lookup/lookup_fixture.h"
#include "present/record.h"
#include "support/test_app.h"

namespace {

using common::Json;
using road_test::hit;
using road_test::miss;
using road_test::ScriptedCapturer;

road_test::SmallEngine& small_engine() {
  static road_test::SmallEngine engine;
  return engine;
}

// The English entries' words in order.
std::vector<std::string> english_words(const Json& payload) {
  std::vector<std::string> out;
  for (const auto& e : payload["entries"]) out.push_back(e["word"].get<std::string>());
  return out;
}

struct ScanCase {
  const char* name;
  std::string text;
  size_t cursor;
  std::string source;
  bool english;
  std::string kind;     // expected "kind"
  std::string scanned;  // expected "scannedText", or the message of an "empty" payload
  size_t context_cursor = 0;  // the cursor after snapping, for "context" and "sentence"
};

// The headwords the popup shows in order for the text at the point where `at` begins in it (a
// lookup that gives no terms is a failure, and no headwords).
std::vector<std::string> headwords_at(const engine::Engine& engine, const std::string& text, const char* at) {
  const size_t cursor = common::char_count(text.substr(0, text.find(at)));
  const Json p = core::lookup_scanned_text(engine, text, cursor, "accessibility", false);
  std::vector<std::string> out;
  if (p.value("kind", "") != "terms") {
    ADD_FAILURE() << p.dump();
    return out;
  }
  for (const auto& e : p["result"]["entries"]) out.push_back(e.value("expression", ""));
  return out;
}

// A particle or an auxiliary of the text leads with its own entry where the popup's longest match
// runs from it into the middle of the next word (りんご + と + みかん: と, not 富 とみ); a longer
// match that ends where the analyser's words end (だから, ですか) and a content word at the
// cursor keep the dictionary's order.
TEST(LookupScannedText, AParticleOfTheTextLeadsWithItsOwnEntry) {
  using common::Json;
  auto word = [](const char* expression, const char* reading, const char* rules, const char* gloss, int sequence) {
    return Json::array({expression, reading, "", rules, 0, Json::array({gloss}), sequence, ""});
  };
  kvtest::YomitanArchive archive("Particles", "r1");
  archive.bank("term_bank_1.json",
               Json::array({word("と", "と", "", "and; with", 1), word("富", "とみ", "", "wealth", 2),
                            word("みかん", "みかん", "", "mandarin orange", 3), word("りんご", "りんご", "", "apple", 4),
                            word("か", "か", "", "question marker", 5), word("加点", "かてん", "", "adding points", 6),
                            word("天ぷら", "てんぷら", "", "tempura", 7), word("だ", "だ", "", "be; is", 8),
                            word("だから", "だから", "", "so; therefore", 9), word("雨", "あめ", "", "rain", 10),
                            word("問い", "とい", "", "question", 11), word("犬", "いぬ", "", "dog", 12)}));
  static road_test::SmallEngine engine(archive);
  const struct {
    const char* text;
    const char* at;  // the text from the cursor on
    const char* first;
  } cases[] = {
      {"りんごとみかんを買った。", "とみかん", "と"},
      {"ねこといぬがすきです。", "といぬ", "と"},
      {"すしかてんぷらをたべたい。", "かてんぷら", "か"},
      // The longer match ends with the analyser's words: it stays first.
      {"雨だから、家にいる。", "だから", "だから"},
      // Not a particle at the cursor: the dictionary's order stands.
      {"とみをえた。", "とみ", "富"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::string> shown = headwords_at(engine.engine(), c.text, c.at);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), c.first);
  }
}

// A name the popup matches longest at a point of kana text, whose span begins or ends with what the
// analyser reads there as a particle (あめ + が: 雨賀; は + かわ: 波川), goes behind the words of the
// text it covers, and still shows; a name that swallows no particle keeps its place before them.
TEST(LookupScannedText, ANameThatSwallowsAParticleFollowsTheWords) {
  using common::Json;
  auto entry = [](const char* expression, const char* reading, const char* tags, const char* gloss, int sequence) {
    return Json::array({expression, reading, tags, "", 0, Json::array({gloss}), sequence, ""});
  };
  kvtest::YomitanArchive archive("Names", "r1");
  archive
      .bank("term_bank_1.json",
            Json::array({entry("雨", "あめ", "n", "rain", 1), entry("飴", "あめ", "n", "candy", 2),
                         entry("雨賀", "あめが", "s", "Amega", 3), entry("は", "は", "prt", "topic marker", 4),
                         entry("川", "かわ", "n", "river", 5), entry("波川", "はかわ", "s", "Hakawa", 6),
                         entry("田中", "たなか", "s", "Tanaka", 7), entry("田", "た", "n", "rice field", 8),
                         entry("棚", "たな", "n", "shelf", 9)}))
      .bank("tag_bank_1.json", Json::array({Json::array({"n", "partOfSpeech", 0, "noun", 0}),
                                            Json::array({"prt", "partOfSpeech", 0, "particle", 0}),
                                            Json::array({"s", "name", 0, "surname", 0})}));
  static road_test::SmallEngine engine(archive);
  const struct {
    const char* text;
    const char* at;  // the text from the cursor on
    std::vector<std::string> order;
  } cases[] = {
      {"あめがふる。", "あめが", {"雨", "飴", "雨賀"}},
      {"ぼくはかわへいく。", "はかわ", {"は", "波川"}},
      {"たなかさんがきた。", "たなか", {"田中", "棚", "田"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(headwords_at(engine.engine(), c.text, c.at), c.order);
  }
}

TEST(LookupScannedText, DecisionOrderOverCases) {
  std::string fifty = "日本";
  for (int i = 0; i < 48; ++i) fifty += "の";
  const std::string first30 = std::string(common::substr_chars(fifty, 0, 30));
  const std::vector<ScanCase> cases = {
      {"inflected Japanese word", "食べた", 0, "accessibility", true, "terms", "食べた"},
      {"query stops at a line feed", "日本語\nx", 0, "ocr", false, "terms", "日本語"},
      {"query is at most 30 characters", fifty, 0, "accessibility", false, "terms", first30},
      {"selection is not snapped and starts at its cursor", "学生です", 0, "selection", false, "terms", "学生です"},
      {"cursor inside the text", "私は日本人", 2, "accessibility", true, "terms", "日本人", 2},
      {"no word: the first character as a kanji", "猫がいる", 0, "accessibility", false, "kanji", "猫"},
      {"nothing found quotes 8 characters", "ぬぬぬぬぬぬぬぬぬぬ", 0, "accessibility", false, "empty",
       "「ぬぬぬぬぬぬぬぬ」查無結果"},
      {"English unknown falls back to Japanese", "hello 日本", 0, "accessibility", true, "empty",
       "「hello」查無結果"},
      // The Japanese query starts inside the English word at the cursor; the word missed, whole.
      {"a missed English word is quoted whole", "She ran to the station", 12, "accessibility", true, "empty",
       "「the」查無結果"},
      {"a missed selection quotes its first 8 characters", "ran to the station", 0, "selection", true, "empty",
       "「ran to t」查無結果"},
      {"English off reads English text as Japanese", "give up", 0, "accessibility", false, "empty",
       "「give up」查無結果"},
      {"space between English words snaps onto a word", "quick brown fox", 5, "accessibility", true, "english",
       "brown", 6},
      {"symbols only: not a word, English on", "。。。。", 1, "accessibility", true, "empty", "游標下不是可以查的字"},
      {"symbols only: not a word, English off", "  ,  ", 2, "ocr", false, "empty", "游標下不是可以查的字"},
      {"empty text", "", 0, "accessibility", true, "empty", "游標下不是可以查的字"},
      {"selection cursor beyond the end", "日本", 5, "selection", false, "empty", "游標下不是可以查的字"},
      {"unknown source keeps its name", "学生", 0, "unknown", false, "terms", "学生"},
      {"base form of an English word", "He gave it", 4, "accessibility", true, "english", "gave", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json p = core::lookup_scanned_text(small_engine().engine(), c.text, c.cursor, c.source, c.english);
    ASSERT_EQ(p["kind"], c.kind) << p.dump();
    if (c.kind == "empty") {
      EXPECT_EQ(p["message"], c.scanned);
      EXPECT_EQ(p.size(), 3u) << p.dump();  // kind, message, detail; no source, no timing
      continue;
    }
    EXPECT_EQ(p["scannedText"], c.scanned);
    EXPECT_EQ(p["source"], c.source);
    EXPECT_EQ(p["context"], present::record::context_line(c.text, c.context_cursor));
    EXPECT_EQ(p.size(), 6u) << p.dump();
  }
}

TEST(LookupScannedText, PayloadForms) {
  auto& engine = small_engine().engine();
  // Japanese: the whole lookup result, the Japanese sentence around the cursor.
  Json terms = core::lookup_scanned_text(engine, "今日は食べた。明日も", 3, "accessibility", true);
  ASSERT_EQ(terms["kind"], "terms") << terms.dump();
  EXPECT_EQ(terms["scannedText"], "食べた。明日も");
  EXPECT_EQ(terms["result"]["entries"][0]["expression"], "食べる");
  EXPECT_EQ(terms["result"]["originalTextLength"], 3);
  EXPECT_EQ(terms["sentence"], present::record::sentence_at("今日は食べた。明日も", 3));
  EXPECT_EQ(terms["context"], "今日は食べた。明日も");

  // Kanji: the kanji entries.
  Json kanji = core::lookup_scanned_text(engine, "猫", 0, "ocr", true);
  ASSERT_EQ(kanji["kind"], "kanji");
  EXPECT_EQ(kanji["entries"][0]["character"], "猫");

  // A miss has a null detail.
  Json missed = core::lookup_scanned_text(engine, "ぬ", 0, "ocr", false);
  EXPECT_TRUE(missed["detail"].is_null());
  EXPECT_EQ(core::cursor_not_on_word_payload(),
            (Json{{"kind", "empty"}, {"message", "游標下不是可以查的字"}, {"detail", "游標在空白或符號上。移到單字上再試一次。"}}));
}

TEST(LookupScannedText, EnglishPhrasesAroundTheWord) {
  auto& engine = small_engine().engine();
  // Featured phrases first, then the word's own entries, then the other phrases.
  const std::string text = "I will give up on it now.";
  Json p = core::lookup_scanned_text(engine, text, 8, "accessibility", true);
  ASSERT_EQ(p["kind"], "english") << p.dump();
  EXPECT_EQ(english_words(p), (std::vector<std::string>{"give up", "give", "give up on"}));
  EXPECT_EQ(p["scannedText"], "give");
  EXPECT_EQ(p["sentence"], present::record::english_sentence_at(text, 8));
  EXPECT_NE(p["sentence"], "");

  // A selection asks only for its own query: no phrases, and no sentence.
  Json sel = core::lookup_scanned_text(engine, "give up", 0, "selection", true);
  ASSERT_EQ(sel["kind"], "english") << sel.dump();
  EXPECT_EQ(english_words(sel), (std::vector<std::string>{"give up"}));
  EXPECT_EQ(sel["sentence"], "");
  EXPECT_EQ(sel["source"], "selection");
}

// A headword of several words that the phrase list does not name follows the word's own entries:
// the words stand together without making the phrase ("at sea" in "at sea level", "stand by" in
// "stood by the window").
TEST(LookupScannedText, PhrasesTheListDoesNotNameFollowTheWord) {
  auto& engine = small_engine().engine();
  const struct {
    std::string text;
    std::string word;  // the word under the cursor
    std::vector<std::string> entries;
  } cases[] = {
      {"She stood by the window.", "stood", {"stand", "stand by"}},
      {"The town lies at sea level.", "sea", {"sea", "at sea", "sea level"}},
      {"The boat was lost at sea.", "sea", {"sea", "at sea"}},
  };
  for (const auto& c : cases) {
    const size_t cursor = c.text.find(c.word);  // ASCII: bytes are characters
    Json p = core::lookup_scanned_text(engine, c.text, cursor, "accessibility", true);
    ASSERT_EQ(p["kind"], "english") << c.text << ": " << p.dump();
    EXPECT_EQ(english_words(p), c.entries) << c.text;
  }
}

// Inflected phrasal verbs reach their phrases, at a point and in a selection.
TEST(LookupScannedText, InflectedPhrasalVerbsReachTheirPhrases) {
  auto& engine = small_engine().engine();
  const struct {
    std::string text;
    std::string word;  // the word under the cursor
    std::string selection;
    std::string phrase;
  } cases[] = {
      {"I looked up the word.", "looked", "looked up", "look up"},
      {"He gave up smoking.", "gave", "gave up", "give up"},
      {"The plane took off at noon.", "took", "took off", "take off"},
      {"She picks up the phone.", "picks", "picks up", "pick up"},
      {"I was looking up the word.", "looking", "was looking up", "look up"},
  };
  for (const auto& c : cases) {
    const size_t cursor = c.text.find(c.word);  // ASCII: bytes are characters
    Json p = core::lookup_scanned_text(engine, c.text, cursor, "accessibility", true);
    ASSERT_EQ(p["kind"], "english") << c.text << ": " << p.dump();
    EXPECT_EQ(english_words(p).front(), c.phrase) << c.text;
    Json sel = core::lookup_scanned_text(engine, c.selection, 0, "selection", true);
    ASSERT_EQ(sel["kind"], "english") << c.selection << ": " << sel.dump();
    EXPECT_EQ(english_words(sel).front(), c.phrase) << c.selection;
  }
}

// The sentence and the context line around an English word, from the text the capture helper
// sends: for accessible text its window around the point (the line of the text holding the point,
// within the window's reach), for text recognition the recognised line. The sentence comes whole
// wherever that text holds it: on one line, or wrapped over several lines of a paragraph that the
// application exposes as one line of its text; a recognised line holds only its own part of a
// sentence wrapped over several lines.
TEST(LookupScannedText, EnglishSentenceReachesItsEndsInTheCapturedText) {
  auto& engine = small_engine().engine();
  const std::string one_line = "She ran to the station and looked up the timetable.";
  const std::string wrapped = "She ran to the station and looked up the timetable, but the last one had already left.";
  const std::string paragraph = "We missed the quick train. " + wrapped + " So we took a taxi home.";
  // The lines of an accessible text (a paragraph is one line of it, however it wraps on screen).
  const std::vector<std::string> lines = {"Travel notes", one_line, paragraph, "The next day was calm."};
  const std::string recognised = "the station and looked up the timetable, but the last";
  const struct {
    const char* name;
    std::string source;
    std::string line;  // the line of the word
    std::string at;    // the cursor is on the first character of this, in `line`
    std::string sentence;
  } cases[] = {
      {"accessible one-line sentence", "accessibility", one_line, "looked", one_line},
      {"accessible sentence wrapped in its paragraph", "accessibility", paragraph, "looked", wrapped},
      {"accessible paragraph's first sentence", "accessibility", paragraph, "quick", "We missed the quick train."},
      {"accessible paragraph's last sentence", "accessibility", paragraph, "took", "So we took a taxi home."},
      {"recognised one-line sentence", "ocr", one_line, "looked", one_line},
      {"recognised line of a wrapped sentence", "ocr", recognised, "looked", recognised},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t in_line = c.line.find(c.at);
    std::string text = c.line;  // a recognised line is sent whole
    size_t cursor = in_line;
    if (c.source == "accessibility") {
      std::string document;
      size_t index = 0;
      for (const std::string& line : lines) {
        if (line == c.line) index = document.size() + in_line;
        document += line + "\n";
      }
      const capture::CharWindow window = capture::char_window(document, index);
      text = window.text;
      cursor = window.offset;
    }
    const Json p = core::lookup_scanned_text(engine, text, cursor, c.source, true);
    ASSERT_EQ(p["kind"], "english") << p.dump();
    EXPECT_EQ(p["sentence"], c.sentence);
    // The context line is the one the word's whole line gives (the short ones: the line itself).
    EXPECT_EQ(p["context"], present::record::context_line(c.line, in_line));
    if (c.line.size() <= 100) EXPECT_EQ(p["context"], c.line);
  }
}

TEST(LookupScannedText, JapaneseLookupFailureIsAMessage) {
  road_test::SmallEngine broken;
  {
    auto db = broken.engine().db->lock();
    ASSERT_TRUE(db->exec("DROP TABLE terms"));
  }
  Json p = core::lookup_scanned_text(broken.engine(), "食べた", 0, "accessibility", false);
  ASSERT_EQ(p["kind"], "empty");
  EXPECT_EQ(p["message"], "查詢失敗");
  EXPECT_NE(p["detail"].get<std::string>().find("terms"), std::string::npos) << p.dump();
}

// ---- capture and lookup ----

class CaptureAndLookup : public ::testing::Test {
 protected:
  CaptureAndLookup() { t.app->engine = small_engine().shared(); }

  core::LookupOutcome run(common::Result<core::CaptureResult> reply) {
    shared->script.push_back(std::move(reply));
    return core::capture_and_lookup(*t.app, capturer, 7, 8);
  }

  TestApp t;
  std::shared_ptr<ScriptedCapturer::Shared> shared = std::make_shared<ScriptedCapturer::Shared>();
  ScriptedCapturer capturer{shared, t.clock};
};

TEST_F(CaptureAndLookup, FailuresBecomeMessagesWithoutRectangleOrTiming) {
  struct Case {
    const char* name;
    common::Result<core::CaptureResult> reply;
    std::string message;
    Json detail;
    std::optional<core::RecognitionTrouble> trouble = std::nullopt;  // why the capturer holds loads off
  };
  const std::string unavailable = "這個程式不提供文字,需要用畫面辨識,但這台電腦的文字辨識無法使用。\n";
  const std::string still_loading = unavailable + "文字辨識過了 30 秒還在載入,電腦可能太忙;一分鐘後再試一次。";
  const std::string not_loaded = unavailable + "文字辨識的資料無法載入;一分鐘後再試一次。";
  const std::vector<Case> cases = {
      {"timed out twice",
       common::fail(common::Error::msg("timed out waiting on channel").context("capture timed out").context(
           "capture timed out twice")),
       "這個視窗沒有回應", "它正在忙或已經停止回應,暫時讀不到上面的文字。等它恢復後再試一次。"},
      {"helper unavailable",
       common::fail(common::Error::msg("bad").context("parse capture response").context("capture helper unavailable")),
       "取詞功能無法啟動", "請重新啟動 Kivomar;還是不行的話請重新安裝。(capture helper unavailable: parse capture response: bad)"},
      {"timed out twice only as a cause is another error",
       common::fail(common::Error::msg("capture timed out twice").context("outer")), "取詞功能無法啟動",
       "請重新啟動 Kivomar;還是不行的話請重新安裝。(outer: capture timed out twice)"},
      {"helper missing", common::fail("capture helper not found at /nowhere/kivomar-capture"), "取詞功能無法啟動",
       "請重新啟動 Kivomar;還是不行的話請重新安裝。(capture helper not found at /nowhere/kivomar-capture)"},
      // X11 never refuses a screen capture: a reason from elsewhere is a plain miss.
      {"screen refused", miss("screenRefused"), "這裡沒有讀到文字",
       "游標附近沒有文字,或字太小、太模糊。把游標移到字的正上方再試一次。"},
      // Recognition that could not load, or that was still loading when the capture gave up, is
      // what the user is told, never a window that does not respond.
      {"recognition unavailable", miss("ocrUnavailable"), "文字辨識無法使用", not_loaded},
      {"a load cut at the start limit",
       common::fail(common::Error::msg("the helper was still loading it at the start limit")
                        .context("text recognition still loading")),
       "文字辨識無法使用", still_loading},
      {"recognition unavailable while loads are held after a cut load", miss("ocrUnavailable"), "文字辨識無法使用",
       still_loading, core::RecognitionTrouble::LoadCut},
      {"recognition unavailable while loads are held after a failed load", miss("ocrUnavailable"), "文字辨識無法使用",
       not_loaded, core::RecognitionTrouble::LoadFailed},
      {"no text", miss("noText"), "這裡沒有讀到文字", "游標附近沒有文字,或字太小、太模糊。把游標移到字的正上方再試一次。"},
      {"no reason", miss(std::nullopt), "這裡沒有讀到文字",
       "游標附近沒有文字,或字太小、太模糊。把游標移到字的正上方再試一次。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shared->trouble = c.trouble;
    auto out = run(c.reply);
    EXPECT_FALSE(out.line_rect);
    EXPECT_EQ(out.payload, (Json{{"kind", "empty"}, {"message", c.message}, {"detail", c.detail}}));
  }
  ASSERT_EQ(shared->calls.size(), cases.size());
  EXPECT_EQ(shared->calls[0].x, 7);
  EXPECT_EQ(shared->calls[0].y, 8);
}

TEST_F(CaptureAndLookup, SuccessCarriesRectangleAndTiming) {
  // The capture takes 1234.9 ms on the test clock: whole milliseconds, the rest dropped.
  struct SlowCapturer : core::Capturer {
    std::shared_ptr<common::ManualClock> clock;
    core::CaptureResult reply;
    common::Result<core::CaptureResult> capture_at(int32_t, int32_t, const core::LoadWait&) override {
      clock->advance(std::chrono::microseconds(1'234'900));
      return reply;
    }
  } slow;
  slow.clock = t.clock;
  slow.reply = hit("食べた", 0, "ocr", core::LineRect{1.5, 2, 30, 40});
  auto out = core::capture_and_lookup(*t.app, slow, 1, 2);
  ASSERT_TRUE(out.line_rect);
  EXPECT_EQ(*out.line_rect, (core::LineRect{1.5, 2, 30, 40}));
  EXPECT_EQ(out.payload["kind"], "terms");
  EXPECT_EQ(out.payload["timing"], (Json{{"captureMs", 1234}, {"lookupMs", 0}, {"source", "ocr"}}));

  // No source, no text, no cursor: "unknown", the empty text, cursor 0; no rectangle reported.
  core::CaptureResult bare;
  bare.ok = true;
  auto empty = run(bare);
  EXPECT_FALSE(empty.line_rect);
  EXPECT_EQ(empty.payload["message"], "游標下不是可以查的字");
  EXPECT_EQ(empty.payload["timing"]["source"], "unknown");
}

TEST_F(CaptureAndLookup, EnglishSettingIsRead) {
  auto on = run(hit("give up", 0));
  EXPECT_EQ(on.payload["kind"], "english");
  t.app->settings.englishLookup = false;
  auto off = run(hit("give up", 0));
  EXPECT_EQ(off.payload["message"], "「give up」查無結果");
  EXPECT_EQ(off.payload["timing"]["source"], "accessibility");
}

TEST(EmitLookup, MarksThePopupVisibleAndSendsTheEvent) {
  TestApp t;
  const Json payload{{"kind", "empty"}, {"message", "m"}, {"detail", nullptr}};
  core::emit_lookup(*t.app, -5, 6, core::LineRect{10, 20.5, 300, 24}, payload);
  EXPECT_TRUE(t.app->popup_visible.load());
  core::emit_lookup(*t.app, 1, 2, std::nullopt, payload);
  EXPECT_EQ(t.events(),
            (std::vector<std::string>{
                R"(lookup {"lineRect":[10.0,20.5,300.0,24.0],"payload":{"detail":null,"kind":"empty","message":"m"},"x":-5,"y":6})",
                R"(lookup {"lineRect":null,"payload":{"detail":null,"kind":"empty","message":"m"},"x":1,"y":2})"}));
}

}  // namespace
