// Import speed of a Yomitan archive, against the floor of the same work done bare.
//
// Generates an archive of 200,000 terms (glossaries of plain and structured content, definition
// and term tags, rules, sequences), 100,000 frequency and pitch rows, a tag bank and "tagMeta",
// and imports it with `Engine::import_dictionary` into a fresh database. The floor, measured in
// the same run, is the least work such an import must do, on one thread: the same members read and
// parsed row by row by the same reader, the same rows inserted into the same schema with bare
// prepared statements in one transaction, its indexes dropped and built once at the end. The
// import reads and parses on helper threads, so it may take less wall time than the floor; its
// processor time (that of all its threads) is what the floor bounds. Each figure is the best of a
// few rounds.
//
// Then the shipped EDICT archive (under another title, as a user's copy of it would be) imported in
// a process of its own into a fresh database and into one that holds the shipped dictionaries
// (about a million term rows), in alternating rounds: the best time of each, their ratio and the
// peak resident memory of each process. Without the shipped archives (share/kivomar/dictionaries)
// that part is left out.
//
// Prints "name: value" lines.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive_copy.h"
#include "child_process.h"

#include <fmt/format.h>

#include "common/json.h"
#include "common/log.h"
#include "common/system.h"
#include "engine/db/database.h"
#include "engine/engine.h"
#include "engine/import/archive.h"
#include "engine/import/bank_rows.h"

namespace fs = std::filesystem;
using common::Json;

namespace {

constexpr int kTerms = 200'000;
constexpr int kTermsPerBank = 10'000;
constexpr int kMetaRows = 100'000;
constexpr int kRounds = 3;

const char* kKana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し", "す", "せ", "そ",
                       "た", "ち", "つ", "て", "と", "な", "に", "ぬ", "ね", "の", "は", "ひ", "ふ", "へ", "ほ",
                       "ま", "み", "む", "め", "も", "や", "ゆ", "よ", "ら", "り", "る", "れ", "ろ", "わ", "ん"};
const char* kKanji[] = {"日", "本", "語", "読", "書", "見", "聞", "話", "食", "飲", "行", "来", "大", "小",
                        "山", "川", "人", "物", "時", "間", "学", "生", "先", "年", "月", "火", "水", "木"};
const char* kWords[] = {"to read", "to write", "book", "language", "person", "time", "mountain", "river",
                        "large", "small", "to eat", "to drink", "to go", "to come", "student", "teacher",
                        "(colloquial)", "something", "moment", "year", "month", "fire", "water", "tree"};
const char* kRules[] = {"v5", "v1", "vs", "adj-i", "", ""};
const char* kTags[] = {"n", "v5k", "v1", "adj-i", "exp", "uk", "P", "news", "ichi", "spec"};

struct Gen {
  std::mt19937 rng{12345};
  int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  std::string kana(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kKana[pick(std::size(kKana))];
    return s;
  }
  std::string expression(int i) { return fmt::format("{}{}{}", kKanji[pick(std::size(kKanji))], kKanji[i % std::size(kKanji)], kana(1 + pick(2))); }
  std::string gloss() {
    std::string s = kWords[pick(std::size(kWords))];
    if (pick(3) == 0) s += fmt::format("; {}", kWords[pick(std::size(kWords))]);
    return s;
  }
  Json glossary() {
    Json g = Json::array();
    if (pick(2) == 0) {
      int n = 1 + pick(4);
      for (int i = 0; i < n; ++i) g.push_back(gloss());
      return g;
    }
    // Structured content the way current dictionaries ship it.
    Json items = Json::array();
    int n = 1 + pick(3);
    for (int i = 0; i < n; ++i) {
      items.push_back({{"tag", "li"}, {"content", gloss()}});
    }
    Json content = Json::array();
    content.push_back({{"tag", "span"}, {"data", {{"content", "part-of-speech-info"}}}, {"title", "noun"}, {"content", "n"}});
    content.push_back({{"tag", "ul"}, {"data", {{"content", "glossary"}}}, {"lang", "en"}, {"content", items}});
    if (pick(4) == 0) {
      content.push_back({{"tag", "div"},
                         {"data", {{"content", "example-sentence"}}},
                         {"content", Json::array({{{"tag", "span"}, {"lang", "ja"}, {"content", kana(8)}},
                                                  {{"tag", "span"}, {"content", gloss()}}})}});
    }
    g.push_back({{"type", "structured-content"}, {"content", content}});
    return g;
  }
  std::string tags(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string(kTags[pick(std::size(kTags))]);
    return s;
  }
};

