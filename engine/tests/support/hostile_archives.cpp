/*
 * Builds the archives as text in memory and streams them into a zip file. write_hostile_archive
 * takes the default size from kCases, adds index.json first and then the term banks, and closes
 * with finish, which must come after the last add. The bank JSON is put together by string
 * concatenation: small helpers wrap a piece of JSON text into a node, a row or a bank, and
 * single_bank picks the shape for a kind. Plain text goes through json_text to be quoted, while
 * text that already holds JSON escapes is put in as it is.
 */
#include "support/hostile_archives.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json.h"

namespace kvtest {

namespace fs = std::filesystem;

namespace {

// hostile_case indexes this table with the enum's value, so the entries must keep the order of
// HostileKind: LongRuby has the value 2 and must be kCases[2]. The sizes are tuned to the
// importer's limits: 340,000 kana of 3 UTF-8 bytes are 1,020,000 bytes, just under 1 MiB
// (1,048,576), so raising a size can get its row rejected.
constexpr std::array<HostileCase, 14> kCases{{
    {HostileKind::DeepContent, "deep_content", 120, "levels"},
    {HostileKind::WideContent, "wide_content", 30'000, "nodes"},
    {HostileKind::LongRuby, "long_ruby", 50'000, "characters"},
    {HostileKind::LongText, "long_text", 1'000'000, "characters"},
    {HostileKind::LongKana, "long_kana", 340'000, "characters"},
    {HostileKind::ManyExamples, "many_examples", 2'000, "examples"},
    {HostileKind::ManyRows, "many_rows", 5'000, "rows"},
    {HostileKind::ManyBanks, "many_banks", 1'000'000, "banks"},
    {HostileKind::DuplicateMembers, "duplicate_members", 1, "rows"},
    {HostileKind::HugeTitle, "huge_title", 5'000'000, "characters"},
    {HostileKind::HugeIndexTexts, "huge_index_texts", 2'000'000, "characters"},
    {HostileKind::ControlCharacters, "control_characters", 1, "rows"},
    {HostileKind::LongReading, "long_reading", 10'000, "kana"},
    {HostileKind::LoneSurrogate, "lone_surrogate", 1, "rows"},
}};

// Writes a zip archive member by member as a stream: stored members with UTF-8 names, and the
// ZIP64 end records once there are more members than the plain end record can count. Nothing of a
// member is kept after it is written but its directory entry.
class StoredZipWriter {
 public:
  // Mode "wb" empties a file that is already at the path. A null handle is never passed to fclose,
  // since unique_ptr skips its deleter then.
  explicit StoredZipWriter(const fs::path& path) : file_(std::fopen(path.c_str(), "wb"), &std::fclose), path_(path) {
    if (!file_) throw std::runtime_error("cannot write " + path.string());
  }

  // Writes the header and the bytes at once and queues the directory entry for finish. Names are
  // not checked for repeats; DuplicateMembers relies on that to store two members under one name.
  void add(std::string_view name, std::string_view data) {
    // The checksum stands in the header ahead of the data, so the whole member must be in memory
    // before its first byte is written.
    const auto crc = static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    // Sizes and offsets go into 32-bit fields here, even in an archive with ZIP64 end records. The
    // check comes before any byte of the member is written.
    if (data.size() > UINT32_MAX || offset_ > UINT32_MAX) throw std::runtime_error("member too large for this writer");
    std::string local;
    u32(local, 0x04034b50);
    common_fields(local, crc, data.size(), name.size());
    local.append(name);
    write(local);
    write(data);

    u32(directory_, 0x02014b50);
    u16(directory_, kVersion);  // made by
    common_fields(directory_, crc, data.size(), name.size());
    u16(directory_, 0);  // comment length
    u16(directory_, 0);  // disk number
    u16(directory_, 0);  // internal attributes
    u32(directory_, 0);  // external attributes
    // offset_ still points at the start of this member's local header, which is what the entry
    // must hold; it may move on only after this. A header is 30 bytes and the name, so an
    // "index.json" (10 bytes) at offset 0 puts the next member at 40 plus its data size.
    u32(directory_, static_cast<uint32_t>(offset_));
    directory_.append(name);
    offset_ += local.size() + data.size();
    ++count_;
  }

  // Writes the collected directory and the end records; without it the file has no directory and
  // cannot be opened as a zip. Call it once, after the last add.
  void finish() {
    const uint64_t directory_offset = offset_;
    write(directory_);
    const uint64_t directory_size = directory_.size();
    std::string end;
    // 0xFFFF in the plain end record means "look in the ZIP64 record", so a count of exactly
    // 65,535 already needs one.
    if (count_ >= 0xFFFF) {
      // The ZIP64 record starts right behind the directory; the second record below needs this
      // absolute position to lead a reader to it.
      const uint64_t zip64_end = directory_offset + directory_size;
      u32(end, 0x06064b50);
      // Counts the bytes after this field: two u16, two u32 and four u64 make 4 + 8 + 32 = 44.
      // Adding a field to the record changes it.
      u64(end, 44);  // the size of the rest of this record
      u16(end, 45);
      u16(end, 45);
      u32(end, 0);
      u32(end, 0);
      u64(end, count_);
      u64(end, count_);
      u64(end, directory_size);
      u64(end, directory_offset);
      u32(end, 0x07064b50);
      u32(end, 0);
      u64(end, zip64_end);
      u32(end, 1);
    }
    // With the default ManyBanks there are 1,000,001 members, index.json included: the ZIP64
    // record holds that number and the plain record holds 65,535.
    const auto count16 = static_cast<uint16_t>(count_ >= 0xFFFF ? 0xFFFF : count_);
    u32(end, 0x06054b50);
    u16(end, 0);
    u16(end, 0);
    u16(end, count16);
    u16(end, count16);
    u32(end, static_cast<uint32_t>(directory_size));
    u32(end, static_cast<uint32_t>(directory_offset));
    u16(end, 0);
    write(end);
    // Bytes may still sit in the stdio buffer, and the fclose in the deleter drops its result, so
    // a full disk would go unnoticed without this flush.
    if (std::fflush(file_.get()) != 0) throw std::runtime_error("cannot write " + path_.string());
  }

 private:
  static constexpr uint16_t kVersion = 20;
  // Low byte first whatever the machine's own byte order: 0x0800 is written as 00 08. The wider
  // helpers are built from this one, low half first.
  static void u16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
  }
  static void u32(std::string& out, uint32_t v) {
    u16(out, static_cast<uint16_t>(v & 0xffff));
    u16(out, static_cast<uint16_t>(v >> 16));
  }
  static void u64(std::string& out, uint64_t v) {
    u32(out, static_cast<uint32_t>(v & 0xffffffff));
    u32(out, static_cast<uint32_t>(v >> 32));
  }
  // The fields a local header and a directory entry share, from "version needed" to "extra length".
  static void common_fields(std::string& out, uint32_t crc, size_t size, size_t name_size) {
    u16(out, kVersion);
    u16(out, 0x0800);  // UTF-8 name
    u16(out, 0);       // stored
    u16(out, 0);       // 00:00
    u16(out, 0x21);    // 1980-01-01
    u32(out, crc);
    u32(out, static_cast<uint32_t>(size));
    u32(out, static_cast<uint32_t>(size));
    u16(out, static_cast<uint16_t>(name_size));
    u16(out, 0);
  }
  // A short write throws. Since stdio buffers, an error may show up only in a later write or in
  // the flush of finish.
  void write(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
      throw std::runtime_error("cannot write " + path_.string());
    }
  }

  // Closes the file on an exception too; what was written until then stays on disk as an
  // incomplete archive.
  std::unique_ptr<FILE, int (*)(FILE*)> file_;
  fs::path path_;
  std::string directory_;
  // offset_ is the number of bytes of local headers and data written so far, and so also where the
  // directory will start.
  uint64_t offset_ = 0, count_ = 0;
};

// `times` counts pieces, not bytes: "漢" 50,000 times is 150,000 bytes. Zero gives an empty string.
std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

std::string json_text(std::string_view text) { return common::write_json(common::Json(std::string(text))); }

// A term bank row of the hostile headword with one structured glossary whose content is `content`
// (JSON text).
std::string row(std::string_view content, int64_t sequence = 1) {
  // `content` is inserted unquoted, so it must already be one complete JSON value, such as the
  // result of json_text, node or marked.
  return "[" + json_text(kHostileHeadword) + "," + json_text(kHostileReading) + ",\"n\",\"\",0,[{\"type\":\"structured-content\","
         "\"content\":" + std::string(content) + "}]," + std::to_string(sequence) + ",\"\"]";
}

std::string bank(const std::vector<std::string>& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) out.push_back(',');
    out.append(rows[i]);
  }
  out.push_back(']');
  return out;
}

std::string node(std::string_view tag, std::string_view content) {
  return "{\"tag\":\"" + std::string(tag) + "\",\"content\":" + std::string(content) + "}";
}

// `marker` goes between quotes without escaping, so it must hold no quote or backslash.
std::string marked(std::string_view marker, std::string_view content) {
  return "{\"tag\":\"div\",\"data\":{\"content\":\"" + std::string(marker) + "\"},\"content\":" + std::string(content) +
         "}";
}

std::string index_json(std::string_view title) {
  return "{\"title\":" + json_text(title) + ",\"format\":3,\"revision\":\"1\"}";
}

// index.json of HugeIndexTexts: every text but the title `size` characters long.
std::string huge_index_json(std::string_view title, size_t size) {
  std::string out = "{\"title\":" + json_text(title) + ",\"format\":3";
  // Five texts, so the default size of 2,000,000 makes an index.json of about 10 MB.
  for (std::string_view key : {"revision", "description", "author", "attribution", "url"}) {
    out += ",\"" + std::string(key) + "\":" + json_text(repeat("r", size));
  }
  return out + "}";
}

// A plain term row of the hostile headword: reading, glossary (JSON text) and sequence given.
std::string plain_row(std::string_view reading, std::string_view glossary, int64_t sequence) {
  // Unlike in row, `glossary` is the whole array, brackets included, with no structured content
  // put around it.
  return "[" + json_text(kHostileHeadword) + "," + json_text(reading) + ",\"n\",\"\",0," + std::string(glossary) + "," +
         std::to_string(sequence) + ",\"\"]";
}

// The one bank of a case that has one.
std::string single_bank(HostileKind kind, size_t size) {
  switch (kind) {
    case HostileKind::DeepContent: {
      // Opening and closing pieces must be equal in number. Size 2 gives
      // {"tag":"span","content":{"tag":"span","content":"底"}}, and size 0 the bare text.
      const std::string open = "{\"tag\":\"span\",\"content\":";
      return bank({row(repeat(open, size) + json_text("底") + repeat("}", size))});
    }
    case HostileKind::WideContent: {
      std::string nodes = "[";
      for (size_t i = 0; i < size; ++i) {
        if (i) nodes.push_back(',');
        nodes.append(node("span", json_text("語")));
      }
      nodes.push_back(']');
      return bank({row(nodes)});
    }
    case HostileKind::LongRuby:
      return bank({row(node("ruby", "[" + json_text(repeat("漢", size)) + "," + node("rt", json_text("かん")) + "]"))});
    case HostileKind::LongText: return bank({row(json_text(repeat("a", size)))});
    case HostileKind::LongKana: return bank({row(json_text(repeat("あ", size)))});
    case HostileKind::ManyExamples: {
      std::string examples = "[";
      for (size_t i = 0; i < size; ++i) {
        if (i) examples.push_back(',');
        const std::string n = std::to_string(i + 1);
        // Numbering from 1 makes the examples differ from one another: 例文1を読む。 with "Example 1.",
        // then 例文2を読む。 with "Example 2.".
        examples.append(marked("example-sentence", "[" + marked("example-sentence-a", json_text("例文" + n + "を読む。")) +
                                                        "," + marked("example-sentence-b", json_text("Example " + n + ".")) +
                                                        "]"));
      }
      examples.push_back(']');
      return bank({row("[" + marked("glossary", json_text("an attack")) + "," + examples + "]")});
    }
    case HostileKind::ManyRows: {
      std::vector<std::string> rows;
      rows.reserve(size);
      for (size_t i = 0; i < size; ++i) {
        // Each row gets its own gloss and sequence number, so no two rows are the same.
        rows.push_back(row(json_text("sense " + std::to_string(i + 1)), static_cast<int64_t>(i + 1)));
      }
      return bank(rows);
    }
    case HostileKind::HugeTitle: return bank({row(json_text("a dictionary with a long title"))});
    case HostileKind::HugeIndexTexts: return bank({row(json_text("a dictionary with long texts about itself"))});
    // The gloss is already written as JSON escapes. json_text would double the backslashes, and an
    // importer would then read harmless visible text in place of control characters.
    case HostileKind::ControlCharacters: return bank({plain_row(kHostileReading, "[\"" + std::string(kControlGloss) + "\"]", 1)});
    case HostileKind::LongReading:
      // The first row keeps the usual reading, so the headword still has an ordinary entry beside
      // the one with the long reading.
      return bank({row(json_text("the usual reading")), plain_row(repeat("あ", size), "[\"a reading far too long\"]", 2)});
    // The escape has to be spelled out in the JSON, because valid UTF-8 cannot hold half a
    // surrogate pair and so json_text could not be given one.
    case HostileKind::LoneSurrogate: return bank({plain_row(kHostileReading, "[\"half a pair: \\ud83d here\"]", 1)});
    case HostileKind::ManyBanks:
    // These two kinds write their banks in write_hostile_archive and do not come here.
    case HostileKind::DuplicateMembers: break;
  }
  return "[]";
}

}  // namespace

std::span<const HostileCase> hostile_cases() { return kCases; }

// No range check: `kind` must be one of the enumerators.
const HostileCase& hostile_case(HostileKind kind) { return kCases[static_cast<size_t>(kind)]; }

fs::path write_hostile_archive(HostileKind kind, const fs::path& path, std::optional<size_t> size) {
  const HostileCase& c = hostile_case(kind);
  // A given size of 0 counts as given and does not fall back to the default: ManyBanks with 0
  // writes index.json alone.
  const size_t n = size.value_or(c.size);
  StoredZipWriter zip(path);
  const std::string title = "Hostile " + std::string(c.name);
  if (kind == HostileKind::HugeTitle) {
    zip.add("index.json", index_json(repeat("x", n)));
  } else if (kind == HostileKind::HugeIndexTexts) {
    zip.add("index.json", huge_index_json(title, n));
  } else if (kind == HostileKind::ControlCharacters) {
    // Put together by hand because kControlTitleTail already consists of JSON escapes, which
    // index_json would escape again.
    zip.add("index.json", "{\"title\":\"" + title + std::string(kControlTitleTail) + "\",\"format\":3}");
  } else {
    zip.add("index.json", index_json(title));
  }
  switch (kind) {
    case HostileKind::ManyBanks: {
      // Large enough for any index: 10 characters of prefix, at most 20 digits, 5 of suffix and
      // the NUL make 36.
      char name[48];
      for (size_t i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "term_bank_%zu.json", i + 1);
        zip.add(name, "[]");
      }
      break;
    }
    case HostileKind::DuplicateMembers: {
      for (std::string_view gloss : {kFirstDuplicateGloss, kSecondDuplicateGloss}) {
        // The n rows of a bank are identical, sequence number included; the two banks differ in
        // the gloss alone.
        std::vector<std::string> rows(n, row(json_text(gloss)));
        zip.add("term_bank_1.json", bank(rows));
      }
      break;
    }
    default: zip.add("term_bank_1.json", single_bank(kind, n)); break;
  }
  zip.finish();
  return path;
}

}  // namespace kvtest
