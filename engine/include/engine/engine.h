// The engine object: the one way the rest of the system reaches the dictionaries.
//
// An `Engine` owns the connection to the dictionary database `kivomar.db`, the optional Japanese
// analyser (MeCab with a compiled IPADIC), the list of enabled dictionaries, the optional read-only
// databases shipped with the application (`en-dict.db`, `en-audio.db`, found next to each other),
// the optional JLPT levels read into memory from `jlpt.db` beside them and the optional in-memory
// word graph loaded from `idea.db`. It is opened once at start-up
// (`Engine::open`) and shared by reference count between every thread that looks words up, imports
// dictionaries or serves the front end; it is never copied. An `Engine` exists only fully opened;
// afterwards only `dicts` changes (each reload replaces it whole) and the database's contents.
//
// Locks (each field that changes or is a connection has its own mutex):
//   * `db`, `dicts`, `en_dict` and `en_audio` are each behind their own mutex; `segmenter`, `jlpt`,
//     `usage`, `idea` and `path` are immutable and read without a lock; `lookup_cache` and `kanji_readings`
//     belong to `db` and are used only under its lock.
//   * An operation that needs both the database and the enabled list takes `db` first and `dicts`
//     second. `reload_dictionaries` releases `db` before it takes `dicts`. Every other lock
//     (`en_dict`, `en_audio`, or `db` alone) is taken while holding no other engine lock.
//   * Imports write through connections of their own on `path`; write-ahead logging lets lookups
//     through `db` go on meanwhile and see the new dictionary after the import's commit and reload.
//
// Operations are declared here and defined beside their logic: the store, the dictionary list and
// the imports in engine/src (engine.cpp, dictionaries.cpp, import_drivers.cpp); the Japanese lookups
// with engine::ja; the English lookups with engine::english; the word-graph forwards with
// engine::graph. The record types those operations return are defined in their own modules'
// headers; include those to use the results.
//
// Every operation may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/sqlite.h"
#include "engine/db/locked.h"
#include "engine/import/yomitan.h"

namespace engine {

namespace ja {
class Analyzer;       // engine/ja/analyzer.h: MeCab over a compiled IPADIC folder
namespace furigana {
class KanjiReadingCache;  // engine/ja/furigana.h: kanji readings kept between lookups
}
namespace lookup {
class LookupCache;  // engine/ja/meta.h: the tag table kept between lookups
class MetaRowsKept;  // engine/ja/meta.h: metadata rows a caller keeps for its own lookups
class JlptLevels;   // engine/ja/jlpt.h: the JLPT levels of jlpt.db
}
namespace evidence {
class ShippedCounts;  // engine/ja/evidence.h: how often real text uses Japanese words
}
struct LookupResult;  // result of a Japanese term lookup
struct SentenceWord;  // one word of an analysed sentence
}  // namespace ja

namespace english {
struct EnglishEntry;  // one English word or phrase entry
struct EnglishGloss;  // one Chinese-to-English match
}  // namespace english

namespace graph {
class IdeaGraph;  // the word-relation graph loaded from idea.db
struct Concept;   // one node of the graph
struct IdeaMap;   // the map of a word's ranked neighbours
}  // namespace graph

struct KanjiEntry;  // one kanji entry of one dictionary
struct Completion;  // one search-box suggestion

// One enabled dictionary, as the lookups take their order and set of dictionaries from it.
struct DictInfo {
  int64_t id = 0;
  std::string title;
  int64_t priority = 0;

  bool operator==(const DictInfo&) const = default;
};

// One row of the full dictionary list.
// JSON keys: id, title, revision, description, enabled, priority, termCount, kanjiCount.
struct DictionarySummary {
  int64_t id = 0;
  std::string title;
  std::optional<std::string> revision;
  std::optional<std::string> description;
  bool enabled = true;
  int64_t priority = 0;
  int64_t term_count = 0;
  int64_t kanji_count = 0;

