// MeCab behind `engine::ja::Analyzer`: one shared model and tagger, a lattice per call taken from
// a small pool of idle ones.
#include "engine/ja/analyzer.h"

#include <mecab.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <utility>

#include "common/text.h"

namespace engine::ja {

namespace {

// MeCab reports errors through a message it keeps for the calling thread.
std::string mecab_error_message() {
  const char* message = MeCab::getLastError();
  if (message == nullptr || *message == '\0') return "MeCab failed without a message";
  return message;
}

// Idle lattices kept for later calls: enough for the threads that analyse at the same time.
constexpr size_t kIdleLattices = 4;

}  // namespace

void Analyzer::LatticeDeleter::operator()(MeCab::Lattice* lattice) const { delete lattice; }

Analyzer::LatticePtr Analyzer::take_lattice() const {
  {
    std::lock_guard lock(lattices_mutex_);
    if (!idle_lattices_.empty()) {
      LatticePtr lattice = std::move(idle_lattices_.back());
      idle_lattices_.pop_back();
      return lattice;
    }
  }
  return LatticePtr(model_->createLattice());
}

void Analyzer::give_back(LatticePtr lattice) const {
  std::lock_guard lock(lattices_mutex_);
  if (idle_lattices_.size() < kIdleLattices) idle_lattices_.push_back(std::move(lattice));
}

Analyzer::Analyzer(std::filesystem::path dic_dir, std::unique_ptr<MeCab::Model> model,
                   std::unique_ptr<MeCab::Tagger> tagger)
    : dic_dir_(std::move(dic_dir)), model_(std::move(model)), tagger_(std::move(tagger)) {}

// The lattices and the tagger refer to the model, so they go first.
Analyzer::~Analyzer() {
  idle_lattices_.clear();
  tagger_.reset();
  model_.reset();
}

common::Result<std::shared_ptr<Analyzer>> Analyzer::open(const std::filesystem::path& dic_dir) {
  const std::string dir = dic_dir.native();
  if (!common::is_valid_utf8(dir)) return common::fail("dictionary path is not UTF-8");
  if (dir.find('\0') != std::string::npos) return common::fail("dictionary path holds a NUL byte");

  // Arguments are handed over as a vector, so folder names with spaces need no quoting. "-r
  // /dev/null" gives MeCab an empty resource file: without it MeCab would read $MECABRC,
  // ~/.mecabrc or the system mecabrc, which may name another dictionary or a user dictionary.
  std::array<std::string, 5> args = {"kivomar", "-r", "/dev/null", "-d", dir};
  std::array<char*, 5> argv{};
  for (size_t i = 0; i < args.size(); ++i) argv[i] = args[i].data();
  std::unique_ptr<MeCab::Model> model(MeCab::Model::create(static_cast<int>(argv.size()), argv.data()));
  if (!model) return common::fail(mecab_error_message());
  std::unique_ptr<MeCab::Tagger> tagger(model->createTagger());
  if (!tagger) return common::fail(mecab_error_message());
  return std::shared_ptr<Analyzer>(new Analyzer(dic_dir, std::move(model), std::move(tagger)));
}

common::Result<std::vector<AnalyzerToken>> Analyzer::tokenize(std::string_view text) const {
  std::vector<AnalyzerToken> tokens;
  if (text.empty()) return tokens;
  // Creating a lattice allocates and clears MeCab's node pools, which costs about as much as the
  // analysis itself: lattices are reused. Setting the sentence clears what the last one held.
  LatticePtr lattice = take_lattice();
  if (!lattice) return common::fail(mecab_error_message());
  lattice->set_sentence(text.data(), text.size());
  if (!tagger_->parse(lattice.get())) {
    const char* what = lattice->what();
    return common::fail(what != nullptr && *what != '\0' ? std::string(what) : mecab_error_message());
  }
  // Node surfaces point into the sentence the lattice holds.
  const char* base = lattice->sentence();
  for (const MeCab::Node* node = lattice->bos_node(); node != nullptr; node = node->next) {
    if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
    AnalyzerToken token;
    // Offsets are passed on as MeCab gives them; `segment` checks them against the text before
    // it uses them, so a pointer outside the sentence becomes an out-of-range offset, not a read.
    const std::ptrdiff_t start = node->surface - base;
    token.byte_start = start < 0 ? text.size() + 1 : static_cast<size_t>(start);
    token.byte_end = token.byte_start + node->length;
    if (token.byte_end <= text.size()) token.surface.assign(text.substr(token.byte_start, node->length));
    token.features = split_features(node->feature != nullptr ? std::string_view(node->feature) : std::string_view());
    tokens.push_back(std::move(token));
  }
  give_back(std::move(lattice));
  return tokens;
}

std::vector<std::string> split_features(std::string_view feature) {
  std::vector<std::string> fields;
  if (feature.empty()) return fields;
  fields.reserve(9);  // as many as IPADIC gives
  size_t i = 0;
  while (true) {
    std::string field;
    if (i < feature.size() && feature[i] == '"') {
      ++i;
      while (i < feature.size()) {
        if (feature[i] == '"') {
          if (i + 1 < feature.size() && feature[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.push_back(feature[i++]);
      }
    }
    // The field unquoted, or anything between its closing quote and the next comma, which belongs
    // to it as well: taken whole.
    const size_t comma = std::min(feature.find(',', i), feature.size());
    field.append(feature.substr(i, comma - i));
    i = comma;
    fields.push_back(std::move(field));
    if (i >= feature.size()) break;
    ++i;  // the comma
  }
  return fields;
}

}  // namespace engine::ja
