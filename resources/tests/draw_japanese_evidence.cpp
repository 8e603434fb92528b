// Draws the word counts of real text (data/tanaka_ja/usage.tsv) from sentences of real text:
// each sentence read by the analyser as the engine reads it (IPADIC, the sentence analysis's
// words), each word counted by its dictionary form and that form's reading, and with each key of
// what stands around it (engine/ja/evidence.h). Every word is written; a context, and a word and a
// context together, only where met at least twice. Only counts are written, no text.
//
//   draw_japanese_evidence IPADIC_FOLDER SENTENCES OUT
//
// SENTENCES holds one sentence a line: the whole development half of the corpus, as
// tests/draw_tanaka_halves.py --whole-development writes it (never the reported half).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <algorithm>
#include <vector>

#include "common/error.h"
#include "common/system.h"
#include "engine/ja/analyzer.h"
#include "engine/ja/evidence.h"
#include "engine/ja/segment.h"
#include "engine/ja/sentence.h"

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "draw_japanese_evidence: %s\n", what.c_str());
  std::exit(1);
}

constexpr int64_t kMinTogether = 2;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: draw_japanese_evidence IPADIC_FOLDER SENTENCES OUT\n");
    return 2;
  }
  auto analyzer = engine::ja::Analyzer::open(argv[1]);
  if (!analyzer) die(common::error_text(analyzer.error()));
  auto text = common::read_file(argv[2]);
  if (!text) die(common::error_text(text.error()));

  using Word = engine::ja::evidence::WordKey;
  std::map<Word, int64_t> words;
  std::map<std::string, int64_t> contexts;
  std::map<std::pair<std::string, Word>, int64_t> pairs;
  int64_t total = 0, sentences = 0;
  for (std::string_view rest = *text; !rest.empty();) {
    const size_t end = rest.find('\n');
    const std::string_view sentence = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (sentence.empty()) continue;
    ++sentences;
    auto tokens = engine::ja::segment(**analyzer, sentence);
    if (!tokens) die(common::error_text(tokens.error()));
    const std::vector<engine::ja::SentenceWord> analysed = engine::ja::sentence::analyze_tokens(*tokens);
    for (size_t i = 0; i < analysed.size(); ++i) {
      const auto first = std::find_if(tokens->begin(), tokens->end(),
                                      [&](const engine::ja::Token& t) { return t.start == analysed[i].start; });
      if (first == tokens->end()) continue;
      const Word word = engine::ja::evidence::word_of(analysed[i], *first);
      if (word.form.empty() || word.reading.empty()) continue;
      ++total;
      ++words[word];
      for (const std::string& key : engine::ja::evidence::context_keys(engine::ja::evidence::around_word(analysed, i))) {
        ++contexts[key];
        ++pairs[{key, word}];
      }
    }
  }

  std::ofstream out(argv[3]);
  if (!out) die(std::string("cannot write ") + argv[3]);
  out << "# Word counts of " << sentences << " sentences of the development half of the Tanaka Corpus's Japanese side\n"
      << "# (CC BY 2.0 FR, see README), drawn by resources/tests/draw_japanese_evidence.cpp.\n"
      << "# N: words counted; w: form, reading, class, uses; c: context, words counted in it (at least "
      << kMinTogether << ");\n# p: context, form, reading, class, uses in it (at least " << kMinTogether << ").\n";
  out << "N\t" << total << "\n";
  for (const auto& [w, n] : words) out << "w\t" << w.form << "\t" << w.reading << "\t" << w.rule_class << "\t" << n << "\n";
  for (const auto& [key, n] : contexts) {
    if (n >= kMinTogether) out << "c\t" << key << "\t" << n << "\n";
  }
  for (const auto& [p, n] : pairs) {
    if (n >= kMinTogether) {
      out << "p\t" << p.first << "\t" << p.second.form << "\t" << p.second.reading << "\t" << p.second.rule_class << "\t"
          << n << "\n";
    }
  }
  std::printf("%lld sentences, %lld words, %zu distinct, %zu contexts\n", static_cast<long long>(sentences),
              static_cast<long long>(total), words.size(), contexts.size());
  return 0;
}
