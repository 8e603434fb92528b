// The tags of dictionary terms that the order of entries reads, each named once.
//
// EDICT marks its terms with codes (P, uk, hum, n …); the shipped EDICT archive names the codes'
// tags in Chinese (常用, 常寫假名, 謙讓語, 名詞 …), so that chips read in Chinese, while other Yomitan
// dictionaries keep the codes. Each tag the order reads is listed here under both names, with the
// meaning it has for the order (`Tag`); a term's tags are read into a `TagSet` in one pass, and
// every rule asks the set.
//
// Pure functions; any thread.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/ja/meta.h"

namespace engine::ja::tags {

// What a tag tells the order of entries. A tag name carries at most one of these.
enum class Tag : uint16_t {
  Common = 1 << 0,        // P: a common word
  UsuallyKana = 1 << 1,   // uk: usually written in kana
  UnusualKana = 1 << 2,   // ok, ik, rk, sk: a reading that is old, irregular, rare or for searching only
  Auxiliary = 1 << 3,     // aux, aux-v, aux-adj: an auxiliary, which conjugates without a rule class
  Phrase = 1 << 4,        // exp: a set phrase
  Archaic = 1 << 5,       // arch, obs, obsc, rare: archaic, obsolete, obscure or rare
  Dialect = 1 << 6,       // ksb:, ktb: … (關西方言 …): a word of a dialect
  Honorific = 1 << 7,     // hon: a word of respect
  Humble = 1 << 8,        // hum: a word of humility
  Affix = 1 << 9,         // suf, n-suf, pref, n-pref: a suffix or a prefix
  Noun = 1 << 10,         // n: a noun
};

// The category of the tags that make a definition a name's (the names dictionaries' tags).
inline constexpr std::string_view kNameCategory = "name";

// The parts of speech the order reads, under the shipped EDICT archive's names and EDICT's codes
// (category "partOfSpeech"): a verb is a name with 動詞 in it but not 助動詞 (五段動詞, 一段動詞; an
// auxiliary is no verb), or a code of a verb's class (v1, v5k, vk, vs-i; not vs, a noun that takes
// する); an adjective is an い-adjective; a particle.
inline constexpr std::string_view kPartOfSpeechCategory = "partOfSpeech";
inline constexpr std::string_view kVerbNamePart = "動詞";
inline constexpr std::string_view kAuxiliaryVerbNamePart = "助動詞";
inline constexpr std::array<std::string_view, 4> kVerbCodeStarts{"v1", "v5", "vk", "vs-"};
inline constexpr std::array<std::string_view, 2> kAdjectiveNames{"い形容詞", "adj-i"};
inline constexpr std::array<std::string_view, 2> kParticleNames{"助詞", "prt"};

// Whether a part-of-speech tag (`category`, `name`) names a verb.
constexpr bool verb_tag(std::string_view category, std::string_view name) {
  if (category != kPartOfSpeechCategory) return false;
  if (name.find(kVerbNamePart) != std::string_view::npos &&
      name.find(kAuxiliaryVerbNamePart) == std::string_view::npos) {
    return true;
  }
  return std::ranges::any_of(kVerbCodeStarts, [&](std::string_view code) { return name.starts_with(code); });
}
// Whether a tag name names an い-adjective, or a particle.
constexpr bool adjective_tag(std::string_view name) {
  return std::ranges::find(kAdjectiveNames, name) != kAdjectiveNames.end();
}
constexpr bool particle_tag(std::string_view name) {
  return std::ranges::find(kParticleNames, name) != kParticleNames.end();
}

// Each tag name the order reads and what it tells. Names that only start or end alike are matched
// by `tag_of` itself: EDICT's auxiliaries all start with "aux" (aux, aux-v, aux-adj), its dialects
// end in ":" (ksb:) and their Chinese names in 方言.
inline constexpr std::string_view kAuxiliaryStart = "aux";
inline constexpr std::string_view kDialectEnd = ":";
inline constexpr std::string_view kDialectNameEnd = "方言";
struct TagName {
  std::string_view name;
  Tag tag;
};
inline constexpr std::array kTagNames{
    TagName{"P", Tag::Common},
    TagName{"常用", Tag::Common},
    TagName{"uk", Tag::UsuallyKana},
    TagName{"常寫假名", Tag::UsuallyKana},
    TagName{"ok", Tag::UnusualKana},
    TagName{"ik", Tag::UnusualKana},
    TagName{"rk", Tag::UnusualKana},
    TagName{"sk", Tag::UnusualKana},
    TagName{"舊假名", Tag::UnusualKana},
    TagName{"不規則假名", Tag::UnusualKana},
    TagName{"罕用假名", Tag::UnusualKana},
    TagName{"僅供搜尋假名", Tag::UnusualKana},
    TagName{"助動詞類", Tag::Auxiliary},
    TagName{"助動詞", Tag::Auxiliary},
    TagName{"補助形容詞", Tag::Auxiliary},
    TagName{"exp", Tag::Phrase},
    TagName{"詞組", Tag::Phrase},
    TagName{"arch", Tag::Archaic},
    TagName{"obs", Tag::Archaic},
    TagName{"obsc", Tag::Archaic},
    TagName{"rare", Tag::Archaic},
    TagName{"古語", Tag::Archaic},
    TagName{"已不用", Tag::Archaic},
    TagName{"冷僻", Tag::Archaic},
    TagName{"罕用", Tag::Archaic},
    TagName{"hon", Tag::Honorific},
    TagName{"尊敬語", Tag::Honorific},
    TagName{"hum", Tag::Humble},
    TagName{"謙讓語", Tag::Humble},
    TagName{"suf", Tag::Affix},
    TagName{"n-suf", Tag::Affix},
    TagName{"pref", Tag::Affix},
    TagName{"n-pref", Tag::Affix},
    TagName{"後綴", Tag::Affix},
    TagName{"名詞後綴", Tag::Affix},
    TagName{"前綴", Tag::Affix},
    TagName{"名詞前綴", Tag::Affix},
    TagName{"n", Tag::Noun},
    TagName{"名詞", Tag::Noun},
};

// A set of `Tag`s: what the tags of one term, one definition or one entry tell.
class TagSet {
 public:
  constexpr TagSet() = default;
  constexpr TagSet(Tag tag) : bits_(static_cast<uint16_t>(tag)) {}  // NOLINT: a tag is a set of one

