// Writes the sentences of a half of the corpus in kana and looks each of their nouns, verbs and
// adjectives up as the popup does (kana_heldout.h), on the shipped dictionaries as a first start
// imports them, and prints the shares whose first entry is the word meant as "name: value" lines
// (the coverage benchmark runs it on the reported half). With --misses it writes the rows of the
// misses instead, for judging (judged/kana_heldout_misses.tsv).
//
//   kana_heldout_sweep RESOURCES SENTENCES [--misses] [--folder FOLDER]
//
// With FOLDER, the dictionary database is kept there and opened again by a later run instead of
// being imported anew.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "kana_first_words.h"
#include "kana_heldout.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  bool list_misses = false;
  const char* folder = nullptr;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--misses") {
      list_misses = true;
    } else if (arg == "--folder" && i + 1 < argc) {
      folder = argv[++i];
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    std::fprintf(stderr, "usage: kana_heldout_sweep RESOURCES SENTENCES [--misses] [--folder FOLDER]\n");
    return 2;
  }
  const fs::path resources(positional[0]);
  const fs::path sentences_path(positional[1]);
  const std::vector<std::string> sentences = kana_first::sentences_of("kana_heldout_sweep", sentences_path);
  kana_first::with_shipped_engine("kana_heldout_sweep", resources, folder, [&](const engine::Engine& engine) {
    const std::vector<kana_heldout::Looked> looked = kana_heldout::look_up_all(engine, sentences);
    if (list_misses) {
      for (const kana_heldout::Looked& l : looked) {
        if (!l.right) std::printf("%s\n", kana_heldout::miss_row(l).c_str());
      }
      return;
    }
    const std::string half = sentences_path.stem().string();
    std::printf("kana words of the %s half's sentences looked up: %zu\n", half.c_str(), looked.size());
    std::printf("kana words of the %s half leading with the word meant (%%): %.1f\n", half.c_str(),
                kana_heldout::share(looked));
    for (kana_heldout::Kind kind : kana_heldout::kKinds) {
      std::printf("kana %s of the %s half (%zu) leading with the word meant (%%): %.1f\n",
                  std::string(kana_heldout::kind_name(kind)).c_str(), half.c_str(), kana_heldout::count(looked, kind),
                  kana_heldout::share(looked, kind));
    }
  });
  return 0;
}
