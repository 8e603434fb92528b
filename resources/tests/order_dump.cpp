// Prints every entry of many lookups in the order the popup shows them, one line per lookup, so
// that two builds can be compared byte for byte where a change must not move any entry: every
// word of the JLPT lists (resources/data/jlpt/vocabulary.tsv) and of the 5,000 most frequent words
// (resources/tests/wordlists/frequent5000.tsv) looked up alone, in kana and as written, and every
// point of the judged Japanese passages and kana sentences looked up in its line, as the popup
// looks a point of captured text up (core::lookup_scanned_text). The last line counts the lookups.
//
//   order_dump RESOURCES JLPT_VOCABULARY FREQUENT_LIST PASSAGES... [--keep FOLDER]
//
// With --keep FOLDER, the dictionary database is kept there and opened again by a later run
// instead of being imported anew.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/text.h"
#include "core/lookup.h"
#include "engine/engine.h"
#include "kana_first_words.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "order_dump: %s\n", what.c_str());
  std::exit(1);
}

// The entries of one payload as "expression【reading】length", place by place.
std::string entries_of(const common::Json& payload) {
  if (payload.value("kind", "") != "terms") return "(" + payload.value("kind", std::string("none")) + ")";
  std::string out;
  size_t place = 0;
  for (const common::Json& e : payload["result"]["entries"]) {
    out += "\t" + std::to_string(place++) + ":" + e.value("expression", "") + "【" + e.value("reading", "") + "】" +
           std::to_string(e.value("sourceLength", size_t{0}));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* kept = nullptr;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--keep") {
      kept = argv[i + 2];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      break;
    }
  }
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: order_dump RESOURCES JLPT_VOCABULARY FREQUENT_LIST PASSAGES... [--keep FOLDER]\n");
    return 2;
  }
  const fs::path resources = args[0];
  auto jlpt = kana_first::read_jlpt(args[1], {"N5", "N4", "N3", "N2", "N1"});
  if (!jlpt) die(common::error_text(jlpt.error()));
  auto frequent = kana_first::read_frequent(args[2]);
  if (!frequent) die(common::error_text(frequent.error()));
  std::vector<std::string> lines;
  for (size_t i = 3; i < args.size(); ++i) {
    auto rows = kana_first::rows_of(args[i]);
    if (!rows) die(common::error_text(rows.error()));
    for (const auto& row : *rows) {
      if (!row.empty()) lines.push_back(row.front());
    }
  }

  kana_first::with_shipped_engine("order_dump", resources, kept, [&](const engine::Engine& engine) {
    size_t lookups = 0;
    std::set<std::string> seen;
    auto alone = [&](const std::string& text) {
      if (text.empty() || !seen.insert(text).second) return;
      ++lookups;
      std::printf("%s%s\n", text.c_str(),
                  entries_of(core::lookup_scanned_text(engine, text, 0, "accessibility", false)).c_str());
    };
    for (const auto* list : {&*jlpt, &*frequent}) {
      for (const kana_first::Word& w : *list) {
        alone(w.kana);
        for (const std::string& s : w.spellings) alone(s);
      }
    }
    for (const std::string& line : lines) {
      const size_t length = common::char_count(line);
      for (size_t cursor = 0; cursor < length; ++cursor) {
        ++lookups;
        std::printf("%s@%zu%s\n", line.c_str(), cursor,
                    entries_of(core::lookup_scanned_text(engine, line, cursor, "accessibility", false)).c_str());
      }
    }
    std::printf("lookups: %zu\n", lookups);
  });
  return 0;
}
