// What the real-data benchmark and its profiling driver share: the import's floor and the query
// sets made from the imported EDICT dictionary. Both programs stop with a message on any failure.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/error.h"
#include "common/json.h"
#include "common/sqlite.h"
#include "common/text.h"
#include "engine/import/archive.h"
#include "engine/import/bank_rows.h"
#include "engine/import/yomitan.h"
#include "stats.h"

namespace realdata {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] inline void die(const std::string& what) {
  std::fprintf(stderr, "realdata: %s\n", what.c_str());
  std::exit(1);
}

template <class T>
T must(common::Result<T> r, const char* what) {
  if (!r) die(fmt::format("{}: {}", what, common::error_text(r.error())));
  return std::move(*r);
}
// The sentences of a Japanese text, each with the character it starts at: each runs to its 。, ！
// or ？, the last to the text's end.
inline std::vector<std::pair<size_t, std::string>> japanese_sentences(std::string_view text) {
  std::vector<std::pair<size_t, std::string>> out;
  const std::u32string chars = common::to_u32(text);
  for (size_t begin = 0; begin < chars.size();) {
    size_t end = begin;
    while (end < chars.size() && chars[end] != U'。' && chars[end] != U'！' && chars[end] != U'？') ++end;
    if (end < chars.size()) ++end;
    out.emplace_back(begin, common::to_utf8(std::u32string_view(chars).substr(begin, end - begin)));
    begin = end;
  }
  return out;
}

inline void must(common::Result<void> r, const char* what) {
  if (!r) die(fmt::format("{}: {}", what, common::error_text(r.error())));
}

using bench::ms_since;

// The processor time the process has used so far (user and system, all threads), in ms.
inline double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Wall and processor time of one run.
struct Timed {
  double wall_ms = 0, cpu_ms = 0;
};

// The floor of an import: every bank file of the archive read row by row and written by the
// import's own row writer, in one transaction on a connection with write-ahead logging, into
// tables of the same columns without indexes, keys or constraints; no dictionary row, no
// checkpoint. What an import costs beyond it is its schema: indexes, foreign keys, the dictionary
// row and giving the write-ahead log back.
inline Timed import_floor(const fs::path& archive_path, const fs::path& db_path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db_path.string() + suffix, ec);
  const double c0 = cpu_ms();
  auto t0 = Clock::now();
  auto db = must(common::sql::Database::open(db_path.string(), {.wal = true}), "open floor database");
  must(db->exec("CREATE TABLE terms(dict INTEGER, expression TEXT, reading TEXT, def_tags TEXT, rules TEXT, "
                "score INTEGER, glossary TEXT, sequence INTEGER, term_tags TEXT);"
                "CREATE TABLE term_meta(dict INTEGER, expression TEXT, mode TEXT, data TEXT);"
                "CREATE TABLE tags(dict INTEGER, name TEXT, category TEXT, sort_order INTEGER, notes TEXT, "
                "score INTEGER);"
                "CREATE TABLE kanji(dict INTEGER, character TEXT, onyomi TEXT, kunyomi TEXT, tags TEXT, "
                "meanings TEXT, stats TEXT);"
                "CREATE TABLE kanji_meta(dict INTEGER, character TEXT, mode TEXT, data TEXT);"),
       "create floor tables");
  auto archive = must(engine::import::Archive::open(archive_path), "open archive");
  const auto index = must(engine::import::read_index(archive), "read index.json");
  auto tx = must(db->begin(common::sql::Begin::Deferred), "begin");
  for (const std::string& name : engine::import::bank_file_names(engine::import::zip_entry_names(archive))) {
    auto writer = must(engine::import::BankWriter::open(*db, 1, engine::import::bank_kind(name), index.format),
                       "prepare");
    must(engine::import::read_bank_rows(archive, name, [&](const common::Json& row) { return writer.add(row); }),
         "write rows");
  }
  must(tx.commit(), "commit");
  return {ms_since(t0), cpu_ms() - c0};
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

// Tags of the entries the inflected set leaves out: suffixes, auxiliaries, irregular and
// outdated spellings.
constexpr const char* kLeftOut[] = {"suf", "aux", "aux-v", "aux-adj", "io", "iK", "oK", "ik", "ok"};

// Forms of する, 来る and よい that the analyser reads in other ways, or that share their reading
// with a noun written in kanji, with their dictionary forms as the lookup shows them (する and させる,
// usually written in kana, in kana). Only a headword spelt as the form comes before that word
// (される); nouns that merely share the form's reading (市内 for しない, 北 for きた) do not.
constexpr std::pair<const char*, const char*> kKanaForms[] = {
    {"した", "する"},     {"しない", "する"},       {"したら", "する"},       {"しよう", "する"},
    {"しろ", "する"},     {"される", "する"},       {"させられる", "させる"},   {"きた", "来る"},
    {"こない", "来る"},   {"こよう", "来る"},       {"こられる", "来る"},     {"来られる", "来る"},
    {"来られた", "来る"}, {"来れる", "来る"},       {"来れない", "来る"},     {"来させる", "来る"},
    {"来させられる", "来る"}, {"よかった", "良い"}, {"よくない", "良い"},     {"よくて", "良い"},
    {"よければ", "良い"}, {"よすぎる", "良い"},     {"よさそう", "良い"},
};

