// Looks words up at points of sentences as the popup does (the captured text, the pointer on the
// point) on the shipped dictionaries as a first start imports them, and prints each point's first
// entry for judging (judged/respect_frames.tsv, judged/counted_words.tsv keep the rows with their
// verdicts). Each row of POINTS is a sentence and the text from the point on, tab-separated; each
// output row is the text from the point on up to the sentence's end and the first entry as
// headword【reading】; with --entries N, the first N entries, separated by " · ".
//
//   scanned_first_sweep [--entries N] RESOURCES POINTS [FOLDER]
//
// With FOLDER, the dictionary database is kept there and opened again by a later run instead of
// being imported anew.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "common/text.h"
#include "core/lookup.h"
#include "engine/engine.h"
#include "kana_first_words.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "scanned_first_sweep: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  size_t shown = 1;
  if (argc > 2 && std::string_view(argv[1]) == "--entries") {
    shown = std::max(1, std::atoi(argv[2]));
    argv += 2;
    argc -= 2;
  }
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: scanned_first_sweep [--entries N] RESOURCES POINTS [FOLDER]\n");
    return 2;
  }
  const fs::path resources = argv[1];
  auto rows = kana_first::rows_of(argv[2]);
  if (!rows) die(common::error_text(rows.error()));

  kana_first::with_shipped_engine("scanned_first_sweep", resources, argc == 4 ? argv[3] : nullptr,
                                  [&](const engine::Engine& engine) {
                                    for (const auto& row : *rows) {
                                      if (row.size() < 2) continue;
                                      const std::string& text = row[0];
                                      const size_t at = text.find(row[1]);
                                      if (at == std::string::npos) die("the point is not in its sentence: " + text);
                                      const size_t cursor = common::char_count(std::string_view(text).substr(0, at));
                                      const common::Json p =
                                          core::lookup_scanned_text(engine, text, cursor, "accessibility", false);
                                      std::string first;
                                      if (p.value("kind", "") == "terms") {
                                        const common::Json& entries = p["result"]["entries"];
                                        for (size_t i = 0; i < entries.size() && i < shown; ++i) {
                                          if (i > 0) first += " · ";
                                          first += entries[i].value("expression", "") + "【" +
                                                   entries[i].value("reading", "") + "】";
                                        }
                                      }
                                      if (first.empty()) first = "-";
                                      std::printf("%s\t%s\n", row[1].c_str(), first.c_str());
                                    }
                                  });
  return 0;
}
