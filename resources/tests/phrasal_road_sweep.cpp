// Looks English sentences up through the popup's road (the whole sentence as captured text, the
// pointer on the first letter of a word) and tells whether the first entry is the reading meant:
// the phrasal verb, or the plain verb where the sentence reads the words literally
// (tests/english_phrasal/README). Each row of ROWS is a sentence, the word pointed at as written, the
// phrasal verb found there, "together" or "split", and the reading meant, tab-separated. Prints
// each row with the first entry, its first line and "right" or "wrong" (with --misses only the
// wrong ones), then the shares: all rows, the rows standing together, the split ones.
//
//   phrasal_road_sweep RESOURCES ROWS [--misses]
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  std::fprintf(stderr, "phrasal_road_sweep: %s\n", what.c_str());
  std::exit(1);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The byte offset of the first standing of a word as a whole word of the text, ignoring the case of
// ASCII letters ("Getting up early" for "getting").
size_t word_at(std::string_view written, std::string_view word) {
  const std::string text = common::to_lower(written);
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !is_letter(text[at - 1]);
    const bool ends = at + word.size() == text.size() || !is_letter(text[at + word.size()]);
    if (starts && ends) return at;
  }
  return std::string_view::npos;
}

struct Share {
  size_t right = 0, all = 0;
  void add(bool ok) {
    all += 1;
    right += ok ? 1 : 0;
  }
  double percent() const { return all == 0 ? 0.0 : 100.0 * static_cast<double>(right) / static_cast<double>(all); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--misses") != 0)) {
    std::fprintf(stderr, "usage: phrasal_road_sweep RESOURCES ROWS [--misses]\n");
    return 2;
  }
  const fs::path resources = argv[1];
  const bool misses_only = argc == 4;
  auto rows = kana_first::rows_of(argv[2]);
  if (!rows) die(common::error_text(rows.error()));

  // English lookups read en-dict.db alone: the dictionary database starts empty.
  std::string tmpl = (fs::temp_directory_path() / "kivomar-phrasal-road-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) die("mkdtemp");
  Share all, together, split;
  {
    auto engine = engine::Engine::open(fs::path(tmpl) / "kivomar.db", resources / "en-dict.db");
    if (!engine) die("opening the engine: " + common::error_text(engine.error()));
    for (const auto& row : *rows) {
      if (row.size() < 5 || row[4].empty()) die("a row without the reading meant: " + (row.empty() ? "" : row[0]));
      const std::string& text = row[0];
      const size_t at = word_at(text, row[1]);
      if (at == std::string::npos) die("the word is not in its sentence: " + text);
      const size_t cursor = common::char_count(std::string_view(text).substr(0, at));
      const common::Json p = core::lookup_scanned_text(**engine, text, cursor, "accessibility", true);
      std::string first = "-", line;
      if (p.value("kind", "") == "english" && !p["entries"].empty()) {
        const common::Json& e = p["entries"][0];
        first = e.value("word", "");
        if (!e["translation"].empty()) line = e["translation"][0].get<std::string>();
      }
      // Strictly: the form's own headword ("gone" adj.) is not the plain verb meant.
      const std::string& meant = row[4];
      const bool ok = first == meant;
      all.add(ok);
      (row[3] == "split" ? split : together).add(ok);
      if (!ok || !misses_only) {
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", text.c_str(), row[1].c_str(), meant.c_str(), first.c_str(),
                    line.c_str(), ok ? "right" : "wrong");
      }
    }
  }
  std::error_code ec;
  fs::remove_all(tmpl, ec);
  std::printf("first entry the reading meant: %.1f %% of %zu (together %.1f %% of %zu, split %.1f %% of %zu)\n",
              all.percent(), all.all, together.percent(), together.all, split.percent(), split.all);
  return 0;
}