// An inflected form of a dictionary word; `variant` picks one of the forms of its class, so the set
// mixes past, negative, polite, progressive, passive and conditional forms, godan potentials,
// causative-passives and short causatives (書かした), the たい of wishes (書きたかった, 食べたくない) and
// the そう of appearance.
// `own` receives, for a potential or a causative, the verb it is made on (書ける, 書かせる, 書かす):
// where that is a headword of its own it comes first, before the verb it was made from. `alike`
// receives the verb of which the form is just as much an inflection, where there is one: the
// potential of a verb in 〜aる or 〜aす is the passive or causative of the godan verb it is made from
// (乾かせる: 乾かす or 乾く made to act; 挟まれる: 挟まる or 挟む), the ます form of a verb in 〜りる that
// of a verb in 〜る (下ります: 下りる or 下る); either counts as the form's dictionary form.
inline std::optional<std::string> inflect(const std::string& word, const std::string& def_tags, const std::string& rules,
                                   size_t variant, std::string& own, std::string& alike) {
  own.clear();
  alike.clear();
  auto ends = [&](std::string_view s) { return word.ends_with(s); };
  std::string stem;
  if (rules == "v1" && ends("る")) {
    stem = word.substr(0, word.size() - 3);
    const char* forms[] = {"た", "ない", "ます", "ている", "られなかった", "たくない"};
    if (variant % 6 == 2 && stem.ends_with("り")) alike = stem.substr(0, stem.size() - 3) + "る";
    return stem + forms[variant % 6];
  }
  if (rules == "adj-i" && ends("い") && def_tags.find("adj-ix") == std::string::npos) {
    stem = word.substr(0, word.size() - 3);
    const char* forms[] = {"かった", "くない", "くて", "ければ", "くなかった", "そう"};
    // ない (無い) and よい keep a さ before そう: 仕方なさそう, でも無さそう.
    if (variant % 6 == 5 && (ends("ない") || ends("無い") || word == "よい")) return stem + "さそう";
    return stem + forms[variant % 6];
  }
  if (rules == "v5") {
    for (const auto& g : kGodan) {
      if (!ends(g.u)) continue;
      stem = word.substr(0, word.size() - std::string_view(g.u).size());
      bool iku = def_tags.find("v5k-s") != std::string::npos;
      std::string te = iku ? "っ" : g.te;
      std::string t = g.voiced ? "で" : "て", ta = g.voiced ? "だ" : "た";
      if (variant % 11 == 5 || variant % 11 == 6) {
        const std::string_view u = g.u;
        for (const auto& h : kGodan) {
          if ((u == "る" || u == "す") && stem.ends_with(h.a) && stem.size() > std::string_view(h.a).size()) {
            alike = stem.substr(0, stem.size() - std::string_view(h.a).size()) + h.u;
          }
        }
      }
      switch (variant % 11) {
        case 0: return stem + te + ta;
        case 1: return stem + g.a + "ない";
        case 2: return stem + g.i + "ます";
        case 3: return stem + te + t + "いる";
        case 4: return stem + g.a + "なかった";
        case 5: own = stem + g.e + "る"; return own;  // potential
        case 6: own = stem + g.e + "る"; return stem + g.e + "なかった";
        case 7: return stem + g.a + (std::string_view(g.u) == "す" ? "せられる" : "される");  // causative-passive
        case 8: own = stem + g.a + "せる"; return stem + g.a + "せられた";
        case 9: return stem + g.i + "たかった";  // the たい of wishes
        default:  // the short causative (書かす), in its past form
          if (std::string_view(g.u) == "す") return stem + g.i + "たければ";
          own = stem + g.a + "す";
          return stem + g.a + "した";
      }
    }
  }
  return std::nullopt;
}

// Whether a tag list (names separated by spaces) holds `tag`.
inline bool has_tag(std::string_view tags, std::string_view tag) {
  while (!tags.empty()) {
    const size_t end = std::min(tags.find(' '), tags.size());
    if (tags.substr(0, end) == tag) return true;
    tags.remove_prefix(std::min(end + 1, tags.size()));
  }
  return false;
}

// The adjective a negative form ends in (書けなかった → 書けない), if it ends in one.
inline std::string negative_adjective(const std::string& form) {
  const size_t na = form.rfind("な");
  if (na == std::string::npos) return {};
  const std::string_view tail = std::string_view(form).substr(na);
  for (std::string_view t : {"ない", "なかった", "なくて", "なければ"}) {
    if (tail == t) return form.substr(0, na) + "ない";
  }
  return {};
}

