// Benchmarks on the real dictionaries the build generates from open data (share/kivomar):
//   * importing the EDICT archive into a fresh dictionary database, against its floor: the same
//     bank files read and parsed and their rows inserted into a bare table (no indexes, no
//     dictionary row), in the same run;
//   * Japanese term lookups, p50 and p99 over 1,000 inflected forms made from EDICT's common verbs
//     and adjectives and over 1,000 plain common words, against the floor of one indexed probe of
//     the same text in the terms table;
//   * the peak memory of a process that has just opened the engine on the filled database.
// Figures are printed as "name: value" lines.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/json.h"
#include "common/sqlite.h"
#include "common/system.h"
#include "common/text.h"
#include "engine/engine.h"
#include "engine/import/archive.h"
#include "engine/import/yomitan.h"
#include "engine/ja/entries.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "realdata_bench: %s\n", what.c_str());
  std::exit(1);
}

template <class T>
T must(common::Result<T> r, const char* what) {
  if (!r) die(fmt::format("{}: {}", what, common::error_text(r.error())));
  return std::move(*r);
}
void must(common::Result<void> r, const char* what) {
  if (!r) die(fmt::format("{}: {}", what, common::error_text(r.error())));
}

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void print(std::string_view name, double value, int decimals = 1) {
  std::printf("%.*s: %.*f\n", static_cast<int>(name.size()), name.data(), decimals, value);
}

// The floor of an import: every term and tag bank of the archive read, parsed and inserted row by
// row into a table without indexes, in one transaction, on a connection with the same settings.
double import_floor_ms(const fs::path& archive_path, const fs::path& db_path) {
  auto t0 = Clock::now();
  auto db = must(common::sql::Database::open(db_path.string(), {.wal = true}), "open floor database");
  must(db->exec("CREATE TABLE terms(dict INTEGER, expression TEXT, reading TEXT, def_tags TEXT, rules TEXT, "
                "score INTEGER, glossary TEXT, sequence INTEGER, term_tags TEXT);"
                "CREATE TABLE tags(dict INTEGER, name TEXT, category TEXT, sort_order INTEGER, notes TEXT, "
                "score INTEGER);"),
       "create floor tables");
  auto archive = must(engine::import::Archive::open(archive_path), "open archive");
  auto tx = must(db->begin(common::sql::Begin::Deferred), "begin");
  for (uint64_t i = 0; i < archive.size(); ++i) {
    auto name = archive.openable_name(i);
    if (!name) continue;
    bool term = name->starts_with("term_bank_"), tag = name->starts_with("tag_bank_");
    if (!term && !tag) continue;
    auto text = archive.read_member(*name, engine::import::kMaxBankBytes);
    if (!text) die("read " + *name);
    auto rows = must(common::parse_json_value(*text), "parse bank");
    auto st = must(db->prepare(term ? "INSERT INTO terms VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                                    : "INSERT INTO tags VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
                   "prepare");
    for (const auto& r : rows) {
      if (term) {
        must(st.bind_all(int64_t{1}, r[0].get<std::string>(), r[1].get<std::string>(), r[2].get<std::string>(),
                         r[3].get<std::string>(), r[4].get<int64_t>(), common::write_json(r[5]),
                         r[6].get<int64_t>(), r[7].get<std::string>()),
             "bind");
      } else {
        must(st.bind_all(int64_t{1}, r[0].get<std::string>(), r[1].get<std::string>(), r[2].get<int64_t>(),
                         r[3].get<std::string>(), r[4].get<int64_t>()),
             "bind");
      }
      must(st.run(), "insert");
      st.reset();
    }
  }
  must(tx.commit(), "commit");
  return ms_since(t0);
}

// Godan endings: dictionary-form kana -> (a-row, i-row, te-form stem with its te/ta voicing).
struct Godan {
  const char* u;
  const char* a;
  const char* i;
  const char* te;  // the form before て/た
  bool voiced;     // で/だ instead of て/た
};
constexpr Godan kGodan[] = {
    {"う", "わ", "い", "っ", false}, {"く", "か", "き", "い", false}, {"ぐ", "が", "ぎ", "い", true},
    {"す", "さ", "し", "し", false}, {"つ", "た", "ち", "っ", false}, {"ぬ", "な", "に", "ん", true},
    {"ぶ", "ば", "び", "ん", true},  {"む", "ま", "み", "ん", true},  {"る", "ら", "り", "っ", false},
};

// An inflected form of a dictionary word; `variant` picks one of five forms per class, so the set
// mixes past, negative, polite, progressive, passive and conditional forms.
std::optional<std::string> inflect(const std::string& word, const std::string& def_tags, const std::string& rules,
                                   size_t variant) {
  auto ends = [&](std::string_view s) { return word.ends_with(s); };
  std::string stem;
  if (rules == "v1" && ends("る")) {
    stem = word.substr(0, word.size() - 3);
    const char* forms[] = {"た", "ない", "ます", "ている", "られなかった"};
    return stem + forms[variant % 5];
  }
  if (rules == "adj-i" && ends("い") && def_tags.find("adj-ix") == std::string::npos) {
    stem = word.substr(0, word.size() - 3);
    const char* forms[] = {"かった", "くない", "くて", "ければ", "くなかった"};
    return stem + forms[variant % 5];
  }
  if (rules == "v5") {
    for (const auto& g : kGodan) {
      if (!ends(g.u)) continue;
      stem = word.substr(0, word.size() - std::string_view(g.u).size());
      bool iku = def_tags.find("v5k-s") != std::string::npos;
      std::string te = iku ? "っ" : g.te;
      std::string t = g.voiced ? "で" : "て", ta = g.voiced ? "だ" : "た";
      switch (variant % 5) {
        case 0: return stem + te + ta;
        case 1: return stem + g.a + "ない";
        case 2: return stem + g.i + "ます";
        case 3: return stem + te + t + "いる";
        default: return stem + g.a + "なかった";
      }
    }
  }
  return std::nullopt;
}

struct Percentiles {
  double p50 = 0, p99 = 0;
};
Percentiles percentiles(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * (us.size() - 1) + 0.5))]; };
  return {at(0.50), at(0.99)};
}

