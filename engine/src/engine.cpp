// The engine object: opening it with its optional parts, the metadata accessors and the clock.
#include "engine/engine.h"

#include <sys/stat.h>

#include "common/log.h"
#include "common/system.h"
#include "common/text.h"
#include "engine/db/database.h"

#include "engine/ja/analyzer.h"
#include "engine/ja/furigana.h"
#include "engine/ja/evidence.h"
#include "engine/ja/jlpt.h"
#include "engine/ja/meta.h"
#include "engine/graph/idea_graph.h"

namespace engine {

namespace fs = std::filesystem;
using common::Result;

namespace {

constexpr const char* kLog = "engine";

// Debian's mecab-ipadic-utf8 installs its compiled dictionary here.
constexpr const char* kSystemIpadic = "/var/lib/mecab/dic/ipadic-utf8";

// Creates the analyser from a compiled dictionary folder.
Result<std::shared_ptr<ja::Analyzer>> create_analyzer(const std::optional<fs::path>& dir) {
  if (!dir) return common::fail("ipadic directory not found");
  if (!common::is_valid_utf8(dir->native())) return common::fail("dictionary path is not UTF-8");
  auto analyzer = ja::Analyzer::open(*dir);
  if (!analyzer)
    return std::unexpected(std::move(analyzer).error().context(fmt::format("load IPADIC from {}", dir->string())));
  return std::move(*analyzer);
}

// A shipped read-only database: opened without create; any failure leaves the field absent.
std::unique_ptr<Engine::Connection> open_optional_db(const fs::path& path) {
  common::sql::OpenOptions options;
  options.mode = common::sql::OpenMode::ReadOnly;
  options.busy_timeout_ms = 5000;
  options.statement_cache = 16;
  auto db = common::sql::Database::open(path.string(), options);
  if (db) {
    // SQLite opens lazily: read the schema once so a file that is not a database counts as
    // unopenable here rather than failing every later lookup.
    auto check = (*db)->exec("SELECT 1 FROM sqlite_master LIMIT 1");
    if (!check) db = std::unexpected(std::move(check).error());
  }
  if (!db) {
    common::log::warn(kLog, "{} unavailable: {}", path.string(), common::error_text(db.error()));
    return nullptr;
  }
  return std::make_unique<Engine::Connection>(std::move(*db));
}

// The JLPT levels of the shipped `jlpt.db`; null (with a warning) when it cannot be opened or read.
std::shared_ptr<const ja::lookup::JlptLevels> load_jlpt_levels(const fs::path& path) {
  auto conn = open_optional_db(path);
  if (!conn) return nullptr;
  auto levels = ja::lookup::JlptLevels::load(*conn->lock());
  if (!levels) {
    common::log::warn(kLog, "{} unavailable: {}", path.string(), common::error_text(levels.error()));
    return nullptr;
  }
  return std::make_shared<const ja::lookup::JlptLevels>(std::move(*levels));
}

std::shared_ptr<const graph::IdeaGraph> load_idea_graph(const fs::path& path) {
  auto loaded = graph::IdeaGraph::load(path);
  if (!loaded) {
    common::log::warn(kLog, "{} unavailable: {}", path.string(), common::error_text(loaded.error()));
    return nullptr;
  }
  auto g = std::make_shared<const graph::IdeaGraph>(std::move(*loaded));
  common::log::info(kLog, "idea graph: {} words ({})", g->stated_concepts(), g->revision());
  return g;
}

}  // namespace

int64_t unix_seconds(std::chrono::system_clock::time_point t) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<int64_t>(s);
}

int64_t now_unix() { return unix_seconds(std::chrono::system_clock::now()); }

std::vector<fs::path> ipadic_candidates() { return {common::resources_dir() / "ipadic", fs::path(kSystemIpadic)}; }

std::optional<fs::path> find_ipadic(const std::vector<fs::path>& candidates) {
  for (const auto& dir : candidates) {
    struct stat st;
    if (::stat((dir / "sys.dic").c_str(), &st) == 0) return dir;
  }
  return std::nullopt;
}

Result<std::shared_ptr<Engine>> Engine::open(const fs::path& db_path, const fs::path& en_dict_path) {
  return open_with(db_path, en_dict_path, find_ipadic(ipadic_candidates()));
}

Result<std::shared_ptr<Engine>> Engine::open_with(const fs::path& db_path, const fs::path& en_dict_path,
                                                  const std::optional<fs::path>& ipadic_dir) {
  auto conn = KV_TRY(db::open(db_path));
  // Lookups read a few pages of the indexes and of the terms per entry from all over the file; a
  // page cache of 16 MiB (SQLite's default is 2) keeps the ones in use instead of reading them from
  // the file again. A failure only leaves the default.
  (void)conn->exec("PRAGMA cache_size = -16384");
  auto engine = std::make_shared<Engine>(Private{});
  engine->db = std::make_unique<Connection>(std::move(conn));
  engine->lookup_cache = std::make_unique<ja::lookup::LookupCache>();
  engine->kanji_readings = std::make_unique<ja::furigana::KanjiReadingCache>();

  auto analyzer = create_analyzer(ipadic_dir);
  if (analyzer) {
    engine->segmenter = std::move(*analyzer);
  } else {
    common::log::warn(kLog, "Japanese analyzer unavailable: {}", common::error_text(analyzer.error()));
  }

  engine->path = db_path;
  fs::path folder = en_dict_path.parent_path();
  engine->en_dict = open_optional_db(en_dict_path);
  engine->en_audio = open_optional_db(folder / "en-audio.db");
  engine->jlpt = load_jlpt_levels(folder / "jlpt.db");
  if (std::error_code ec; fs::exists(folder / "ja-usage.tsv", ec)) {
    engine->usage = std::make_shared<const ja::evidence::ShippedCounts>(folder / "ja-usage.tsv");
  }
  engine->idea_path = folder / "idea.db";
  engine->idea = load_idea_graph(engine->idea_path);

  KV_TRYV(engine->reload_dictionaries());
  return engine;
}

Engine::Engine(Private) {}

Engine::~Engine() {
  // Released in field order.
  db.reset();
  segmenter.reset();
  en_dict.reset();
  en_audio.reset();
  jlpt.reset();
  usage.reset();
  idea.reset();
  lookup_cache.reset();
  kanji_readings.reset();
}

Result<std::optional<std::string>> Engine::meta_get(std::string_view key) const {
  auto conn = db->lock();
  auto stmt = KV_TRY(conn->prepare("SELECT value FROM meta WHERE key = ?1"));
  KV_TRYV(stmt.bind_all(key));
  if (!KV_TRY(stmt.step())) return std::nullopt;
  return KV_TRY(stmt.text(0));
}

Result<void> Engine::meta_set(std::string_view key, std::string_view value) const {
  auto conn = db->lock();
  auto stmt = KV_TRY(conn->prepare("INSERT OR REPLACE INTO meta(key, value) VALUES (?1, ?2)"));
  // A default-constructed view would bind as NULL; the value is always text.
  if (value.data() == nullptr) value = std::string_view("", 0);
  KV_TRYV(stmt.bind_all(key, value));
  return stmt.run();
}

std::vector<DictInfo> Engine::enabled_dictionaries() const { return *dicts.lock(); }

}  // namespace engine
