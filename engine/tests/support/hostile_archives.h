// Hostile Yomitan archives: dictionaries a user might pick that push an importer or a renderer to
// its bounds, each one kind of excess at a time. The tests import them and the benchmarks measure
// importing and rendering them.
//
//   auto path = kvtest::write_hostile_archive(kvtest::HostileKind::LongRuby, dir / "ruby.zip");
//   auto tiny = kvtest::write_hostile_archive(kvtest::HostileKind::ManyBanks, dir / "banks.zip", 1000);
//
// Every case but ManyBanks holds terms under the headword kHostileHeadword (read kHostileReading),
// so a lookup of that word finds them; its title is "Hostile " and the case's name (HugeTitle: a
// title of `size` characters; ControlCharacters: followed by kControlTitleTail). Members are stored uncompressed, written as a stream, so even a
// million of them cost little memory and time to write.
//
// Threading: the functions touch only the file they are given; any thread may call them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace kvtest {

enum class HostileKind {
  DeepContent,       // structured content nested `size` levels deep
  WideContent,       // `size` sibling nodes in one structured glossary
  LongRuby,          // a ruby base of `size` kanji
  LongText,          // one unbroken text of `size` letters
  LongKana,          // one text of `size` kana
  ManyExamples,      // `size` example sentences in one glossary
  ManyRows,          // `size` rows of one headword in one bank
  ManyBanks,         // `size` empty term banks
  DuplicateMembers,  // two term banks of the same name (and `size` rows in each)
  HugeTitle,         // a title of `size` characters
  HugeIndexTexts,    // a revision, description, author, attribution and url of `size` characters each
  ControlCharacters, // direction overrides and control characters in the title and a glossary
  LongReading,       // a second row of the headword with a reading of `size` kana
  LoneSurrogate,     // a glossary holding the escape of half a surrogate pair (`size` is unused)
};

// One case: its kind, its name (the archive's title after "Hostile ", and the figure names of the
// benchmarks), the size it has unless told otherwise, and what that size counts.
struct HostileCase {
  HostileKind kind;
  std::string_view name;
  size_t size;
  std::string_view measure;
};

// Every case, in the order of HostileKind. The default sizes are those that hurt: each row stays
// under the importer's 1 MiB row limit and its 128 levels of nesting, so it is imported whole.
std::span<const HostileCase> hostile_cases();
const HostileCase& hostile_case(HostileKind kind);

// The headword and reading of the hostile terms.
inline constexpr std::string_view kHostileHeadword = "荒らし";
inline constexpr std::string_view kHostileReading = "あらし";

// What ControlCharacters puts after its title and into its glossary, as JSON string escapes: a
// right-to-left override that makes "gnp.exe" read "exe.png", an isolate, NUL, BEL, ESC and line
// breaks.
inline constexpr std::string_view kControlTitleTail = " ATK \\u202egnp.exe\\u0000\\u001b[31m\\r\\nnext";
inline constexpr std::string_view kControlGloss = "plain \\u202edesrever\\u2066 and \\u0007bell\\u001b[0m";

// The glossaries of the rows of DuplicateMembers' first and second bank: a lookup tells which of
// the two an importer read.
inline constexpr std::string_view kFirstDuplicateGloss = "from the first member";
inline constexpr std::string_view kSecondDuplicateGloss = "from the second member";

// Writes the archive of `kind` at `path`, with `size` in place of the case's default size, and
// returns `path`. Throws std::runtime_error when the file cannot be written.
std::filesystem::path write_hostile_archive(HostileKind kind, const std::filesystem::path& path,
                                            std::optional<size_t> size = std::nullopt);

}  // namespace kvtest
