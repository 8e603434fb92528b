// Looks every word of the JLPT lists N5 to N3 and of the 5,000 most frequent newspaper words up by
// its kana, alone and in a short sentence (kana_first_words.h), on the shipped dictionaries
// imported into a fresh database as a first start imports them, and prints the shares whose first entry is the word or one of
// at least its frequency as "name: value" lines (the coverage benchmark runs it). With --misses
// it writes the rows of the misses instead, for judging (judged/kana_first_misses.tsv).
//
//   kana_first_sweep RESOURCES JLPT_VOCABULARY FREQUENT_LIST [--misses]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"
#include "engine/engine.h"
#include "kana_first_words.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "kana_first_sweep: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (argc == 5 && std::string_view(argv[4]) != "--misses") || argc > 5) {
    std::fprintf(stderr, "usage: kana_first_sweep RESOURCES JLPT_VOCABULARY FREQUENT_LIST [--misses]\n");
    return 2;
  }
  const fs::path resources = argv[1];
  const bool list_misses = argc == 5;
  // The analyser is found through the resources folder.
  setenv("KIVOMAR_RESOURCES", resources.c_str(), 1);

  std::string tmpl = (fs::temp_directory_path() / "kivomar-kana-first-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) die("mkdtemp");
  const fs::path dir = tmpl;
  {
    auto engine = kana_first::open_as_shipped(dir, resources);
    if (!engine) die("opening the engine on the shipped dictionaries: " + common::error_text(engine.error()));
    auto jlpt = kana_first::read_jlpt(argv[2], {"N5", "N4", "N3"});
    if (!jlpt) die(common::error_text(jlpt.error()));
    auto frequent = kana_first::read_frequent(argv[3]);
    if (!frequent) die(common::error_text(frequent.error()));
    std::vector<kana_first::Word> words = std::move(*jlpt);
    words.insert(words.end(), frequent->begin(), frequent->end());
    const std::vector<kana_first::Result> results = kana_first::measure(**engine, words);
    if (list_misses) {
      for (const auto& row : kana_first::misses(results)) {
        std::string line;
        for (const std::string& cell : row) line += (line.empty() ? "" : "\t") + cell;
        std::printf("%s\n", line.c_str());
      }
    } else {
      using kana_first::Where;
      const std::vector<std::string> levels = {"N5", "N4", "N3"};
      std::printf("kana words of JLPT N5 to N3 and the 5,000 most frequent looked up: %zu\n", results.size());
      std::printf("JLPT N5 to N3 kana leading with the word or one as frequent, alone (%%): %.1f\n",
                  kana_first::share(results, "JLPT", Where::Alone, levels));
      std::printf("JLPT N5 to N3 kana leading with the word or one as frequent, in a sentence (%%): %.1f\n",
                  kana_first::share(results, "JLPT", Where::Sentence, levels));
      std::printf("5,000 most frequent words' kana leading with the word or one as frequent, alone (%%): %.1f\n",
                  kana_first::share(results, "frequent", Where::Alone));
      std::printf("5,000 most frequent words' kana leading with the word or one as frequent, in a sentence (%%): %.1f\n",
                  kana_first::share(results, "frequent", Where::Sentence));
      std::printf("kana lookups whose first entry of the word's length is neither: %zu\n",
                  kana_first::misses(results).size());
      std::printf("JLPT N5 to N3 kana in a sentence that a longer match (a name, mostly) leads: %zu\n",
                  kana_first::longer_first(results, "JLPT", Where::Sentence));
      std::printf("5,000 most frequent words' kana in a sentence that a longer match leads: %zu\n",
                  kana_first::longer_first(results, "frequent", Where::Sentence));
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
