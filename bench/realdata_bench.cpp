// Benchmarks on the real dictionaries the build generates from open data (share/kivomar):
//   * importing the EDICT archive into a fresh dictionary database, against its floor: the same
//     bank files read and parsed and their rows inserted into a bare table (no indexes, no
//     dictionary row), in the same run;
//   * Japanese term lookups, p50 and p99 over 1,000 inflected forms made from EDICT's common verbs
//     and adjectives (with godan potentials, causative-passives, the そう of appearance and kana
//     forms of する, 来る and よい) and over 1,000 plain common words, against the floor of one
//     indexed probe of the same text in the terms table; the share of inflected forms whose first
//     entry, after the text's own headwords, is the word they were made from;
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

// Godan endings: dictionary-form kana -> (a-row, i-row, e-row, te-form stem with its te/ta voicing).
struct Godan {
  const char* u;
  const char* a;
  const char* i;
  const char* e;
  const char* te;  // the form before て/た
  bool voiced;     // で/だ instead of て/た
};
constexpr Godan kGodan[] = {
    {"う", "わ", "い", "え", "っ", false}, {"く", "か", "き", "け", "い", false}, {"ぐ", "が", "ぎ", "げ", "い", true},
    {"す", "さ", "し", "せ", "し", false}, {"つ", "た", "ち", "て", "っ", false}, {"ぬ", "な", "に", "ね", "ん", true},
    {"ぶ", "ば", "び", "べ", "ん", true},  {"む", "ま", "み", "め", "ん", true},  {"る", "ら", "り", "れ", "っ", false},
};

// Kana forms of する, 来る and よい that the analyser reads in other ways, with their dictionary forms.
constexpr std::pair<const char*, const char*> kKanaForms[] = {
    {"した", "為る"},     {"しない", "為る"},       {"したら", "為る"},       {"しよう", "為る"},
    {"しろ", "為る"},     {"される", "為る"},       {"させられる", "為る"},   {"きた", "来る"},
    {"こない", "来る"},   {"こられる", "来る"},     {"来させる", "来る"},     {"来させられる", "来る"},
    {"よかった", "良い"}, {"よくない", "良い"},     {"よくて", "良い"},       {"よければ", "良い"},
    {"よすぎる", "良い"}, {"よさそう", "良い"},
};

// An inflected form of a dictionary word; `variant` picks one of the forms of its class, so the set
// mixes past, negative, polite, progressive, passive and conditional forms, godan potentials and
// causative-passives, and the そう of appearance.
// `own` receives, for a potential or a long causative, the ichidan verb it is made on (書ける,
// 書かせる): where that is a headword of its own it comes first, before the godan verb.
std::optional<std::string> inflect(const std::string& word, const std::string& def_tags, const std::string& rules,
                                   size_t variant, std::string& own) {
  own.clear();
  auto ends = [&](std::string_view s) { return word.ends_with(s); };
  std::string stem;
  if (rules == "v1" && ends("る")) {
    stem = word.substr(0, word.size() - 3);
    const char* forms[] = {"た", "ない", "ます", "ている", "られなかった"};
    return stem + forms[variant % 5];
  }
  if (rules == "adj-i" && ends("い") && def_tags.find("adj-ix") == std::string::npos) {
    stem = word.substr(0, word.size() - 3);
    const char* forms[] = {"かった", "くない", "くて", "ければ", "くなかった", "そう"};
    // ない (and よい) keep a さ before そう: 仕方なさそう.
    if (variant % 6 == 5 && (ends("ない") || word == "よい")) return stem + "さそう";
    return stem + forms[variant % 6];
  }
  if (rules == "v5") {
    for (const auto& g : kGodan) {
      if (!ends(g.u)) continue;
      stem = word.substr(0, word.size() - std::string_view(g.u).size());
      bool iku = def_tags.find("v5k-s") != std::string::npos;
      std::string te = iku ? "っ" : g.te;
      std::string t = g.voiced ? "で" : "て", ta = g.voiced ? "だ" : "た";
      switch (variant % 9) {
        case 0: return stem + te + ta;
        case 1: return stem + g.a + "ない";
        case 2: return stem + g.i + "ます";
        case 3: return stem + te + t + "いる";
        case 4: return stem + g.a + "なかった";
        case 5: own = stem + g.e + "る"; return own;  // potential
        case 6: own = stem + g.e + "る"; return stem + g.e + "なかった";
        case 7: return stem + g.a + (std::string_view(g.u) == "す" ? "せられる" : "される");  // causative-passive
        default: own = stem + g.a + "せる"; return stem + g.a + "せられた";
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
  std::vector<std::string> inflected, sources, owns, plain;
  {
    auto st = must(probe_db->prepare("SELECT expression, def_tags, rules FROM terms WHERE term_tags = 'P' "
                                     "AND rules IN ('v1', 'v5', 'adj-i') ORDER BY sequence"),
                   "select verbs");
    for (const auto& [form, source] : kKanaForms) {
      inflected.push_back(form);
      sources.push_back(source);
      owns.emplace_back();
    }
    auto is_headword = [&](const std::string& w) {
      auto probe = must(probe_db->prepare("SELECT 1 FROM terms WHERE expression = ?1"), "prepare headword probe");
      must(probe.bind_all(w), "bind");
      return must(probe.step(), "headword probe");
    };
    size_t n = 0;
    while (inflected.size() < 1000 && must(st.step(), "step")) {
      std::string expression = must(st.text(0), "expr");
      std::string own;
      auto form = inflect(expression, must(st.text(1), "tags"), must(st.text(2), "rules"), n, own);
      if (form) {
        inflected.push_back(*form);
        sources.push_back(expression);
        owns.push_back(!own.empty() && is_headword(own) ? own : std::string());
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
  // it also counts how often the first entry after the form's own headwords (話せる for 話せる) is
  // the word the form was made from. KIVOMAR_BENCH_MISSES=1 lists the others.
  size_t hits = 0;
  const bool list_misses = std::getenv("KIVOMAR_BENCH_MISSES") != nullptr;
  for (size_t i = 0; i < inflected.size(); ++i) {
    auto r = engine->lookup_terms(inflected[i]);
    if (!r) die("lookup " + inflected[i] + ": " + common::error_text(r.error()));
    auto first = std::find_if(r->entries.begin(), r->entries.end(), [&](const engine::ja::TermEntry& e) {
      return e.expression != inflected[i] && e.reading != inflected[i];
    });
    if (first != r->entries.end() &&
        (first->expression == sources[i] || (!owns[i].empty() && first->expression == owns[i]))) {
      ++hits;
    } else if (list_misses) {
      std::fprintf(stderr, "miss: %s (%s) -> %s\n", inflected[i].c_str(), sources[i].c_str(),
                   first == r->entries.end() ? "-" : first->expression.c_str());
    }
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
