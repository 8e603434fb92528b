// History records from payloads, context around the cursor and entry details from glossaries.
#include "present/record.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "common/text.h"
#include "present/text.h"

namespace present::record {

using common::Json;

namespace {

constexpr std::string_view kEllipsis = "…";

std::string trimmed(std::u32string_view chars) { return std::string(common::trim_whitespace(common::to_utf8(chars))); }

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The string at `key` of an object, when there is one.
const std::string* string_at(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

// The member `key` of an object, when the value is an object holding it.
const Json* member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// ---- structured glossaries ----

// Pictures and ruby readings never count as text.
bool is_skipped(const Json& node) {
  const std::string* tag = string_at(node, "tag");
  if (tag && (*tag == "img" || *tag == "rt" || *tag == "rp")) return true;
  const std::string* type = string_at(node, "type");
  return type && *type == "image";
}

// The string at data.content, when "data" is an object.
std::optional<std::string_view> data_marker(const Json& node) {
  const Json* data = member(node, "data");
  if (!data) return std::nullopt;
  const std::string* marker = string_at(*data, "content");
  if (!marker) return std::nullopt;
  return std::string_view(*marker);
}

void collect_text(const Json& node, std::string& buffer) {
  if (node.is_string()) {
    buffer += node.get_ref<const std::string&>();
  } else if (node.is_array()) {
    for (const Json& child : node) collect_text(child, buffer);
  } else if (node.is_object()) {
    if (is_skipped(node) || data_marker(node) == "attribution-footnote") return;
    const std::string* tag = string_at(node, "tag");
    if (tag && *tag == "li" && !common::trim_whitespace(buffer).empty()) buffer += "; ";
    if (const Json* text = member(node, "text")) collect_text(*text, buffer);
    if (const Json* content = member(node, "content")) collect_text(*content, buffer);
  }
}

// The first node carrying the marker: the node itself, else inside its "content" only.
const Json* find_marked_node(const Json& node, std::string_view marker) {
  if (node.is_object()) {
    if (data_marker(node) == marker) return &node;
    if (const Json* content = member(node, "content")) return find_marked_node(*content, marker);
    return nullptr;
  }
  if (node.is_array()) {
    for (const Json& child : node) {
      if (const Json* hit = find_marked_node(child, marker)) return hit;
    }
  }
  return nullptr;
}

std::optional<HistoryExample> example_from_node(const Json& node) {
  const Json* a = find_marked_node(node, "example-sentence-a");
  if (!a) return std::nullopt;
  HistoryExample example;
  example.text = node_text(*a);
  if (example.text.empty()) return std::nullopt;
  if (const Json* b = find_marked_node(node, "example-sentence-b")) example.translation = node_text(*b);
  if (const Json* keyword = find_marked_node(*a, "example-keyword")) example.keyword = node_text(*keyword);
  return example;
}

// Examples of a section that holds no gloss text.
void collect_examples(const Json& node, std::vector<HistoryExample>& examples) {
  if (node.is_object()) {
    if (data_marker(node) == "example-sentence") {
      if (auto example = example_from_node(node)) examples.push_back(std::move(*example));
      return;
    }
    if (const Json* content = member(node, "content")) collect_examples(*content, examples);
  } else if (node.is_array()) {
    for (const Json& child : node) collect_examples(child, examples);
  }
}

// Sections whose text is never a gloss; only their example sentences are taken.
constexpr std::array<std::string_view, 9> kNonGlossSections = {
    "antonym", "forms", "notes", "xref", "extra-info", "references", "attribution", "part-of-speech-info",
    "attribution-footnote"};

struct DefinitionParts {
  std::vector<std::string> marked;
  std::vector<std::string> plain;
  std::vector<HistoryExample> examples;
};

void walk_glossary(const Json& node, DefinitionParts& parts) {
  if (node.is_string()) {
    std::string_view text = common::trim_whitespace(node.get_ref<const std::string&>());
    if (!text.empty()) parts.plain.emplace_back(text);
  } else if (node.is_array()) {
    for (const Json& child : node) walk_glossary(child, parts);
  } else if (node.is_object()) {
    if (is_skipped(node)) return;
    const auto marker = data_marker(node);
    if (marker == "glossary") {
      std::string text = node_text(node);
      if (!text.empty()) parts.marked.push_back(std::move(text));
      return;
    }
    if (marker == "example-sentence") {
      if (auto example = example_from_node(node)) parts.examples.push_back(std::move(*example));
      return;
    }
    if (marker && std::find(kNonGlossSections.begin(), kNonGlossSections.end(), *marker) != kNonGlossSections.end()) {
      collect_examples(node, parts.examples);
      return;
    }
    if (const Json* text = member(node, "text")) walk_glossary(*text, parts);
    if (const Json* content = member(node, "content")) walk_glossary(*content, parts);
  }
}

}  // namespace

std::string node_text(const Json& node) {
  std::string buffer;
  collect_text(node, buffer);
  return std::string(common::trim_whitespace(buffer));
}

std::string clip_record_gloss(std::string_view text) {
  if (common::char_count(text) <= kRecordGlossMax) return std::string(text);
  std::string out(common::substr_chars(text, 0, kRecordGlossMax));
  out += kEllipsis;
  return out;
}

std::vector<std::string> string_items(const Json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const Json& item : value) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

EntryDetails term_details(const Json& entry) {
  EntryDetails details;
  std::vector<std::string> gloss_parts;
  const Json* definitions = member(entry, "definitions");
  if (definitions && definitions->is_array()) {
    size_t index = 0;
    for (const Json& definition : *definitions) {
      DefinitionParts parts;
      if (const Json* glossary = member(definition, "glossary")) walk_glossary(*glossary, parts);
      if (index < 2) {
        const auto& chosen = parts.marked.empty() ? parts.plain : parts.marked;
        gloss_parts.insert(gloss_parts.end(), chosen.begin(), chosen.end());
      }
      for (HistoryExample& e : parts.examples) details.examples.push_back(std::move(e));
      ++index;
    }
  }
  if (details.examples.size() > 2) details.examples.resize(2);
  details.gloss = clip_record_gloss(join(gloss_parts, "；"));
  return details;
}

EntryDetails english_details(const Json& entry) {
  EntryDetails details;
  const std::string* word_ptr = string_at(entry, "word");
  const std::string word = word_ptr ? *word_ptr : std::string();
  const Json* sentences = member(entry, "sentences");
  if (sentences && sentences->is_array()) {
    for (const Json& item : *sentences) {
      if (details.examples.size() >= 2) break;
      const std::string* en = string_at(item, "en");
      if (!en) continue;
      const std::string* zh = string_at(item, "zh");
      details.examples.push_back({*en, zh ? *zh : std::string(), word});
    }
  }
  const Json* translation = member(entry, "translation");
  details.gloss = clip_record_gloss(join(translation ? string_items(*translation) : std::vector<std::string>{}, "；"));
  return details;
}

bool is_japanese_terminator(char32_t c) {
  return c == U'。' || c == U'！' || c == U'？' || c == U'!' || c == U'?' || c == U'\n' || c == U'\r';
}

namespace {

// The length in bytes of the Japanese terminator that ends at byte `last` (its last byte), or 0.
// Terminators are ASCII or three-byte sequences, which never lie inside another character.
size_t terminator_ending_at(std::string_view text, size_t last) {
  const auto c = static_cast<unsigned char>(text[last]);
  if (c == '!' || c == '?' || c == '\n' || c == '\r') return 1;
  if (last < 2 || (c != 0x82 && c != 0x81 && c != 0x9F)) return 0;
  const std::string_view three = text.substr(last - 2, 3);
  return three == "。" || three == "！" || three == "？" ? 3 : 0;
}

// The length in bytes of the Japanese terminator that starts at byte `at`, or 0.
size_t terminator_starting_at(std::string_view text, size_t at) {
  size_t pos = at;
  const char32_t c = common::decode_utf8(text, pos);
  return is_japanese_terminator(c) ? pos - at : 0;
}

// The byte offset of character `offset` of the text (its end past the last one), and that
// character's index (the character count when the offset is past the end).
std::pair<size_t, size_t> cursor_at(std::string_view text, size_t offset) {
  const size_t byte = common::char_to_byte(text, offset);
  return {byte, byte == text.size() ? common::char_count(text) : offset};
}

// A cut of the text as characters: an invalid byte reads as U+FFFD, as the characters are counted.
std::string as_characters(std::string_view bytes) {
  return common::is_valid_utf8(bytes) ? std::string(bytes) : common::to_utf8(common::to_u32(bytes));
}

}  // namespace

// Both ends are found by walking the bytes from the offset, so a sentence in a long text costs its
// own length, not the text's.
std::pair<size_t, size_t> sentence_bounds(std::string_view text, size_t offset) {
  const auto [p_byte, p] = cursor_at(text, offset);
  size_t start_byte = p_byte;
  while (start_byte > 0 && terminator_ending_at(text, start_byte - 1) == 0) --start_byte;
  size_t end_byte = p_byte;
  while (end_byte < text.size()) {
    if (const size_t length = terminator_starting_at(text, end_byte)) {
      end_byte += length;  // the terminator belongs to the sentence
      break;
    }
    common::decode_utf8(text, end_byte);
  }
  const size_t start = p - common::char_count(text.substr(start_byte, p_byte - start_byte));
  return {start, p + common::char_count(text.substr(p_byte, end_byte - p_byte))};
}

std::string sentence_between(std::string_view text, std::pair<size_t, size_t> bounds) {
  const auto [start, end] = bounds;
  std::string sentence =
      as_characters(common::trim_whitespace(common::substr_chars(text, start, end - std::min(start, end))));
  return japanese_count(sentence) > 3 ? sentence : std::string();
}

std::string sentence_at(std::string_view text, size_t offset) {
  return sentence_between(text, sentence_bounds(text, offset));
}

std::string context_line(std::string_view text, size_t offset) {
  // The line's bytes around the cursor alone are read, so a long text costs the line's length.
  const auto [p_byte, p] = cursor_at(text, offset);
  size_t c_byte = 0;  // the line's start: just after the line feed before the cursor
  if (p_byte > 0) {
    if (const size_t feed = text.rfind('\n', p_byte - 1); feed != std::string_view::npos) c_byte = feed + 1;
  }
  const size_t c = p - common::char_count(text.substr(c_byte, p_byte - c_byte));
  const size_t back = p >= kContextBefore ? p - kContextBefore : 0;
  const size_t from = std::max(c, back);
  const size_t from_byte = c_byte + common::char_to_byte(text.substr(c_byte), from - c);
  // Up to 60 characters after the cursor, or to the line's end.
  size_t to_byte = p_byte;
  size_t after = 0;
  while (to_byte < text.size() && text[to_byte] != '\n' && after < kContextAfter) {
    common::decode_utf8(text, to_byte);
    ++after;
  }
  const bool cut_at_end = to_byte < text.size() && text[to_byte] != '\n';
  std::string out = as_characters(common::trim_whitespace(text.substr(from_byte, to_byte - from_byte)));
  if (c < back) out.insert(0, kEllipsis);
  if (cut_at_end) out += kEllipsis;
  return out;
}

bool is_sentence_end(std::u32string_view chars, size_t i) {
  const char32_t c = chars[i];
  if (c == U'\n' || c == U'\r' || c == U'!' || c == U'?') return true;
  if (c != U'.') return false;
  if (i + 1 < chars.size()) {
    const char32_t next = chars[i + 1];
    if (!common::is_white_space(next) && next != U'"' && next != U')' && next != U'”') return false;
  }
  size_t start = i;
  while (start > 0 && (is_ascii_letter(chars[start - 1]) || chars[start - 1] == U'.')) --start;
  std::string word;
  for (size_t k = start; k < i; ++k) {
    const char32_t ch = chars[k];
    word += static_cast<char>(ch >= U'A' && ch <= U'Z' ? ch + (U'a' - U'A') : ch);
  }
  if (word.size() == 1) return false;
  if (word.find('.') != std::string::npos) return false;
  static constexpr std::array<std::string_view, 13> kAbbreviations = {
      "mr", "ms", "dr", "st", "vs", "no", "jr", "sr", "mrs", "etc", "inc", "ltd", "prof"};
  return std::find(kAbbreviations.begin(), kAbbreviations.end(), word) == kAbbreviations.end();
}

std::string english_sentence_at(std::string_view text, size_t offset) {
  // The characters around the cursor are read in a window that grows until both ends of the
  // sentence lie inside it, so a sentence in a long text costs its own length, not the text's.
  const size_t p_byte = cursor_at(text, offset).first;
  // A window edge on a byte that starts a character (or at an end of the text) cuts no character:
  // the window's characters are the text's.
  auto char_start = [&](size_t at) { return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80; };
  for (size_t reach = kEnglishSentenceWindow;; reach *= 4) {
    size_t lo = p_byte - std::min(p_byte, reach);
    while (lo > 0 && !char_start(lo)) --lo;
    // Nor inside a word of letters and periods, which a period's test reads back over (Mr.).
    while (lo > 0 && (is_ascii_letter(static_cast<unsigned char>(text[lo - 1])) || text[lo - 1] == '.')) --lo;
    size_t hi = std::min(text.size(), p_byte + reach);
    while (!char_start(hi)) ++hi;
    const bool whole_before = lo == 0, whole_after = hi == text.size();
    const std::u32string chars = common::to_u32(text.substr(lo, hi - lo));
    const size_t n = chars.size();
    // Whether the character at `i` ends a sentence, or none where that hangs on the character
    // after a period beyond the window.
    auto ends = [&](size_t i) -> std::optional<bool> {
      if (chars[i] == U'.' && i + 1 == n && !whole_after) return std::nullopt;
      return is_sentence_end(chars, i);
    };
    const size_t q = common::char_count(text.substr(lo, p_byte - lo));
    std::optional<size_t> start, end;
    for (size_t i = q;; --i) {
      if (i == 0) {
        if (whole_before) start = 0;
        break;
      }
      const std::optional<bool> e = ends(i - 1);
      if (!e) break;
      if (*e) {
        start = i;
        break;
      }
    }
    for (size_t i = q; start; ++i) {
      if (i == n) {
        if (whole_after) end = n;
        break;
      }
      const std::optional<bool> e = ends(i);
      if (!e) break;
      if (*e) {
        end = i + 1;  // the sentence's own end mark
        break;
      }
    }
    if (!start || !end) continue;
    std::string sentence = trimmed(std::u32string_view(chars).substr(*start, *end - *start));
    return ascii_word_count(sentence) > 3 ? sentence : std::string();
  }
}

std::optional<LookupRecord> record_from_payload(const Json& payload) {
  const std::string* context = string_at(payload, "context");
  const std::string* kind = string_at(payload, "kind");
  if (!kind) return std::nullopt;

  // The entries of the payload: the first one is recorded, the rest ignored.
  auto first_entry = [](const Json* entries) -> const Json* {
    if (!entries || !entries->is_array() || entries->empty()) return nullptr;
    return &(*entries)[0];
  };

  LookupRecord record;
  record.context = context ? *context : std::string();
  if (*kind == "terms") {
    const Json* result = member(payload, "result");
    const Json* entry = first_entry(result ? member(*result, "entries") : nullptr);
    if (!entry) return std::nullopt;
    const std::string* word = string_at(*entry, "expression");
    if (!word) return std::nullopt;
    EntryDetails details = term_details(*entry);
    record.lang = "ja";
    record.word = *word;
    const std::string* reading = string_at(*entry, "reading");
    record.reading = reading ? *reading : std::string();
    record.gloss = std::move(details.gloss);
    record.examples = std::move(details.examples);
    if (const std::string* level = string_at(*entry, "jlpt")) record.level = *level;
    return record;
  }
  if (*kind == "english") {
    const Json* entry = first_entry(member(payload, "entries"));
    if (!entry) return std::nullopt;
    const std::string* word = string_at(*entry, "word");
    if (!word) return std::nullopt;
    EntryDetails details = english_details(*entry);
    record.lang = "en";
    record.word = *word;
    const std::string* kk = string_at(*entry, "kk");
    record.reading = kk ? *kk : std::string();
    record.gloss = std::move(details.gloss);
    record.examples = std::move(details.examples);
    if (const std::string* level = string_at(*entry, "cefr")) record.level = *level;
    return record;
  }
  if (*kind == "kanji") {
    const Json* entry = first_entry(member(payload, "entries"));
    if (!entry) return std::nullopt;
    const std::string* character = string_at(*entry, "character");
    if (!character) return std::nullopt;
    record.lang = "kanji";
    record.word = *character;
    std::vector<std::string> readings;
    if (const Json* on = member(*entry, "onyomi")) readings = string_items(*on);
    if (const Json* kun = member(*entry, "kunyomi")) {
      for (std::string& r : string_items(*kun)) readings.push_back(std::move(r));
    }
    record.reading = join(readings, "、");
    const Json* meanings = member(*entry, "meanings");
    record.gloss = clip_record_gloss(join(meanings ? string_items(*meanings) : std::vector<std::string>{}, "；"));
    return record;
  }
  return std::nullopt;
}

}  // namespace present::record