std::vector<double> time_each(const std::vector<std::string>& words, const std::function<void(const std::string&)>& f) {
  std::vector<double> out;
  out.reserve(words.size());
  for (const auto& w : words) {
    auto t0 = Clock::now();
    f(w);
    out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  return out;
}

// Peak and current resident memory (kB) of a child process that opens the engine and stops.
std::pair<long, long> open_memory_kb(const fs::path& db_path, const fs::path& en_dict) {
  int fds[2];
  if (pipe(fds) != 0) die("pipe");
  pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    close(fds[0]);
    auto engine = engine::Engine::open(db_path, en_dict);
    long hwm = -1, rss = -1;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("VmHWM:")) hwm = std::atol(line.c_str() + 6);
      if (line.starts_with("VmRSS:")) rss = std::atol(line.c_str() + 6);
    }
    long out[2] = {engine ? hwm : -1, rss};
    (void)!write(fds[1], out, sizeof out);
    _exit(0);
  }
  close(fds[1]);
  long in[2] = {-1, -1};
  (void)!read(fds[0], in, sizeof in);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return {in[0], in[1]};
}

}  // namespace

int main() {
  fs::path res = common::resources_dir();
  fs::path edict = res / "dictionaries" / "jitendex-yomitan.zip";
  fs::path en_dict = res / "en-dict.db";
  if (!fs::exists(edict)) die(edict.string() + " is missing (the build makes it from Debian's edict)");

  std::string tmpl = (fs::temp_directory_path() / "kivomar-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) die("mkdtemp");
  fs::path dir = tmpl;

  // Import and its floor, in the same run.
  auto engine = must(engine::Engine::open(dir / "kivomar.db", en_dict), "open engine");
  auto t0 = Clock::now();
  auto summary = must(engine->import_dictionary(edict, {}), "import EDICT");
  double import_ms = ms_since(t0);
  double floor_ms = import_floor_ms(edict, dir / "floor.db");
  print("realdata_edict_terms", static_cast<double>(summary.term_count), 0);
  print("realdata_edict_import_ms", import_ms);
  print("realdata_edict_import_floor_ms", floor_ms);
  print("realdata_edict_import_ratio", import_ms / floor_ms, 2);

  // Query sets from the imported data: common verbs and adjectives inflected, common other words.
  auto probe_db = must(common::sql::Database::open((dir / "kivomar.db").string(),
                                                   {.mode = common::sql::OpenMode::ReadOnly}),
                       "open probe connection");
  std::vector<std::string> inflected, sources, plain;
  {
    auto st = must(probe_db->prepare("SELECT expression, def_tags, rules FROM terms WHERE term_tags = 'P' "
                                     "AND rules IN ('v1', 'v5', 'adj-i') ORDER BY sequence"),
                   "select verbs");
    size_t n = 0;
    while (inflected.size() < 1000 && must(st.step(), "step")) {
      std::string expression = must(st.text(0), "expr");
      auto form = inflect(expression, must(st.text(1), "tags"), must(st.text(2), "rules"), n);
      if (form) {
        inflected.push_back(*form);
        sources.push_back(expression);
        ++n;
      }
    }
  }
  {
    auto st = must(probe_db->prepare("SELECT expression FROM terms WHERE term_tags = 'P' AND rules = '' "
                                     "ORDER BY sequence"),
                   "select words");
    while (plain.size() < 1000 && must(st.step(), "step")) plain.push_back(must(st.text(0), "expr"));
  }

  auto lookup = [&](const std::string& w) {
    auto r = engine->lookup_terms(w);
    if (!r) die("lookup " + w + ": " + common::error_text(r.error()));
  };
  auto probe = [&](const std::string& w) {
    auto st = must(probe_db->prepare("SELECT id FROM terms WHERE expression = ?1"), "prepare probe");
    must(st.bind_all(w), "bind");
    while (must(st.step(), "probe")) {
    }
  };
  // One warm-up pass so the first figures do not measure cold pages and statement preparation;
  // it also counts how often the first entry is the word the form was made from.
  size_t hits = 0;
  for (size_t i = 0; i < inflected.size(); ++i) {
    auto r = engine->lookup_terms(inflected[i]);
    if (!r) die("lookup " + inflected[i] + ": " + common::error_text(r.error()));
    if (!r->entries.empty() && r->entries.front().expression == sources[i]) ++hits;
  }
  for (const auto& [name, words] : {std::pair{"inflected", &inflected}, std::pair{"plain", &plain}}) {
    auto look = percentiles(time_each(*words, lookup));
    auto floor = percentiles(time_each(*words, probe));
    print(fmt::format("realdata_lookup_{}_count", name), static_cast<double>(words->size()), 0);
    if (words == &inflected)
      print("realdata_lookup_inflected_first_entry_is_source_pct", 100.0 * hits / std::max<size_t>(1, words->size()));
    print(fmt::format("realdata_lookup_{}_p50_us", name), look.p50);
    print(fmt::format("realdata_lookup_{}_p99_us", name), look.p99);
    print(fmt::format("realdata_probe_{}_p50_us", name), floor.p50);
    print(fmt::format("realdata_probe_{}_p99_us", name), floor.p99);
  }

  probe_db.reset();
  engine.reset();
  auto [hwm, rss] = open_memory_kb(dir / "kivomar.db", en_dict);
  if (hwm < 0) die("the engine could not be opened in the child process");
  print("realdata_engine_open_peak_rss_mb", hwm / 1024.0);
  print("realdata_engine_open_rss_mb", rss / 1024.0);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
