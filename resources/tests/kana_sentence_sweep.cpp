// Reads sentences written in kana as a beginner's text writes them (judged/kana_sentences.txt, one
// a line) with the sentence view on the shipped dictionaries as a first start imports them, and
// prints one row per word for judging: sentence number, word number, word, and the entry and gloss
// the view gives it (judged/kana_sentences.tsv keeps the rows with their verdicts). With --popup,
// one row per content word the view reads otherwise than the popup at its start: sentence number,
// word number, word, the view's entry and the popup's first entry (judged/kana_sentences_popup.tsv).
//
//   kana_sentence_sweep [--popup] RESOURCES SENTENCES [FOLDER]
//
// With FOLDER, the dictionary database is kept there and opened again by a later run instead of
// being imported anew.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"
#include "engine/engine.h"
#include "kana_first_words.h"
#include "sentence_view_rows.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "kana_sentence_sweep: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const bool popup = argc > 1 && std::string_view(argv[1]) == "--popup";
  if (popup) {
    --argc;
    ++argv;
  }
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: kana_sentence_sweep [--popup] RESOURCES SENTENCES [FOLDER]\n");
    return 2;
  }
  const fs::path resources = argv[1];
  auto rows = kana_first::rows_of(argv[2]);
  if (!rows) die(common::error_text(rows.error()));

  kana_first::with_shipped_engine("kana_sentence_sweep", resources, argc == 4 ? argv[3] : nullptr,
                                  [&](const engine::Engine& engine) {
                                    size_t number = 0;
                                    for (const auto& row : *rows) {
                                      if (row.empty()) continue;
                                      ++number;
                                      if (popup) {
                                        for (const auto& d : sentence_view_rows::popup_differences(engine, row.front())) {
                                          std::printf("%zu\t%zu\t%s\t%s\t%s\n", number, d.number, d.word.c_str(),
                                                      d.view.c_str(), d.popup.c_str());
                                        }
                                        continue;
                                      }
                                      size_t word = 0;
                                      for (const auto& [surface, reading] : sentence_view_rows::words_of(engine, row.front())) {
                                        std::printf("%zu\t%zu\t%s\t%s\n", number, ++word, surface.c_str(), reading.c_str());
                                      }
                                    }
                                  });
  return 0;
}
