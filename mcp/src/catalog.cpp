// The tool and prompt catalogues.
#include "mcp/catalog.h"

#include <string>
#include <vector>

#include "common/text.h"

namespace mcp {

using common::Json;

// Builds the JSON a client reads to learn which tools and prompts exist, and fills in the text of
// a prompt it asks for. `tool_list` makes each entry through `tool_definition`, and the tools that
// change data share one argument shape from `word_items_schema`. `prompt_list` and `get_prompt`
// read the same table, so a listed prompt is also one that can be fetched. Tool names must equal
// those in the table of dispatch.cpp, since `call_tool` refuses a name it does not find there.
const std::string_view kDataSourceSentence =
    "Meanings are from the Jitendex and JMdict dictionaries (CC BY-SA 4.0; JMdict is published by the "
    "Electronic Dictionary Research and Development Group) and from any other dictionaries the user "
    "installed in Kivomar.";

// `required` is a single name that becomes a one-element array, so a tool with two required
// arguments needs a change here. `idempotentHint` takes the value of `read_only`: a tool that
// writes is announced as one whose repetition may matter, as with `add_word`, where a second call
// adds another lookup.
Json tool_definition(std::string_view name, std::string_view title, std::string_view description, Json properties,
                     std::string_view required, bool read_only, bool destructive) {
  return Json{
      {"name", std::string(name)},
      {"title", std::string(title)},
      {"description", std::string(description)},
      {"inputSchema", Json{{"type", "object"},
                           {"properties", std::move(properties)},
                           {"required", Json::array({std::string(required)})}}},
      {"annotations", Json{{"title", std::string(title)},
                           {"readOnlyHint", read_only},
                           {"destructiveHint", destructive},
                           {"idempotentHint", read_only},
                           {"openWorldHint", false}}},
  };
}

// Returns the `properties` object, not a whole schema, which is why callers name "items" as the
// required argument. The bounds of 1 and 100 are the ones `run_tool` enforces, so change both
// together.
Json word_items_schema(const Json& extra, std::string_view description) {
  Json item_properties = Json{
      {"lang", Json{{"type", "string"}, {"enum", Json::array({"ja", "en"})}, {"description", "Language of the word. Default ja."}}},
      {"word", Json{{"type", "string"}, {"description", "The word in dictionary form, as in history.word."}}},
      {"reading", Json{{"type", "string"}, {"description", "Kana reading. Only needed when the word has several readings."}}},
  };
  // A key in `extra` replaces a shared one of the same name; the callers pass only "context",
  // "known" or "pinned", or an empty object, so nothing shared is lost.
  for (const auto& [key, value] : extra.items()) item_properties[key] = value;
  // The outer "items" is the argument's name, while the inner one is the JSON Schema keyword that
  // describes each element of the array.
  return Json{{"items", Json{{"type", "array"},
                             {"minItems", 1},
                             {"maxItems", 100},
                             {"description", std::string(description)},
                             {"items", Json{{"type", "object"},
                                            {"properties", std::move(item_properties)},
                                            {"required", Json::array({"word"})}}}}}};
}

Json tool_list() {
  // A `std::string`, because a string literal cannot be joined to a `string_view` with `+`.
  const std::string source(kDataSourceSentence);
  Json tools = Json::array();
  // The figures 2000 and 200 repeat `kMaxRowLimit` and `kDefaultRowLimit` of tools.h and must
  // follow them.
  tools.push_back(tool_definition(
      "query", "Query the lookup history",
      "Run one read-only SQL SELECT (SQLite) over the user's Kivomar data: tables history, review_log and card, "
      "described in the server instructions. Use it for any listing, filtering, counting or statistics. Remember "
      "`deleted_at IS NULL` on history. Returns columns and rows.",
      Json{{"sql", Json{{"type", "string"}, {"description", "A single SELECT statement."}}},
           {"limit", Json{{"type", "integer"}, {"minimum", 1}, {"maximum", 2000},
                          {"description", "Maximum rows returned. Default 200."}}}},
      "sql", true, false));
  // The text is one string, so the limits on sentences can stand only in the description and not
  // as schema bounds.
  tools.push_back(tool_definition(
      "analyze_sentence", "Analyze Japanese text",
      "Split Japanese text into words with Kivomar's offline analyzer. For each word: reading, dictionary form, "
      "part of speech (in Chinese), conjugation steps, a short meaning or what the particle does, JLPT level, and "
      "`history` ({count, last_at, known} when the user has looked the word up, null when never). Up to 10 "
      "sentences of 160 characters each. Use it to find the words of a text the user may not know, or to get "
      "readings and dictionary forms right. " + source,
      Json{{"text", Json{{"type", "string"}, {"description", "Japanese text: a sentence or a short passage."}}}},
      "text", true, false));
  tools.push_back(tool_definition(
      "lookup", "Look up words",
      "Look up words in Kivomar's dictionaries: dictionary form, reading, a short meaning, JLPT or CEFR level, "
      "and `history` ({count, last_at, known} or null). Inflected Japanese forms are reduced to their dictionary "
      "form. Up to 50 words per call. " + source,
      Json{{"words", Json{{"type", "array"}, {"items", Json{{"type", "string"}}}, {"minItems", 1}, {"maxItems", 50}}},
           {"lang", Json{{"type", "string"}, {"enum", Json::array({"ja", "en"})}, {"description", "Default ja."}}}},
      "words", true, false));
  tools.push_back(tool_definition(
      "related_words", "Related words",
      "Words related to a word in Kivomar's word graph (about 10,000 common JLPT / TOEIC words, plus about 22,000 "
      "more English words when `lang` is en): synonyms, antonyms, words of the same topic, words sharing a kanji. "
      "Each comes with reading, Chinese and English meaning, level and why it is related. Good for building a "
      "themed word set around something the user is learning.",
      Json{{"word", Json{{"type", "string"}}},
           {"lang", Json{{"type", "string"}, {"enum", Json::array({"ja", "en"})},
                         {"description", "Language of `word` and of the map. Default ja."}}}},
      "word", true, false));
  // "context" stays optional without further marking, because `word_items_schema` requires nothing
  // but "word".
  tools.push_back(tool_definition(
      "add_word", "Add words to the history",
      "Add words to the user's Kivomar history so they enter review, exactly as if the user had looked them up (a "
      "word already there gains one lookup). The word must be a dictionary headword; the meaning and level are "
      "filled in from the dictionary. Requires the user to have allowed AI changes in Kivomar's settings.",
      word_items_schema(Json{{"context", Json{{"type", "string"},
                                              {"description",
                                               "The sentence the word came from, shown with the word in review. "
                                               "Optional."}}}},
                        "Words to add."),
      "items", false, false));
  tools.push_back(tool_definition(
      "set_known", "Mark words as known",
      "Mark words in the history as already known (they leave review), or unmark them. Requires the user to have "
      "allowed AI changes.",
      word_items_schema(Json{{"known", Json{{"type", "boolean"}, {"description", "Default true."}}}}, "Words to mark."),
      "items", false, false));
  tools.push_back(tool_definition(
      "set_pinned", "Pin words",
      "Pin words to the top of Kivomar's popup list, or unpin them. Requires the user to have allowed AI changes.",
      word_items_schema(Json{{"pinned", Json{{"type", "boolean"}, {"description", "Default true."}}}}, "Words to pin."),
      "items", false, false));
  // The one tool announced as destructive. It needs no field beyond the shared ones, hence the
  // empty object.
  tools.push_back(tool_definition(
      "delete_word", "Delete words from the history",
      "Delete words from the user's history. Only when the user asks for it. The user can undo it in Kivomar's "
      "settings. Requires the user to have allowed AI changes.",
      word_items_schema(Json::object(), "Words to delete."), "items", false, true));
  return tools;
}

namespace {

// Line breaks inside the raw string are part of the prompt, and so would be any indentation. The
// placeholder in braces must be spelled like the argument's name in `prompts()`, or it stays in
// the text unreplaced.
const std::string_view kPreviewTextTemplate = R"TXT(我準備讀下面這段日文。請用 Kivomar 的 analyze_sentence 分析它,再對照我的查詢紀錄,列出我可能不會的字:
1. 我查過而且還不熟的字(附我查過幾次)。
2. 我沒查過、但等級高於我平常查詢等級的字。
每個字給讀音、意思,以及它在這段文字裡的用法。最後用一兩句話說明這段文字對我的難度。

{text})TXT";

// The wording carries its own default: with no count given the placeholder becomes empty and the
// sentence still asks for 10 questions. The topic in the next template works the same way.
const std::string_view kQuizRecentTemplate = R"TXT(請從我的 Kivomar 查詢紀錄裡,挑我最近查過、還不熟的字出測驗。題數:{count}(沒指定就出 10 題)。混合題型:看字選意思、看意思寫讀音、填空。一次問一題,等我回答後再告訴我對錯並簡短解說,最後總結我答錯的字。)TXT";

const std::string_view kWriteAtMyLevelTemplate = R"TXT(請先看我的 Kivomar 查詢紀錄,判斷我的日文程度(我平常查的字集中在哪個 JLPT 等級),然後寫一篇 200 字左右的日文短文,主題:{topic}(沒指定就自選)。用字以我的程度為準,並自然地用上 5 個我最近查過、還不熟的字。文後列出那 5 個字的讀音與意思,以及文中超出我程度的字。)TXT";

const std::string_view kLearningOverviewTemplate = R"TXT(請用 Kivomar 的 query 工具整理我的學習概況:
1. 日文與英文各查過幾個字,最近 30 天查了幾個。
2. 各 JLPT / CEFR 等級的字數分布,以及你據此推測的我的程度。
3. 我查最多次的 10 個字。
4. 如果我有做複習:常忘的字,以及今天到期的張數。
最後給我兩三個具體的學習建議。)TXT";