  constexpr bool has(Tag tag) const { return (bits_ & static_cast<uint16_t>(tag)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr TagSet& operator|=(TagSet other) {
    bits_ |= other.bits_;
    return *this;
  }
  constexpr bool operator==(const TagSet&) const = default;

  // Usually written in kana, on a reading that is the word's usual kana: a word usually written in
  // kana is written in its usual kana, not in an old, irregular, rare or searching-only one (南瓜
  // read なんか).
  constexpr bool usually_kana() const { return has(Tag::UsuallyKana) && !has(Tag::UnusualKana); }
  // A word of respect or of humility.
  constexpr bool respect() const { return has(Tag::Honorific) || has(Tag::Humble); }

 private:
  uint16_t bits_ = 0;
};

namespace detail {
// The names in an open-addressing hash table, at least twice as many slots as names (a power of
// two): a slot holds the name's position in kTagNames plus one, 0 where it is free.
inline constexpr uint32_t kHashStart = 2166136261u;  // FNV-1a
constexpr uint32_t hash_on(uint32_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * 16777619u; }
constexpr uint32_t name_hash(std::string_view name) {
  uint32_t h = kHashStart;
  for (char c : name) h = hash_on(h, c);
  return h;
}
inline constexpr size_t kSlots = std::bit_ceil(2 * kTagNames.size());
inline constexpr auto kSlotOf = [] {
  std::array<uint8_t, kSlots> slots{};
  for (size_t i = 0; i < kTagNames.size(); ++i) {
    size_t at = name_hash(kTagNames[i].name) & (kSlots - 1);
    while (slots[at] != 0) at = (at + 1) & (kSlots - 1);
    slots[at] = static_cast<uint8_t>(i + 1);
  }
  return slots;
}();
constexpr bool same_bytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Whether a byte may start a white space character other than ASCII's (U+0085, U+00A0, U+1680,
// U+2000 to U+205F, U+3000 are written from C2, E1, E2 and E3).
constexpr bool may_start_wide_space(unsigned char b) { return b == 0xC2 || (b >= 0xE1 && b <= 0xE3); }
constexpr bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace detail

// Whether a name starts with `start`.
constexpr bool starts_with(std::string_view name, std::string_view start) {
  return name.size() >= start.size() && detail::same_bytes(name.substr(0, start.size()), start);
}

// What one tag name tells the order, its `detail::name_hash` given.
constexpr TagSet tag_of(std::string_view name, uint32_t hash) {
  const auto ends = [&](std::string_view end) {
    return name.size() >= end.size() && detail::same_bytes(name.substr(name.size() - end.size()), end);
  };
  if (starts_with(name, kAuxiliaryStart)) return Tag::Auxiliary;
  if (ends(kDialectEnd) || ends(kDialectNameEnd)) return Tag::Dialect;
  for (size_t at = hash & (detail::kSlots - 1); detail::kSlotOf[at] != 0;
       at = (at + 1) & (detail::kSlots - 1)) {
    const TagName& known = kTagNames[detail::kSlotOf[at] - 1];
    if (detail::same_bytes(known.name, name)) return known.tag;
  }
  return {};
}

// What one tag name tells the order; nothing for a name it does not read.
constexpr TagSet tag_of(std::string_view name) { return tag_of(name, detail::name_hash(name)); }

// Each name tells what the table says it tells: no name is listed twice, nor shadowed by a start or
// an end that `tag_of` matches first.
static_assert(std::ranges::all_of(kTagNames, [](const TagName& t) { return tag_of(t.name) == TagSet(t.tag); }));

// Calls `f` with each name of a field of names separated by white space (a term's tags or rules),
// in order, until it returns true; whether one did. Tag names and rules are ASCII codes or Chinese
// words, which split at ASCII spaces; a field with a byte that may start a wider space is split as
// Unicode says.
template <class F>
bool any_name(std::string_view names, F f) {
  if (std::ranges::any_of(names, [](char c) { return detail::may_start_wide_space(static_cast<unsigned char>(c)); })) {
    return lookup::any_white_space_piece(names, f);
  }
  size_t start = 0;
  for (size_t i = 0; i <= names.size(); ++i) {
    if (i < names.size() && !detail::is_ascii_space(names[i])) continue;
    if (i > start && f(names.substr(start, i - start))) return true;
    start = i + 1;
  }
  return false;
}

// What a term's tag field tells the order, read in one pass (each name hashed as it is split).
inline TagSet tags_of(std::string_view names) {
  TagSet set;
  uint32_t hash = detail::kHashStart;
  size_t start = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const char c = names[i];
    if (detail::may_start_wide_space(static_cast<unsigned char>(c))) {
      set = {};
      any_name(names, [&](std::string_view name) {
        set |= tag_of(name);
        return false;  // every name is read
      });
      return set;
    }
    if (!detail::is_ascii_space(c)) {
      hash = detail::hash_on(hash, c);
      continue;
    }
    if (i > start) set |= tag_of(names.substr(start, i - start), hash);
    start = i + 1;
    hash = detail::kHashStart;
  }
  if (start < names.size()) set |= tag_of(names.substr(start), hash);
  return set;
}

}  // namespace engine::ja::tags