struct Member {
  std::string name, data;
};

std::vector<Member> make_members() {
  Gen g;
  std::vector<Member> members;
  Json tag_meta = Json::object();
  for (const char* t : kTags) tag_meta[t] = {{"category", "partOfSpeech"}, {"order", -3}, {"notes", t}, {"score", 0}};
  members.push_back({"index.json", common::write_json(Json{{"title", "Bench"},
                                                            {"revision", "bench.1"},
                                                            {"format", 3},
                                                            {"sequenced", true},
                                                            {"author", "bench"},
                                                            {"tagMeta", tag_meta}})});
  Json tag_rows = Json::array();
  for (const char* t : kTags) tag_rows.push_back(Json::array({t, "misc", 0, fmt::format("{} tag", t), 0}));
  members.push_back({"tag_bank_1.json", common::write_json(tag_rows)});
  for (int bank = 0; bank < kTerms / kTermsPerBank; ++bank) {
    Json rows = Json::array();
    for (int i = 0; i < kTermsPerBank; ++i) {
      int n = bank * kTermsPerBank + i;
      rows.push_back(Json::array({g.expression(n), g.kana(2 + g.pick(3)), g.tags(1 + g.pick(2)),
                                  kRules[g.pick(std::size(kRules))], g.pick(2) ? 0 : -g.pick(300), g.glossary(),
                                  1000000 + n, g.pick(3) ? "" : "P"}));
    }
    members.push_back({fmt::format("term_bank_{}.json", bank + 1), common::write_json(rows)});
  }
  for (int bank = 0; bank < kMetaRows / kTermsPerBank; ++bank) {
    Json rows = Json::array();
    for (int i = 0; i < kTermsPerBank; ++i) {
      int n = bank * kTermsPerBank + i;
      if (n % 2 == 0) {
        rows.push_back(Json::array({g.expression(n), "freq",
                                    {{"reading", g.kana(3)}, {"frequency", {{"value", n}, {"displayValue", fmt::format("{}㋕", n)}}}}}));
      } else {
        rows.push_back(Json::array({g.expression(n), "pitch",
                                    {{"reading", g.kana(3)}, {"pitches", Json::array({{{"position", g.pick(4)}}})}}}));
      }
    }
    members.push_back({fmt::format("term_meta_bank_{}.json", bank + 1), common::write_json(rows)});
  }
  return members;
}

void write_archive(const fs::path& path, const std::vector<Member>& members) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip_open");
  for (const auto& m : members) {
    zip_source_t* src = zip_source_buffer(z, m.data.data(), m.data.size(), 0);
    zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
  }
  if (zip_close(z) < 0) throw std::runtime_error("zip_close");
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time of this whole process (all its threads), in seconds.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Timed {
  double seconds = 0, cpu_seconds = 0;
};