// `name` serves twice: as the key looked up in the client's arguments and, in braces, as the
// placeholder in the template. `required` is only reported in the list; `get_prompt` does not
// consult it.
struct PromptArgument {
  std::string_view name;
  std::string_view description;
  bool required;
};

// The views own nothing, so they must point at text that lives as long as the program, as the
// literals and templates here do.
struct Prompt {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  std::vector<PromptArgument> arguments;
  std::string_view text;
};

// Built on the first call and kept until exit, so pointers into the table, like the one
// `get_prompt` holds, stay valid.
const std::vector<Prompt>& prompts() {
  static const std::vector<Prompt> table = {
      {"preview_text", "讀前預習", "貼上一段日文,列出我可能不會的字", {{"text", "要讀的日文文章或段落", true}},
       kPreviewTextTemplate},
      {"quiz_recent", "用最近查的字出測驗", "用我最近查過的字出題", {{"count", "題數,預設 10", false}},
       kQuizRecentTemplate},
      {"write_at_my_level", "依我的程度寫一篇短文", "寫一篇我剛好看得懂、又用到我正在學的字的日文短文",
       {{"topic", "主題(可不填)", false}}, kWriteAtMyLevelTemplate},
      {"learning_overview", "我的學習概況", "各等級查詢數、常查的字、常忘的字", {}, kLearningOverviewTemplate},
  };
  return table;
}