  bool operator==(const DictionarySummary&) const = default;
};

// Progress of a user's import: done = 1-based position of the bank file just finished, total =
// number of bank files. Called on the importing thread after each bank file.
using ImportProgress = std::function<void(uint32_t done, uint32_t total)>;
// Progress of the shipped-dictionary import: the same, with the dictionary's title.
using BundledImportProgress = std::function<void(const std::string& title, uint32_t done, uint32_t total)>;

// The current wall-clock time in whole seconds since the Unix epoch; 0 before 1970.
int64_t now_unix();
// The same for a given instant (for tests of the clamp).
int64_t unix_seconds(std::chrono::system_clock::time_point t);

// The compiled-dictionary folders tried for the analyser, in order: `<resources>/ipadic`, then the
// folder of Debian's mecab-ipadic-utf8.
std::vector<std::filesystem::path> ipadic_candidates();
// The first candidate that holds the marker file "sys.dic" (any entry that can be stat-ed,
// following links); none when no candidate does.
std::optional<std::filesystem::path> find_ipadic(const std::vector<std::filesystem::path>& candidates);

class Engine {
  struct Private {};

 public:
  using Connection = db::Locked<common::sql::Database>;

  // Opens the engine with the analyser folder found among `ipadic_candidates()`.
  static common::Result<std::shared_ptr<Engine>> open(const std::filesystem::path& db_path,
                                                      const std::filesystem::path& en_dict_path);
  // Opens the dictionary database (an error when it cannot be opened or its enabled list cannot be
  // read); every other missing piece is logged as a warning and left absent.
  static common::Result<std::shared_ptr<Engine>> open_with(const std::filesystem::path& db_path,
                                                           const std::filesystem::path& en_dict_path,
                                                           const std::optional<std::filesystem::path>& ipadic_dir);

  explicit Engine(Private);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // ---- fields, in declaration order ----

  // The dictionary database file; the import drivers open their own connections on it.
  std::filesystem::path path;
  // The engine's read-write connection to the dictionary database.
  std::unique_ptr<Connection> db;
  // The Japanese analyser; null when it could not be created.
  std::shared_ptr<ja::Analyzer> segmenter;
  // The enabled dictionaries, highest priority first, as last read by `reload_dictionaries`.
  db::Locked<std::vector<DictInfo>> dicts;
  // Shipped read-only databases; null when missing or unopenable.
  std::unique_ptr<Connection> en_dict;
  std::unique_ptr<Connection> en_audio;
  // The JLPT levels of the shipped `jlpt.db`, read whole at open (every lookup asks for the level
  // of each of its entries); null when the file is missing or its table cannot be read.
  std::shared_ptr<const ja::lookup::JlptLevels> jlpt;
  // How often the sentences of a corpus use Japanese words, alone and beside others (the shipped
  // `ja-usage.tsv` beside the English dictionary), read when a lookup first asks (thread-safe);
  // null when the file is missing.
  std::shared_ptr<const ja::evidence::ShippedCounts> usage;
  // Where the word graph's file idea.db was looked for (beside the English dictionary): whether it
  // is there tells a missing graph from a damaged one.
  std::filesystem::path idea_path;
  // The word graph; null when idea.db could not be loaded. A file that keeps the graph laid out is
  // only looked at here; the graph reads its block when it is first asked something.
  std::shared_ptr<const graph::IdeaGraph> idea;

  // What the term and kanji lookups keep of `db` between calls (its tag table); read again when
  // the database changes. Used only under the lock of `db`.
  std::unique_ptr<ja::lookup::LookupCache> lookup_cache;
  // The kanji readings the furigana of the term lookups read from `db`, kept between calls while
  // the database and the enabled list stay the same. Used only under the lock of `db`.
  std::unique_ptr<ja::furigana::KanjiReadingCache> kanji_readings;

  // ---- metadata ----

  // The text value of `meta` row `key`, none without a row; a non-text value is an error.
  common::Result<std::optional<std::string>> meta_get(std::string_view key) const;
  common::Result<void> meta_set(std::string_view key, std::string_view value) const;

  // A copy of the enabled list.
  std::vector<DictInfo> enabled_dictionaries() const;

  // ---- dictionary list ----