// The floor: the least work an import must do, on this thread alone. Each bank is inflated and
// cut into rows by the import's own reader, each row parsed alone; a term's glossary and a meta
// row's data go back to JSON text; the rows go into the tables with bare prepared statements, in
// one transaction, without foreign-key checks and with the tables' indexes dropped, which are then
// built once from their stored definitions (an import must leave them there). Nothing is checked
// or converted beyond what the stored columns need.
Timed floor_import(const fs::path& archive_path, const fs::path& db_path, int64_t& terms) {
  auto db = engine::db::open(db_path);
  if (!db) throw std::runtime_error(common::error_text(db.error()));
  sqlite3* h = (*db)->handle();
  const auto exec = [h](const std::string& sql) {
    if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(fmt::format("{}: {}", sql, sqlite3_errmsg(h)));
    }
  };
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = cpu_seconds();
  auto archive = engine::import::Archive::open(archive_path);
  if (!archive) throw std::runtime_error(common::error_text(archive.error()));
  auto index_text = archive->read_member("index.json", engine::import::kMaxSmallMemberBytes);
  if (!index_text) throw std::runtime_error("index.json");
  auto index = *common::parse_json_value(*index_text);
  exec("PRAGMA foreign_keys = OFF");
  exec("BEGIN");
  std::vector<std::string> indexes;
  {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND tbl_name IN ('terms', 'term_meta', 'tags')", -1, &st, nullptr);
    std::vector<std::string> names;
    while (sqlite3_step(st) == SQLITE_ROW) {
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    }
    sqlite3_finalize(st);
    for (const auto& name : names) exec(fmt::format("DROP INDEX {}", name));
  }
  sqlite3_stmt *dict_st, *term_st, *meta_st, *tag_st;
  sqlite3_prepare_v2(h, "INSERT INTO dictionaries(title, revision, format, priority) VALUES (?1, ?2, 3, 1)", -1, &dict_st, nullptr);
  sqlite3_bind_text(dict_st, 1, index["title"].get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(dict_st, 2, index["revision"].get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_step(dict_st);
  sqlite3_finalize(dict_st);
  int64_t dict = sqlite3_last_insert_rowid(h);
  sqlite3_prepare_v2(h, "INSERT INTO terms(dict, expression, reading, def_tags, rules, score, glossary, sequence, term_tags) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", -1, &term_st, nullptr);
  sqlite3_prepare_v2(h, "INSERT INTO term_meta(dict, expression, mode, data) VALUES (?1, ?2, ?3, ?4)", -1, &meta_st, nullptr);
  sqlite3_prepare_v2(h, "INSERT INTO tags(dict, name, category, sort_order, notes, score) VALUES (?1, ?2, ?3, ?4, ?5, ?6)", -1, &tag_st, nullptr);
  auto text = [](sqlite3_stmt* s, int i, const Json& v) {
    const std::string& t = v.get_ref<const std::string&>();
    sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
  };
  for (const auto& [name, tm] : index["tagMeta"].items()) {
    sqlite3_bind_int64(tag_st, 1, dict);
    sqlite3_bind_text(tag_st, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    text(tag_st, 3, tm["category"]);
    sqlite3_bind_int64(tag_st, 4, tm["order"].get<int64_t>());
    text(tag_st, 5, tm["notes"]);
    sqlite3_bind_int64(tag_st, 6, tm["score"].get<int64_t>());
    sqlite3_step(tag_st);
    sqlite3_reset(tag_st);
  }
  terms = 0;
  for (uint64_t i = 0; i < archive->size(); ++i) {
    const std::string name = archive->openable_name(i).value_or("");
    sqlite3_stmt* st = name.starts_with("term_bank_")        ? term_st
                       : name.starts_with("term_meta_bank_") ? meta_st
                       : name.starts_with("tag_bank_")       ? tag_st
                                                             : nullptr;
    if (!st) continue;
    auto read = engine::import::read_bank_rows(*archive, name, [&](const Json& r) -> common::Result<void> {
      std::string json;
      sqlite3_bind_int64(st, 1, dict);
      if (st == term_st) {
        json = common::write_json(r[5]);
        for (int c : {0, 1, 2, 3}) text(st, c + 2, r[c]);
        sqlite3_bind_int64(st, 6, r[4].get<int64_t>());
        sqlite3_bind_text(st, 7, json.data(), static_cast<int>(json.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 8, r[6].get<int64_t>());
        text(st, 9, r[7]);
        ++terms;
      } else if (st == meta_st) {
        json = common::write_json(r[2]);
        text(st, 2, r[0]);
        text(st, 3, r[1]);
        sqlite3_bind_text(st, 4, json.data(), static_cast<int>(json.size()), SQLITE_STATIC);
      } else {
        text(st, 2, r[0]);
        text(st, 3, r[1]);
        sqlite3_bind_int64(st, 4, r[2].get<int64_t>());
        text(st, 5, r[3]);
        sqlite3_bind_int64(st, 6, r[4].get<int64_t>());
      }
      sqlite3_step(st);
      sqlite3_reset(st);
      return {};
    });
    if (!read) throw std::runtime_error(common::error_text(read.error()));
  }
  sqlite3_finalize(term_st);
  sqlite3_finalize(meta_st);
  sqlite3_finalize(tag_st);
  for (const auto& sql : indexes) exec(sql);
  exec(fmt::format("UPDATE dictionaries SET term_count = {} WHERE id = {}", terms, dict));
  exec("COMMIT");
  return Timed{seconds_since(t0), cpu_seconds() - cpu0};
}

Timed engine_import(const fs::path& archive, const fs::path& dir, int64_t& terms) {
  auto e = engine::Engine::open_with(dir / "kivomar.db", dir / "en-dict.db", std::nullopt);
  if (!e) throw std::runtime_error(common::error_text(e.error()));
  const auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = cpu_seconds();
  auto r = (*e)->import_dictionary(archive, nullptr);
  const Timed t{seconds_since(t0), cpu_seconds() - cpu0};
  if (!r) throw std::runtime_error(common::error_text(r.error()));
  terms = static_cast<int64_t>(r->term_count);
  return t;
}

// ---- the shipped EDICT into a fresh and into a filled database ----

long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The child's part: opens the engine on `dir`, imports `archive` and prints its time in seconds and
// its peak resident memory in kB.
int import_in_this_process(const fs::path& dir, const fs::path& archive) {
  int64_t terms = 0;
  const double s = engine_import(archive, dir, terms).seconds;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%.4f %ld %.4f\n", s, peak_rss_kb(), cpu);
  return 0;
}

struct Measured {
  double seconds = 0;
  double peak_mb = 0;
  double cpu_seconds = 0;  // of the whole process: opening the engine and the import
};

// Runs this program again to import `archive` into `dir`, so that nothing of this process's own
// memory counts.
Measured import_in_child(const fs::path& dir, const fs::path& archive) {
  const auto out = output_of_child([&](int out_fd) {
    dup2(out_fd, 1);
    execl("/proc/self/exe", "import_bench", "--import", dir.c_str(), archive.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  });
  if (!out) throw std::runtime_error(out.error() == "failed" ? "the importing process failed" : out.error());
  Measured m;
  long kb = 0;
  if (std::sscanf(out->c_str(), "%lf %ld %lf", &m.seconds, &kb, &m.cpu_seconds) != 3) {
    throw std::runtime_error("no figures from the child");
  }
  m.peak_mb = static_cast<double>(kb) / 1024.0;
  return m;
}

void shipped_edict_rounds(const fs::path& root) {
  const fs::path shipped = common::resources_dir() / "dictionaries";
  const fs::path edict = shipped / "jitendex-yomitan.zip";
  if (!fs::exists(edict)) return;
  const fs::path copy = root / "edict-copy.zip";
  retitled_copy(edict, copy, "EDICT (a user's copy)");

  // The database after a first start: every shipped archive imported.
  const fs::path filled = root / "filled";
  fs::create_directories(filled);
  {
    auto e = engine::Engine::open_with(filled / "kivomar.db", filled / "en-dict.db", std::nullopt);
    if (!e) throw std::runtime_error(common::error_text(e.error()));
    std::vector<fs::path> archives;
    for (const char* name : {"KANJIDIC_english.zip", "JMnedict.zip", "jitendex-yomitan.zip"}) {
      if (fs::exists(shipped / name)) archives.push_back(shipped / name);
    }
    auto r = (*e)->import_bundled_dictionary(archives, nullptr);
    if (!r) throw std::runtime_error(common::error_text(r.error()));
  }
  int64_t filled_terms = 0;
  {
    auto db = common::sql::Database::open((filled / "kivomar.db").string());
    if (!db) throw std::runtime_error(common::error_text(db.error()));
    auto st = (*db)->prepare("SELECT count(*) FROM terms");
    if (st && st->step().value_or(false)) filled_terms = st->int64(0).value_or(0);
  }

  Measured fresh{1e9, 0, 1e9}, into_filled{1e9, 0, 1e9};
  for (int round = 0; round < kRounds; ++round) {
    const fs::path a = root / "fresh", b = root / "round";
    fs::remove_all(a);
    fs::remove_all(b);
    fs::create_directories(a);
    fs::copy(filled, b, fs::copy_options::recursive);
    const Measured f = import_in_child(a, copy);
    const Measured p = import_in_child(b, copy);
    fresh.seconds = std::min(fresh.seconds, f.seconds);
    fresh.peak_mb = std::max(fresh.peak_mb, f.peak_mb);
    fresh.cpu_seconds = std::min(fresh.cpu_seconds, f.cpu_seconds);
    into_filled.cpu_seconds = std::min(into_filled.cpu_seconds, p.cpu_seconds);
    into_filled.seconds = std::min(into_filled.seconds, p.seconds);
    into_filled.peak_mb = std::max(into_filled.peak_mb, p.peak_mb);
    fs::remove_all(a);
    fs::remove_all(b);
  }
  fmt::print("import_edict_filled_database_terms: {}\n", filled_terms);
  fmt::print("import_edict_fresh_seconds: {:.3f}\n", fresh.seconds);
  fmt::print("import_edict_filled_seconds: {:.3f}\n", into_filled.seconds);
  fmt::print("import_edict_filled_to_fresh_ratio: {:.2f}\n", into_filled.seconds / fresh.seconds);
  fmt::print("import_edict_fresh_cpu_seconds: {:.3f}\n", fresh.cpu_seconds);
  fmt::print("import_edict_filled_cpu_seconds: {:.3f}\n", into_filled.cpu_seconds);
  fmt::print("import_edict_fresh_peak_rss_mb: {:.1f}\n", fresh.peak_mb);
  fmt::print("import_edict_filled_peak_rss_mb: {:.1f}\n", into_filled.peak_mb);
}

}  // namespace

int main(int argc, char** argv) {
  common::log::set_filter("error");
  if (argc == 4 && std::string_view(argv[1]) == "--import") return import_in_this_process(argv[2], argv[3]);
  fs::path root = fs::temp_directory_path() / fmt::format("kivomar-import-bench-{}", getpid());
  fs::create_directories(root);
  auto archive = root / "bench.zip";
  write_archive(archive, make_members());

  Timed best_import{1e9, 1e9}, best_floor{1e9, 1e9};
  const auto keep_best = [](Timed& best, const Timed& t) {
    best.seconds = std::min(best.seconds, t.seconds);
    best.cpu_seconds = std::min(best.cpu_seconds, t.cpu_seconds);
  };
  int64_t terms = 0, floor_terms = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto dir = root / fmt::format("round{}", round);
    fs::create_directories(dir / "engine");
    keep_best(best_floor, floor_import(archive, dir / "floor.db", floor_terms));
    keep_best(best_import, engine_import(archive, dir / "engine", terms));
    fs::remove_all(dir);
  }
  fs::remove_all(root);
  if (terms != kTerms || floor_terms != kTerms) {
    std::fprintf(stderr, "term counts differ: %lld / %lld\n", static_cast<long long>(terms),
                 static_cast<long long>(floor_terms));
    return 1;
  }
  fmt::print("import_terms: {}\n", terms);
  fmt::print("import_seconds: {:.3f}\n", best_import.seconds);
  fmt::print("import_terms_per_second: {:.0f}\n", terms / best_import.seconds);
  fmt::print("import_cpu_seconds: {:.3f}\n", best_import.cpu_seconds);
  fmt::print("import_floor_seconds: {:.3f}\n", best_floor.seconds);
  fmt::print("import_floor_cpu_seconds: {:.3f}\n", best_floor.cpu_seconds);
  fmt::print("import_to_floor_cpu_ratio: {:.2f}\n", best_import.cpu_seconds / best_floor.cpu_seconds);
  fmt::print("import_to_floor_ratio: {:.2f}\n", best_import.seconds / best_floor.seconds);

  fs::create_directories(root);
  shipped_edict_rounds(root);
  fs::remove_all(root);
  return 0;
}