// The query sets, made from the imported EDICT: `inflected` forms with the word each was made from
// (`sources`) and the headwords that they inflect as well (`owns`): the verb a potential or a
// causative is made on (書ける, 書かせる, 書かす), the adjective a negative form ends in (割り切れない for
// 割り切れなかった), the verb the form is just as much an inflection of (see `inflect`); and `plain`
// common words that inflect in no way.
//
// The words are EDICT's common verbs and adjectives as running text has them: suffixes and
// auxiliaries (がる, ちゃう, たい) are left out, since they never stand alone; so are irregular and
// outdated spellings (io, iK, oK, ik, ok), which the analyser does not know and texts rarely use;
// a word usually written in kana (uk) is inflected in kana, and then any headword read as the word
// counts as its dictionary form (`by_reading`): kana alone cannot tell 上手い from 旨い.
struct QuerySets {
  std::vector<std::string> inflected, sources, plain;
  std::vector<std::vector<std::string>> owns;
  std::vector<bool> by_reading;
  std::vector<bool> strict;  // only headwords spelt as the form may come before the source (kKanaForms)
};

// The shipped EDICT archive names its tags in Chinese and ends each tag's notes with the EDICT code
// it stands for ("他動詞（及物動詞）（EDICT：vt）"), its common-word tag being the one of the popular
// category; the sets are chosen by the codes, so a term's tags are read back as codes (a tag
// without one stays as it is).
inline std::string tags_as_codes(const std::map<std::string, std::string>& codes, std::string_view tags) {
  std::string out;
  while (!tags.empty()) {
    const size_t end = std::min(tags.find(' '), tags.size());
    const std::string name(tags.substr(0, end));
    if (!name.empty()) {
      if (!out.empty()) out += ' ';
      const auto it = codes.find(name);
      out += it == codes.end() ? name : it->second;
    }
    tags.remove_prefix(std::min(end + 1, tags.size()));
  }
  return out;
}

inline std::map<std::string, std::string> tag_codes(common::sql::Database& db) {
  std::map<std::string, std::string> codes;
  auto st = must(db.prepare("SELECT name, category, notes FROM tags"), "select tags");
  static constexpr std::string_view kMark = "（EDICT：";
  static constexpr std::string_view kClose = "）";
  while (must(st.step(), "step tags")) {
    const std::string name = must(st.text(0), "name");
    // EDICT's common words (P) are the tag of the popular category.
    if (must(st.text(1), "category") == "popular") {
      codes.emplace(name, "P");
      continue;
    }
    const std::string notes = must(st.text(2), "notes");
    const size_t at = notes.rfind(kMark);
    if (at == std::string::npos || !notes.ends_with(kClose)) continue;
    const size_t from = at + kMark.size();
    codes.emplace(name, notes.substr(from, notes.size() - kClose.size() - from));
  }
  return codes;
}

inline QuerySets query_sets(common::sql::Database& db) {
  QuerySets q;
  const std::map<std::string, std::string> codes = tag_codes(db);
  {
    auto st = must(db.prepare("SELECT expression, reading, def_tags, rules FROM terms WHERE term_tags IN (SELECT name FROM tags WHERE category = 'popular') "
                              "AND rules IN ('v1', 'v5', 'adj-i') ORDER BY sequence"),
                   "select verbs");
    for (const auto& [form, source] : kKanaForms) {
      q.inflected.push_back(form);
      q.sources.push_back(source);
      q.owns.emplace_back();
      q.by_reading.push_back(false);
      q.strict.push_back(true);
    }
    auto is_headword = [&](const std::string& w, bool reading) {
      auto probe = must(db.prepare(reading ? "SELECT 1 FROM terms WHERE dict IN (SELECT id FROM dictionaries) AND reading = ?1"
                                           : "SELECT 1 FROM terms WHERE dict IN (SELECT id FROM dictionaries) AND expression = ?1"),
                        "prepare headword probe");
      must(probe.bind_all(w), "bind");
      return must(probe.step(), "headword probe");
    };
    size_t n = 0;
    while (q.inflected.size() < 1000 && must(st.step(), "step")) {
      const std::string expression = must(st.text(0), "expr");
      const std::string reading = must(st.text(1), "reading");
      const std::string tags = tags_as_codes(codes, must(st.text(2), "tags"));
      if (std::any_of(std::begin(kLeftOut), std::end(kLeftOut), [&](const char* t) { return has_tag(tags, t); })) {
        continue;
      }
      const bool kana = has_tag(tags, "uk");
      const std::string& word = kana ? reading : expression;
      std::string own, alike;
      auto form = inflect(word, tags, must(st.text(3), "rules"), n, own, alike);
      if (form) {
        q.inflected.push_back(*form);
        q.sources.push_back(word);
        std::vector<std::string> owns;
        for (const std::string& w : {own, negative_adjective(*form), alike}) {
          if (!w.empty() && is_headword(w, kana)) owns.push_back(w);
        }
        q.owns.push_back(std::move(owns));
        q.by_reading.push_back(kana);
        q.strict.push_back(false);
        ++n;
      }
    }
  }
  {
    auto st = must(db.prepare("SELECT expression FROM terms WHERE term_tags IN (SELECT name FROM tags WHERE category = 'popular') AND rules = '' "
                              "ORDER BY sequence"),
                   "select words");
    while (q.plain.size() < 1000 && must(st.step(), "step")) q.plain.push_back(must(st.text(0), "expr"));
  }
  return q;
}

}  // namespace realdata
