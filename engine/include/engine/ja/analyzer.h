// The Japanese morphological analyser: MeCab over a compiled IPADIC dictionary folder.
//
// `Analyzer::open` loads the dictionary from the folder it is given (never from a system or user
// mecabrc, never with a user dictionary) in MeCab's normal mode, in which compound words are not
// decomposed. `tokenize` cuts a text into the analyser's tokens with their byte offsets and their
// IPADIC feature fields; `engine::ja::segment` (segment.h) turns those into `Token` records with
// character offsets, which is what the rest of the engine uses.
//
// Ownership and threads: an `Analyzer` is immutable after `open` and is shared by reference
// counting. The MeCab model and tagger are shared; every `tokenize` call works in a lattice of its
// own, taken from a small pool of idle lattices under a short lock and given back after, so any
// number of threads may call it at the same time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace MeCab {
class Lattice;
class Model;
class Tagger;
}  // namespace MeCab

namespace engine::ja {

// One token as the analyser reports it.
struct AnalyzerToken {
  // The token's text, a copy of input bytes [byte_start, byte_end).
  std::string surface;
  // Byte offsets of the token within the analysed text (UTF-8, end exclusive). MeCab emits no
  // whitespace tokens, so consecutive tokens may leave gaps between them.
  size_t byte_start = 0;
  size_t byte_end = 0;
  // The feature fields in IPADIC order: 0 part of speech, 1-3 part-of-speech details,
  // 4 conjugation type, 5 conjugation form, 6 base form, 7 reading (katakana), 8 pronunciation.
  // "*" marks a field that does not apply. Words missing from the dictionary get fewer fields
  // (IPADIC gives them seven, without reading and pronunciation).
  std::vector<std::string> features;
};

class Analyzer {
 public:
  // Loads the compiled dictionary in `dic_dir` (the folder that holds sys.dic, matrix.bin,
  // char.bin, unk.dic and dicrc). Errors: "dictionary path is not UTF-8" when the path is not
  // valid UTF-8; otherwise MeCab's own message (such as "no such file or directory:
  // <dir>/dicrc"). The caller adds the context naming the folder ("load IPADIC from <dir>").
  static common::Result<std::shared_ptr<Analyzer>> open(const std::filesystem::path& dic_dir);

  ~Analyzer();
  Analyzer(const Analyzer&) = delete;
  Analyzer& operator=(const Analyzer&) = delete;

  // The tokens of `text` in text order. An empty text gives no tokens. Fails only when MeCab
  // fails on the text (its message is the error).
  common::Result<std::vector<AnalyzerToken>> tokenize(std::string_view text) const;

  // The folder the dictionary was loaded from.
  const std::filesystem::path& dictionary_dir() const { return dic_dir_; }

 private:
  Analyzer(std::filesystem::path dic_dir, std::unique_ptr<MeCab::Model> model,
           std::unique_ptr<MeCab::Tagger> tagger);

  struct LatticeDeleter {
    void operator()(MeCab::Lattice* lattice) const;
  };
  using LatticePtr = std::unique_ptr<MeCab::Lattice, LatticeDeleter>;
  // An idle lattice, or a new one (null when MeCab cannot make one).
  LatticePtr take_lattice() const;
  // Keeps a lattice whose analysis succeeded for a later call, while the pool has room.
  void give_back(LatticePtr lattice) const;

  std::filesystem::path dic_dir_;
  std::unique_ptr<MeCab::Model> model_;
  std::unique_ptr<MeCab::Tagger> tagger_;
  mutable std::mutex lattices_mutex_;
  mutable std::vector<LatticePtr> idle_lattices_;
};

// Splits one MeCab feature line into its fields. Fields are separated by ","; a field wrapped in
// double quotes may hold commas, and "" inside it stands for one quote.
std::vector<std::string> split_features(std::string_view feature);

}  // namespace engine::ja
