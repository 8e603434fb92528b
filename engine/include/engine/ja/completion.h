// Search-box completion: headwords that begin with what has been typed.
//
// `Engine::complete` completes Japanese input from the enabled dictionaries (names dictionaries
// left out: the one imported from the shipped names archive, and any titled "JMnedict…") and English input from the shipped English dictionary, ranked, without the typed word
// itself. It never fails: errors are logged ("complete: …", target "engine") and give no
// suggestions.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// One suggestion; the command layer sends it as [word, detail].
struct Completion {
  // The headword.
  std::string word;
  // Japanese: the reading, empty when it equals the headword. English: the first 60 characters
  // of the Chinese translation with line feeds replaced by spaces.
  std::string detail;

  bool operator==(const Completion&) const = default;
};

namespace ja::completion {

// The file name of the shipped names archive: the dictionary imported from it (recorded under the
// key "bundled:" + this name) never gives suggestions, though lookups still use it.
inline constexpr std::string_view kShippedNamesArchive = "JMnedict.zip";

enum class InputKind { None, Japanese, English };

// Japanese when the text has a kana (U+3040–U+30FF) or CJK ideograph (U+3400–U+9FFF); else
// English when it has an ASCII letter; else none.
InputKind classify(std::string_view input);

// Whether Japanese input is too short to complete: all kana and fewer than two characters.
bool too_short(std::string_view input);

}  // namespace ja::completion

}  // namespace engine
