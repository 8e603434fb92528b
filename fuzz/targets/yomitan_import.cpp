// The Yomitan archive import, whole: an archive goes through the probe and `Engine::import_dictionary`
// into a real dictionary database. Either the import succeeds and the database holds exactly the
// rows its summary counts, or it fails with a message and the database holds nothing of it.
//
// Input: a zip archive as it is (first byte even: a zip starts with "PK"), or, when the first
// byte is odd, a list of members that is written as a stored zip first, so that the fuzzer reaches
// the bank readers without fighting the zip checksums. The list is the members separated by a line
// "=====", each its name on the first line and its contents after it.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>

#include "common/sqlite.h"
#include "engine/engine.h"
#include "support/fuzz_support.h"
#include "support/yomitan_fixture.h"

namespace {

std::shared_ptr<engine::Engine> g_engine;

int64_t count(const char* sql) {
  auto guard = g_engine->db->lock();
  auto stmt = guard->prepare(sql);
  FUZZ_CHECK(stmt.has_value(), "prepare {}", sql);
  auto row = stmt->step();
  FUZZ_CHECK(row && *row, "no row from {}", sql);
  auto n = stmt->int64(0);
  FUZZ_CHECK(n.has_value(), "column of {}", sql);
  return *n;
}

std::vector<kvtest::ZipMember> members_of(std::string_view script) {
  std::vector<kvtest::ZipMember> out;
  constexpr std::string_view kSeparator = "\n=====\n";
  size_t start = 0;
  while (start <= script.size()) {
    size_t end = script.find(kSeparator, start);
    std::string_view part = script.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    size_t nl = part.find('\n');
    std::string name(part.substr(0, nl));
    std::string data(nl == std::string_view::npos ? std::string_view() : part.substr(nl + 1));
    if (!name.empty()) out.push_back({std::move(name), std::move(data), kvtest::Compression::Store});
    if (end == std::string_view::npos) break;
    start = end + kSeparator.size();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto& dir = fuzzsupport::scratch_dir();
  auto engine = engine::Engine::open_with(dir / "data" / "kivomar.db", dir / "none" / "en-dict.db", std::nullopt);
  if (!engine) {
    std::fprintf(stderr, "engine: %s\n", common::error_text(engine.error()).c_str());
    std::abort();
  }
  g_engine = *engine;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto path = fuzzsupport::scratch_dir() / "input.zip";
  if (data[0] % 2 == 0) {
    FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "cannot write the archive");
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    try {
      kvtest::write_zip(path, members_of(fuzzsupport::as_text(data + 1, size - 1)));
    } catch (const std::exception&) {
      return 0;  // names libzip refuses to write
    }
  }

  auto info = engine::import::dictionary_info(path);
  uint32_t calls = 0, last_done = 0, last_total = 0;
  auto summary = g_engine->import_dictionary(path, [&](uint32_t done, uint32_t total) {
    FUZZ_CHECK(done == last_done + 1 && done <= total && (calls == 0 || total == last_total),
               "progress {} of {} after {} of {}", done, total, last_done, last_total);
    ++calls;
    last_done = done;
    last_total = total;
  });

  if (!summary) {
    FUZZ_CHECK(!common::error_text(summary.error()).empty(), "empty import error");
    const int64_t left = count(
        "SELECT (SELECT COUNT(*) FROM dictionaries) + (SELECT COUNT(*) FROM terms) + (SELECT COUNT(*) FROM tags)"
        " + (SELECT COUNT(*) FROM term_meta) + (SELECT COUNT(*) FROM kanji) + (SELECT COUNT(*) FROM kanji_meta)");
    FUZZ_CHECK(left == 0, "a failed import left {} rows: {}", left, common::error_text(summary.error()));
    return 0;
  }

  FUZZ_CHECK(info.has_value(), "imported an archive the probe refuses: {}", common::error_text(info.error()));
  FUZZ_CHECK(info->title == summary->title, "probe title {} against {}", info->title, summary->title);
  FUZZ_CHECK(calls == last_total, "{} progress calls for {} bank files", calls, last_total);
  FUZZ_CHECK(count("SELECT COUNT(*) FROM dictionaries") == 1, "dictionary rows after one import");
  FUZZ_CHECK(count("SELECT COUNT(*) FROM terms") == int64_t(summary->term_count), "term count");
  FUZZ_CHECK(count("SELECT COUNT(*) FROM kanji") == int64_t(summary->kanji_count), "kanji count");
  FUZZ_CHECK(count("SELECT COUNT(*) FROM tags") == int64_t(summary->tag_count), "tag count");
  FUZZ_CHECK(count("SELECT COUNT(*) FROM term_meta") == int64_t(summary->term_meta_count), "term meta count");
  FUZZ_CHECK(count("SELECT term_count FROM dictionaries") == int64_t(summary->term_count), "stored term count");
  // Every stored JSON column reads back as JSON.
  FUZZ_CHECK(count("SELECT COUNT(*) FROM terms WHERE json_valid(glossary) = 0") == 0, "glossary not JSON");
  FUZZ_CHECK(count("SELECT COUNT(*) FROM kanji WHERE json_valid(meanings) = 0 OR json_valid(stats) = 0") == 0,
             "kanji JSON columns not JSON");
  FUZZ_CHECK(count("SELECT COUNT(*) FROM term_meta WHERE json_valid(data) = 0") == 0, "meta data not JSON");

  auto again = g_engine->import_dictionary(path, [](uint32_t, uint32_t) {});
  FUZZ_CHECK(!again, "the same archive imported twice");
  auto removed = g_engine->delete_dictionary(summary->dictionary_id);
  FUZZ_CHECK(removed.has_value(), "delete: {}", removed ? "" : common::error_text(removed.error()));
  FUZZ_CHECK(count("SELECT (SELECT COUNT(*) FROM terms) + (SELECT COUNT(*) FROM kanji_meta)") == 0,
             "rows left after deleting the dictionary");
  return 0;
}