  // Every dictionary, enabled or not, highest priority first.
  common::Result<std::vector<DictionarySummary>> list_dictionaries() const;
  common::Result<void> set_dictionary_enabled(int64_t id, bool enabled) const;
  // Renumbers the named dictionaries n..1 in list order, all in one transaction, then reloads.
  common::Result<void> set_dictionary_order(const std::vector<int64_t>& ids) const;
  // Deletes a dictionary and (by cascade) all of its rows, then reloads.
  common::Result<void> delete_dictionary(int64_t id) const;
  // Rereads `dicts` from the table. Reloads are serialised, so after the last change the list
  // always matches the table.
  common::Result<void> reload_dictionaries() const;

  // ---- imports ----

  // Imports one archive the user chose, on a connection of its own.
  common::Result<import::ImportSummary> import_dictionary(const std::filesystem::path& archive,
                                                          const ImportProgress& progress) const;
  // Brings the archives shipped with the application up to date: imports new archives and new
  // revisions (keeping the user's priority and enabled state), adopts dictionaries of the same
  // title, skips current ones. One archive failing is logged and does not stop the others; it is
  // tried again at the next start. Returns the summaries of the archives imported now, in the
  // order of `archives`.
  //
  // `archives` come in the order of their priority, lowest first. They are imported in the order
  // `import_order` gives (indexes into `archives`; all of them in their order when empty), so the
  // dictionaries lookups need most come in first. Each new dictionary goes, in its own import's
  // transaction, just below the dictionaries of the archives after its own that are there (on top
  // when none is): the shipped dictionaries stand in the order of `archives` after every archive,
  // whenever the process is stopped. A database written before is put back in that order once.
  common::Result<std::vector<import::ImportSummary>> import_bundled_dictionary(
      const std::vector<std::filesystem::path>& archives, const BundledImportProgress& progress,
      const std::vector<size_t>& import_order = {}) const;

  // ---- Japanese lookups (engine::ja and the kanji and completion modules) ----

  // What `lookup_terms` reads of each entry: all that a popup shows (`Full`), or only what decides
  // the entries and their order, their headwords, readings, senses, tags, frequencies and JLPT
  // levels (`ForOrder`: no furigana, pitch accents or word-graph id), for a caller that reads which
  // words a text holds and shows none of the rest. The entries and their order are the same. A
  // caller that looks up many texts of one sentence may keep the metadata rows its lookups read
  // (`kept`), which each headword's rows are then read into once.
  enum class EntryDetail { Full, ForOrder };
  common::Result<ja::LookupResult> lookup_terms(std::string_view text, EntryDetail detail = EntryDetail::Full,
                                                ja::lookup::MetaRowsKept* kept = nullptr) const;
  common::Result<std::vector<KanjiEntry>> lookup_kanji(std::string_view character) const;
  common::Result<std::vector<ja::SentenceWord>> analyze_sentence(std::string_view text) const;
  std::vector<Completion> complete(std::string_view text, size_t limit) const;

  // ---- English (engine::english) ----

  common::Result<std::vector<english::EnglishEntry>> lookup_english(std::string_view text) const;
  // A word as a user or an AI client gives it: `lookup_english` of the word as written and, when
  // that finds nothing, of its lower case ("Apple" at the start of a sentence is "apple").
  common::Result<std::vector<english::EnglishEntry>> lookup_english_word(std::string_view word) const;
  common::Result<std::vector<english::EnglishEntry>> lookup_english_phrases(std::string_view text,
                                                                             size_t index) const;
  common::Result<std::vector<english::EnglishGloss>> english_for_chinese(std::string_view text, size_t limit) const;
  common::Result<std::optional<std::vector<uint8_t>>> english_recording(std::string_view word) const;

  // ---- word-graph forwards (engine::graph): none or empty without a graph; no lock ----

  std::optional<graph::Concept> idea_word(std::string_view id) const;
  std::optional<graph::Concept> idea_random() const;
  std::vector<graph::Concept> idea_search_in(std::string_view query, size_t limit, bool english) const;
  std::optional<graph::IdeaMap> idea_map(std::string_view id, bool english) const;
  std::vector<graph::Concept> japanese_for_chinese(std::string_view text, size_t limit) const;
  std::vector<graph::Concept> japanese_for_english(std::string_view word, size_t limit) const;

 private:
  // Serialises reloads of `dicts` (taken before `db`, never while holding `db` or `dicts`).
  mutable std::mutex reload_mutex_;
};

}  // namespace engine
