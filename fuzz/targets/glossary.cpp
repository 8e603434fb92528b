// Stored glossaries as the engine reads them back: the raw column value (text, a zstd blob with or
// without the registered decoder dictionary, or another storage type) is decoded, read as JSON and
// handed to everything that walks a glossary: the entry's JSON form, the short gloss of the
// sentence breakdown, the text of structured-content nodes, and the history record made from a
// shown entry. Decoding never fails; whatever comes out is valid UTF-8 and bounded.
//
// Input: the first byte picks the storage type (0 text, 1 blob, 2 null, 3 integer); the rest is
// the stored bytes.
#include <cstdint>

#include "common/json.h"
#include "common/sqlite.h"
#include "common/text.h"
#include "engine/db/database.h"
#include "engine/ja/entries.h"
#include "present/json.h"
#include "present/record.h"
#include "present/sentence.h"
#include "support/fuzz_support.h"

namespace {

// Registers the decoder dictionary the seeds were compressed with, as a database holding it
// would at open.
void register_dictionary() {
  auto db = engine::db::open(fuzzsupport::scratch_dir() / "glossary" / "kivomar.db");
  FUZZ_CHECK(db.has_value(), "open: {}", db ? "" : common::error_text(db.error()));
  const std::string dict = fuzzsupport::glossary_dictionary();
  auto stmt = (*db)->prepare("INSERT OR REPLACE INTO meta(key, value) VALUES ('glossary_zdict', ?1)");
  FUZZ_CHECK(stmt.has_value(), "prepare");
  const common::sql::Blob blob{std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(dict.data()), dict.size())};
  FUZZ_CHECK(stmt->bind(1, blob).has_value(), "bind");
  FUZZ_CHECK(stmt->run().has_value(), "insert");
  auto reg = engine::db::register_glossary_dictionary(**db);
  FUZZ_CHECK(reg.has_value(), "register: {}", reg ? "" : common::error_text(reg.error()));
  // The seeds rely on both compressed forms decoding.
  for (const auto& g : fuzzsupport::sample_glossaries()) {
    for (bool with_dictionary : {true, false}) {
      const std::string blob = fuzzsupport::compress_glossary(g, with_dictionary);
      FUZZ_CHECK(engine::db::decode_glossary(engine::db::StorageType::Blob, blob, 7) == g,
                 "compressed sample does not decode (dictionary {})", with_dictionary);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::scratch_dir();
  register_dictionary();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const engine::db::StorageType kTypes[] = {engine::db::StorageType::Text, engine::db::StorageType::Blob,
                                                   engine::db::StorageType::Null, engine::db::StorageType::Integer};
  const auto type = kTypes[data[0] % 4];
  const std::string_view bytes = fuzzsupport::as_text(data + 1, size - 1);

  const std::string text = engine::db::decode_glossary(type, bytes, 7);
  FUZZ_CHECK(common::is_valid_utf8(text), "decoded glossary is not UTF-8");
  FUZZ_CHECK(text.size() <= engine::db::kMaxGlossaryBytes + 3 * bytes.size(), "decoded glossary of {} bytes",
             text.size());
  if (type == engine::db::StorageType::Text && common::is_valid_utf8(bytes))
    FUZZ_CHECK(text == bytes, "valid text glossary changed by decoding");
  if (type == engine::db::StorageType::Null || type == engine::db::StorageType::Integer)
    FUZZ_CHECK(text == "[]", "non-text value decoded as {}", text);

  // The term query keeps a glossary that does not read as null.
  auto parsed = common::parse_json_value(text);
  engine::ja::Definition definition;
  definition.dictionary = "Fuzz";
  definition.dictionary_id = 7;
  definition.glossary = parsed ? std::move(*parsed) : common::Json(nullptr);
  engine::ja::TermEntry entry;
  entry.expression = "語";
  entry.reading = "ご";
  entry.inflection_chains.emplace_back();
  entry.definitions.push_back(definition);

  const common::Json entry_json = present::term_entry_json(entry);
  FUZZ_CHECK(common::is_valid_utf8(common::write_json(entry_json)), "entry JSON is not UTF-8");
  (void)present::record::node_text(definition.glossary);
  if (auto gloss = present::sentence::short_gloss(entry)) {
    FUZZ_CHECK(common::is_valid_utf8(*gloss), "short gloss is not UTF-8");
  }

  const common::Json payload{{"kind", "terms"}, {"context", "語"}, {"result", {{"entries", common::Json::array({entry_json})}}}};
  auto record = present::record::record_from_payload(payload);
  FUZZ_CHECK(record.has_value(), "no record from a terms payload");
  FUZZ_CHECK(common::is_valid_utf8(record->gloss), "record gloss is not UTF-8");
  FUZZ_CHECK(common::char_count(record->gloss) <= present::record::kRecordGlossMax + 1, "record gloss of {} characters",
             common::char_count(record->gloss));
  FUZZ_CHECK(record->examples.size() <= 2, "{} examples", record->examples.size());
  return 0;
}
