// Peak resident memory of a dictionary import, each in a process of its own (its VmHWM):
//   * the engine opened on a fresh database, nothing imported (the base the imports start from);
//   * the shipped EDICT archive (share/kivomar/dictionaries/jitendex-yomitan.zip) imported;
//   * a hostile archive a user might pick: a 1 MiB zip whose one bank holds 200 MB of rows, each
//     just under the row limit and made of empty arrays, the most parsed value per byte of text;
//   * a hostile archive whose one bank is a single 250 MB row (refused at the row limit);
//   * each archive of the hostile generator (engine/tests/support/hostile_archives.h) at its
//     default size: deep and wide structured content, long ruby, unbroken and kana text, many
//     examples, many rows of one headword, 1,000,000 empty banks, duplicate members, a huge title;
//     and 99,999 empty banks, the most an archive may hold beside its index.json, all read.
// KIVOMAR_BENCH_HOSTILE_MB scales the hostile banks (default 200, the one-row bank 5/4 of it).
// The goal is under 300 MB for any archive. Figures are printed as "name: value" lines; the
// outcome of each hostile import ("imported" or its error) is printed too, and the time it took.
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "common/system.h"
#include "engine/engine.h"
#include "engine/import/archive.h"
#include "child_process.h"
#include "support/hostile_archives.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "import_memory_bench: %s\n", what.c_str());
  std::exit(1);
}

long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Runs `body` in a child process and returns what it wrote (a line of text).
template <class F>
std::string in_child(F body) {
  auto in = output_of_child([&](int out_fd) {
    std::string out = body();
    (void)!write(out_fd, out.data(), out.size());
  });
  if (!in) die(in.error() == "failed" ? std::string("a measuring process failed") : in.error());
  return *in;
}

// Writes an archive with index.json and one bank `name` holding `bank` (in a child process, so the
// bank's text never counts towards the parent's memory).
void write_archive(const fs::path& path, const std::string& title, const std::string& name,
                   const std::function<std::string()>& bank) {
  in_child([&] {
    std::string index = fmt::format(R"({{"title":"{}","format":3,"revision":"1"}})", title);
    std::string data = bank();
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) die("zip_open");
    zip_file_add(z, "index.json", zip_source_buffer(z, index.data(), index.size(), 0), ZIP_FL_ENC_UTF_8);
    zip_file_add(z, name.c_str(), zip_source_buffer(z, data.data(), data.size(), 0), ZIP_FL_ENC_UTF_8);
    if (zip_close(z) < 0) die("zip_close");
    return std::string();
  });
}

struct Measured {
  double peak_mb = 0;
  double import_ms = 0;
  std::string outcome;
};

// Opens the engine on a fresh database in `dir`, imports `archive` (when given) and reports the
// peak resident memory in MB, the import's time and its outcome.
Measured measure(const fs::path& dir, const fs::path& en_dict, const fs::path* archive) {
  std::string out = in_child([&] {
    auto engine = engine::Engine::open(dir / "kivomar.db", en_dict);
    if (!engine) return std::string("-1 0 open failed");
    std::string outcome = "imported";
    double ms = 0;
    if (archive) {
      const auto t0 = std::chrono::steady_clock::now();
      auto r = (*engine)->import_dictionary(*archive, {});
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (!r) outcome = common::error_text(r.error());
    }
    return fmt::format("{} {:.1f} {}", peak_rss_kb(), ms, outcome);
  });
  const size_t first = out.find(' '), second = out.find(' ', first + 1);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return {std::atol(out.substr(0, first).c_str()) / 1024.0, std::atof(out.substr(first + 1, second).c_str()),
          out.substr(second + 1)};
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

  const char* scale = std::getenv("KIVOMAR_BENCH_HOSTILE_MB");
  const size_t hostile_bytes = (scale && std::atol(scale) > 0 ? std::atol(scale) : 200) * size_t{1'000'000};

  // Rows of empty arrays, each just under the row limit: about 200 MB of bank in all.
  const fs::path rows = dir / "hostile-rows.zip";
  write_archive(rows, "Hostile rows", "term_bank_1.json", [&] {
    const size_t per_row = (engine::import::kMaxBankRowBytes - 16) / 3;
    std::string row = "[";
    for (size_t i = 0; i < per_row; ++i) row += i ? ",[]" : "[]";
    row += "]";
    std::string bank = "[";
    for (size_t used = 0; used + row.size() + 2 < hostile_bytes;) {
      if (used) bank += ',';
      bank += row;
      used += row.size() + 1;
    }
    bank += "]";
    return bank;
  });
  // One row of 250 MB.
  const fs::path one = dir / "hostile-row.zip";
  write_archive(one, "Hostile row", "term_bank_1.json", [&] {
    std::string bank = "[[";
    const size_t n = hostile_bytes * 5 / 4 / 3;
    bank.reserve(n * 3 + 4);
    for (size_t i = 0; i < n; ++i) bank += i ? ",[]" : "[]";
    bank += "]]";
    return bank;
  });

  auto print = [](const std::string& name, const Measured& m) {
    std::printf("%s_peak_rss_mb: %.1f\n", name.c_str(), m.peak_mb);
    if (m.outcome != "imported" || name.find("hostile") != std::string::npos)
      std::printf("%s_outcome: %s\n", name.c_str(), m.outcome.c_str());
    if (name.find("hostile") != std::string::npos) std::printf("%s_ms: %.0f\n", name.c_str(), m.import_ms);
  };
  std::printf("import_memory_hostile_archive_bytes: %ju\n", static_cast<uintmax_t>(fs::file_size(rows)));
  print("import_memory_engine_open", measure(dir / "open", en_dict, nullptr));
  print("import_memory_edict", measure(dir / "edict", en_dict, &edict));
  print("import_memory_hostile_rows", measure(dir / "rows", en_dict, &rows));
  print("import_memory_hostile_one_row", measure(dir / "row", en_dict, &one));
  fs::remove(rows);
  fs::remove(one);
  for (const kvtest::HostileCase& c : kvtest::hostile_cases()) {
    const fs::path archive = dir / fmt::format("{}.zip", c.name);
    in_child([&] { return kvtest::write_hostile_archive(c.kind, archive).string(); });
    const std::string name = fmt::format("import_memory_hostile_{}", c.name);
    std::printf("%s_archive_bytes: %ju\n", name.c_str(), static_cast<uintmax_t>(fs::file_size(archive)));
    print(name, measure(dir / "case", en_dict, &archive));
    fs::remove(archive);
  }
  // The most banks an archive may have (with index.json, the member limit), all of them read.
  {
    const fs::path archive = dir / "banks-at-limit.zip";
    in_child([&] {
      return kvtest::write_hostile_archive(kvtest::HostileKind::ManyBanks, archive, engine::import::kMaxMembers - 1).string();
    });
    std::printf("import_memory_hostile_banks_at_limit_archive_bytes: %ju\n", static_cast<uintmax_t>(fs::file_size(archive)));
    print("import_memory_hostile_banks_at_limit", measure(dir / "case", en_dict, &archive));
    fs::remove(archive);
  }

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