// Every occurrence of `placeholder` replaced by `value`; the inserted text is not searched again.
std::string replace_all(std::string_view text, std::string_view placeholder, std::string_view value) {
  // With text "a{x}b", placeholder "{x}" and value "Q", the first pass copies "a", appends "Q" and
  // moves `pos` to 4; the next search finds nothing and the tail "b" completes "aQb".
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(placeholder, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(value);
    // The placeholder must not be empty, or `pos` would stand still and the loop never end. The
    // braces added by `get_prompt` ensure that.
    pos = hit + placeholder.size();
  }
  // When the placeholder ended the text, `pos` equals its size and `substr` gives an empty tail.
  out.append(text.substr(pos));
  return out;
}

}  // namespace

Json prompt_list() {
  Json list = Json::array();
  for (const Prompt& p : prompts()) {
    // Created before the loop, so a prompt without arguments lists an empty array and not null.
    Json arguments = Json::array();
    for (const PromptArgument& a : p.arguments) {
      arguments.push_back(Json{{"description", std::string(a.description)}, {"name", std::string(a.name)},
                               {"required", a.required}});
    }
    list.push_back(Json{{"arguments", std::move(arguments)}, {"description", std::string(p.description)},
                        {"name", std::string(p.name)}, {"title", std::string(p.title)}});
  }
  return Json{{"prompts", std::move(list)}};
}

// Parameters that are no object, a missing or non-string name and an unlisted name all give the
// same error.
common::Result<Json> get_prompt(const Json& params) {
  if (!params.is_object()) return common::fail("unknown prompt");
  auto name_it = params.find("name");
  if (name_it == params.end() || !name_it->is_string()) return common::fail("unknown prompt");
  const std::string& name = name_it->get_ref<const std::string&>();
  const Prompt* prompt = nullptr;
  for (const Prompt& p : prompts()) {
    if (p.name == name) prompt = &p;
  }
  if (!prompt) return common::fail("unknown prompt");
  // Arguments that are absent or not an object count as none given, which leaves every value below
  // empty.
  Json given = Json::object();
  auto args_it = params.find("arguments");
  if (args_it != params.end() && args_it->is_object()) given = *args_it;
  std::string text(prompt->text);
  for (const PromptArgument& a : prompt->arguments) {
    std::string value;
    auto v = given.find(std::string(a.name));
    // Only a string is taken: "5" is inserted, while the JSON number 5 leaves the value empty.
    if (v != given.end() && v->is_string()) value = v->get<std::string>();
    const std::string placeholder = "{" + std::string(a.name) + "}";
    // Trimming makes a value of blanks equal to a missing one. Each prompt has at most one
    // argument; with a second, this replacement would also search the value inserted for the
    // first.
    text = replace_all(text, placeholder, common::trim_whitespace(value));
  }
  return Json{{"description", std::string(prompt->description)},
              {"messages", Json::array({Json{{"content", Json{{"text", std::move(text)}, {"type", "text"}}},
                                             {"role", "user"}}})}};
}

}  // namespace mcp
