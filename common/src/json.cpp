/*
 * Reads JSON text into nlohmann trees, writes trees back to text, and pulls typed fields out of
 * objects. The parse functions each run one Reader over the text and differ only in the options
 * they pass; a failure comes back as an Error with line and column. An integer too large for 64
 * bits can be kept as tagged binary holding its digits, a tag the exact writer and the type
 * messages recognise. For fields, RecordReader answers call by call and treats null as absent,
 * while RecordFields remembers the first failure and reports it in finish(), which therefore comes
 * last.
 */
#include "common/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include <fmt/format.h>

#include "common/text.h"

namespace common {
namespace {

// Each array or object passes one less to its children and is refused at 1, so 127 nested
// containers are read and the 128th is an error. A scalar inside the deepest one is still read.
constexpr int kDepthBudget = 128;
// The subtype that marks a binary value as a big integer's decimal text.
constexpr std::uint64_t kBigIntegerSubtype = 0x6269;  // "bi"

// A single-pass recursive reader over the bytes of the text. The failing position is kept as a
// byte index; line and column are computed only when an error is made.
class Reader {
 public:
  Reader(std::string_view text, const ReadOptions& options)
      : s_(text),
        reject_duplicates_(options.reject_duplicates),
        utf8_valid_(options.utf8 == Utf8Text::Valid),
        keep_big_integers_(options.keep_big_integers),
        saturate_(options.saturate),
        max_values_(options.max_values) {}

  Result<Json> read_document() {
    skip_ws();
    // Taken apart without allocating unless it is handed on: neither an error nor an allocation
    // failure that unwinds through the reader leaves a tree to nlohmann's destructor.
    JsonTree tree;
    KV_TRYV(read_value(tree.value, kDepthBudget));
    skip_ws();
    // Only whitespace may follow the one top-level value: the text 1 2 fails at the 2.
    if (i_ < s_.size()) return error_at("trailing characters", i_);
    return std::move(tree.value);
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
  bool reject_duplicates_;
  bool utf8_valid_;  // the text is known to be valid UTF-8: string bytes are copied unchecked
  bool keep_big_integers_;
  bool saturate_;
  size_t max_values_;  // 0: no bound
  size_t values_ = 0;  // values begun so far

  // Rescans the text from its start, a cost paid once because the first error ends the read.
  // Columns count bytes, not characters: if a failing byte has index 5 and its line starts at
  // index 4, the column is 2.
  std::unexpected<Error> error_at(std::string message, size_t index) const {
    size_t line = 1, line_start = 0;
    const size_t end = std::min(index, s_.size());
    for (size_t k = 0; k < end; ++k) {
      if (s_[k] == '\n') {
        ++line;
        line_start = k + 1;
      }
    }
    // A failing byte is counted from 1; the end of the text gives the bytes on the last line.
    size_t column = index >= s_.size() ? s_.size() - line_start : index - line_start + 1;
    return std::unexpected(Error::json(std::move(message), line, column));
  }
  std::unexpected<Error> eof(const char* message) const { return error_at(message, s_.size()); }
  // Half of a surrogate pair, at the escape that holds it.
  std::unexpected<Error> lone_surrogate(uint32_t unit, size_t index) const {
    const bool leading = unit < 0xDC00;
    return error_at(fmt::format("lone {} surrogate \\u{:04X} in hex escape: {}", leading ? "leading" : "trailing", unit,
                                leading ? "no trailing surrogate follows it" : "no leading surrogate comes before it"),
                    index);
  }

  void skip_ws() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        ++i_;
      else
        break;
    }
  }

  Result<void> read_value(Json& out, int depth) {
    if (i_ >= s_.size()) return eof("EOF while parsing a value");
    // Counts scalars and containers alike, but not object keys. With a bound of 3, [1,2,3] fails
    // at the 3, because the array itself was the first value.
    if (max_values_ != 0 && ++values_ > max_values_)
      return error_at(fmt::format("{}{} values", kTooManyValues, max_values_), i_);
    char c = s_[i_];
    switch (c) {
      case 'n': return read_ident("null", out, nullptr);
      case 't': return read_ident("true", out, true);
      case 'f': return read_ident("false", out, false);
      case '"':
        // The string is created inside out first, so its bytes are decoded straight into the tree
        // with no copy afterwards.
        out = Json::string_t();
        return read_string(out.get_ref<Json::string_t&>());
      case '[': return read_array(out, depth);
      case '{': return read_object(out, depth);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return read_number(out);
        return error_at("expected value", i_);
    }
  }

  Result<void> read_ident(std::string_view word, Json& out, Json value) {
    // The text nul runs into the end and nulx fails at the x; out is assigned only once the whole
    // word has matched.
    for (size_t k = 0; k < word.size(); ++k, ++i_) {
      if (i_ >= s_.size()) return eof("EOF while parsing a value");
      if (s_[i_] != word[k]) return error_at(k == 0 ? "expected value" : "expected ident", i_);
    }
    out = std::move(value);
    return {};
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Checks the grammar first, moving i_ past the number, then converts the span. Nonnegative
  // integers are stored unsigned and negative ones signed, which the typed field readers use to
  // tell the ranges apart. A fraction or an exponent makes a double, so 1.0 and 1e3 are not
  // integers here.
  Result<void> read_number(Json& out) {
    const size_t start = i_;
    bool negative = false, integral = true;
    if (s_[i_] == '-') {
      negative = true;
      ++i_;
    }
    if (i_ >= s_.size()) return eof("EOF while parsing a value");
    if (s_[i_] == '0') {
      ++i_;
      // from_chars would accept leading zeros, so they are refused here: 01 fails at the 1.
      if (i_ < s_.size() && is_digit(s_[i_])) return error_at("invalid number", i_);
    } else if (is_digit(s_[i_])) {
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    } else {
      return error_at("invalid number", i_);
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      integral = false;
      ++i_;
      if (i_ >= s_.size()) return eof("EOF while parsing a value");
      if (!is_digit(s_[i_])) return error_at("invalid number", i_);
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      integral = false;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ >= s_.size()) return eof("EOF while parsing a value");
      if (!is_digit(s_[i_])) return error_at("invalid number", i_);
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + i_;
    if (integral) {
      if (negative) {
        int64_t v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
          out = v;
          return {};
        }
      } else {
        // from_chars also reports a value out of range, so 18446744073709551615 is stored here and
        // 18446744073709551616 falls through.
        uint64_t v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
          out = v;
          return {};
        }
      }
      // Too large for a 64-bit integer: kept exactly when asked, else a double like any other number.
      if (keep_big_integers_) {
        // The digits go in unchanged, sign included, under the tag that is_big_integer looks for.
        // To nlohmann this is not a number, so the typed number readers refuse it.
        out = Json::binary(Json::binary_t::container_type(first, last), kBigIntegerSubtype);
        return {};
      }
    }
    double d = 0;
    auto r = std::from_chars(first, last, d);
    if (r.ec == std::errc::result_out_of_range) {
      // Underflow reads as zero; overflow is an error.
      bool tiny = false;
      for (const char* p = first; p < last; ++p) {
        if (*p == 'e' || *p == 'E') {
          tiny = p + 1 < last && p[1] == '-';
          break;
        }
      }
      // With saturate_ set, 1e400 becomes the largest double and -1e400 its negative instead of
      // failing.
      if (!tiny && !saturate_) return error_at("number out of range", start);
      const double largest = std::numeric_limits<double>::max();
      d = tiny ? 0.0 : largest;
      if (negative) d = -d;
    } else if (r.ec != std::errc() || r.ptr != last) {
      return error_at("invalid number", start);
    }
    if (!std::isfinite(d)) return error_at("number out of range", start);
    out = d;
    return {};
  }

  // Reads exactly four digits of either case and leaves i_ after them: 00e9 gives 14 * 16 + 9 =
  // 233. An error points at the offending character, and four digits cannot overflow v.
  Result<uint32_t> read_hex4() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k, ++i_) {
      if (i_ >= s_.size()) return eof("EOF while parsing a string");
      char c = s_[i_];
      uint32_t d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return error_at("invalid escape", i_);
      v = v * 16 + d;
    }
    return v;
  }

  // Needs i_ on the opening quote and leaves it after the closing one. Each turn of the loop
  // copies a plain run, then deals with whatever stopped it: the end of the text, a quote, a
  // control byte, a non-ASCII sequence or an escape.
  Result<void> read_string(std::string& out) {
    ++i_;  // opening quote
    while (true) {
      // Copy a run of plain bytes at once, found eight bytes at a time while no byte of a word can
      // end it (a word that may hold one is looked at byte by byte below).
      size_t run = i_;
      while (s_.size() - run >= 8) {
        constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
        // Nonzero exactly when x has a zero byte: subtracting 1 from such a byte sets its high
        // bit, and ~x discards bytes whose high bit was set already. XOR with eight copies of a
        // character turns each match into a zero byte.
        auto has_zero_byte = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
        uint64_t word;
        std::memcpy(&word, s_.data() + run, 8);
        // The last term finds small bytes the same way: 0x0A minus 0x20 borrows and sets the high
        // bit, while 0x41 minus 0x20 gives 0x21 and does not.
        uint64_t stops = has_zero_byte(word ^ (kOnes * '"')) | has_zero_byte(word ^ (kOnes * '\\')) |
                         ((word - kOnes * 0x20) & ~word & kHighs);  // a byte below 0x20
        if (!utf8_valid_) stops |= word & kHighs;
        if (stops != 0) break;
        run += 8;
      }
      while (run < s_.size()) {
        unsigned char c = s_[run];
        if (c == '"' || c == '\\' || c < 0x20 || (c >= 0x80 && !utf8_valid_)) break;
        ++run;
      }
      out.append(s_.data() + i_, run - i_);
      i_ = run;
      if (i_ >= s_.size()) return eof("EOF while parsing a string");
      unsigned char c = s_[i_];
      if (c == '"') {
        ++i_;
        return {};
      }
      if (c < 0x20)
        return error_at("control character (\\u0000-\\u001F) found while parsing a string", i_);
      if (c >= 0x80) {
        // Reached only when the text is not known to be valid, since otherwise the run above takes
        // these bytes. A length of 0 marks a malformed sequence; a good one is copied whole.
        size_t len = utf8_sequence_length(s_.substr(i_));
        if (len == 0) return error_at("invalid unicode code point", i_);
        out.append(s_.data() + i_, len);
        i_ += len;
        continue;
      }
      // Escape.
      ++i_;
      if (i_ >= s_.size()) return eof("EOF while parsing a string");
      char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          // i_ is already past the u, so two back is the backslash, where surrogate errors are
          // reported.
          const size_t escape_start = i_ - 2;
          uint32_t cp = KV_TRY(read_hex4());
          // A surrogate stands for a character only as a pair: a leading one (D800–DBFF) followed
          // at once by a trailing one (DC00–DFFF). Text holds characters, so half a pair is refused.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return lone_surrogate(cp, escape_start);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
              // Text that ends here, or after a single backslash, might have gone on to the second
              // half, so it is reported as cut short and not as a lone surrogate.
              if (i_ >= s_.size() || (i_ + 1 >= s_.size() && s_[i_] == '\\'))
                return eof("EOF while parsing a string");
              return lone_surrogate(cp, escape_start);
            }
            i_ += 2;
            uint32_t low = KV_TRY(read_hex4());
            if (low < 0xDC00 || low > 0xDFFF) return lone_surrogate(cp, escape_start);
            // Each half carries ten bits: D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          return error_at("invalid escape", i_ - 1);
      }
    }
  }

  Result<void> read_array(Json& out, int depth) {
    if (depth <= 1) return error_at("recursion limit exceeded", i_);
    ++i_;
    out = Json::array();
    skip_ws();
    if (i_ >= s_.size()) return eof("EOF while parsing a list");
    if (s_[i_] == ']') {
      ++i_;
      return {};
    }
    auto& elements = out.get_ref<Json::array_t&>();
    elements.reserve(4);  // most lists are short: one allocation instead of growing 1, 2, 4
    while (true) {
      // The reference from emplace_back stays valid during the nested read, because nothing is
      // added to this list until it returns.
      KV_TRYV(read_value(elements.emplace_back(), depth - 1));
      skip_ws();
      if (i_ >= s_.size()) return eof("EOF while parsing a list");
      char c = s_[i_];
      if (c == ']') {
        ++i_;
        return {};
      }
      if (c != ',') return error_at("expected `,` or `]`", i_);
      ++i_;
      skip_ws();
      // After a comma a value must follow, so the end of the text is reported as a missing value
      // and a closing bracket as a trailing comma.
      if (i_ >= s_.size()) return eof("EOF while parsing a value");
      if (s_[i_] == ']') return error_at("trailing comma", i_);
    }
  }

  Result<void> read_object(Json& out, int depth) {
    if (depth <= 1) return error_at("recursion limit exceeded", i_);
    ++i_;
    out = Json::object();
    skip_ws();
    if (i_ >= s_.size()) return eof("EOF while parsing an object");
    if (s_[i_] == '}') {
      ++i_;
      return {};
    }
    // Each turn starts where a key must stand. An empty object has already returned, so a closing
    // brace found here can only follow a comma.
    while (true) {
      if (i_ >= s_.size()) return eof("EOF while parsing an object");
      if (s_[i_] != '"') {
        if (s_[i_] == '}') return error_at("trailing comma", i_);
        return error_at("key must be a string", i_);
      }
      const size_t key_start = i_;
      std::string key;
      KV_TRYV(read_string(key));
      skip_ws();
      if (i_ >= s_.size()) return eof("EOF while parsing an object");
      if (s_[i_] != ':') return error_at("expected `:`", i_);
      ++i_;
      skip_ws();
      // A new key's value is read in place; a repeated key's value is read first (so an error in
      // it is the one reported), then refused or kept as the last one.
      auto& obj = out.get_ref<Json::object_t&>();
      // try_emplace leaves key unmoved when it is already present, so the duplicate message can
      // still quote it. A new key gets a null member to be filled.
      auto [it, inserted] = obj.try_emplace(std::move(key));
      if (inserted) {
        KV_TRYV(read_value(it->second, depth - 1));
      } else {
        JsonTree value;
        KV_TRYV(read_value(value.value, depth - 1));
        if (reject_duplicates_) return error_at(fmt::format("duplicate field `{}`", key), key_start);
        // The old value is emptied first, so that assigning over it does not hand a nested tree to
        // nlohmann's destructor.
        release_json(it->second);
        it->second = std::move(value.value);
      }
      skip_ws();
      if (i_ >= s_.size()) return eof("EOF while parsing an object");
      char c = s_[i_];
      if (c == '}') {
        ++i_;
        return {};
      }
      if (c != ',') return error_at("expected `,` or `}`", i_);
      ++i_;
      skip_ws();
    }
  }
};

// Makes compact text: -1 turns indenting off, false leaves non-ASCII characters unescaped, and
// replace writes U+FFFD for invalid UTF-8 where nlohmann would otherwise throw.
template <class J>
std::string dump(const J& value) {
  try {
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
  } catch (const std::bad_alloc&) {
    throw;  // the caller's to answer: the text cannot be made
  } catch (const std::exception&) {
    // Only reachable through values no reader or builder of ours makes.
    return "null";
  }
}

// Walks arrays and objects itself, because dump on a container would print a big integer nested
// inside it in nlohmann's binary form and not as digits. Other scalars go to dump one at a time.
void write_exact(const Json& value, std::string& out) {
  if (is_big_integer(value)) {
    out += big_integer_text(value);
  } else if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ',';
      first = false;
      // Passing the key through a Json string gives it its quotes and escapes.
      out += dump(Json(key));
      out += ':';
      write_exact(member, out);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (size_t i = 0; i < value.size(); ++i) {
      if (i) out += ',';
      write_exact(value[i], out);
    }
    out += ']';
  } else {
    out += dump(value);
  }
}

}  // namespace

Result<Json> parse_json(std::string_view text, const ReadOptions& options) { return Reader(text, options).read_document(); }

// With Utf8Text::Valid the caller vouches for the bytes, and string contents are copied without a
// UTF-8 check.
Result<Json> parse_json_value(std::string_view text, Utf8Text utf8) {
  return Reader(text, ReadOptions{.utf8 = utf8}).read_document();
}

// A repeated key is an error here, placed at the opening quote of the later occurrence.
Result<Json> parse_json_strict(std::string_view text) {
  return Reader(text, ReadOptions{.reject_duplicates = true}).read_document();
}

// Recognises the error by the words read_value begins it with, so both must keep using the same
// constant. Context added on the way up does not hide it, since the root message is compared.
bool exceeds_value_bound(const Error& error) {
  return error.kind() == Error::Kind::Json && error.root_message().starts_with(kTooManyValues);
}

void release_json(Json& value) noexcept {
  // Each child is emptied before it is destroyed, so no destructor meets a child of its own (an
  // empty array or object is destroyed without the vector nlohmann gathers children on). The depth
  // of the recursion is the tree's, which the reader bounds.
  if (value.is_array()) {
    auto& elements = value.get_ref<Json::array_t&>();
    // Taking elements from the back means the remaining ones never have to shift.
    while (!elements.empty()) {
      release_json(elements.back());
      elements.pop_back();
    }
  } else if (value.is_object()) {
    auto& members = value.get_ref<Json::object_t&>();
    while (!members.empty()) {
      auto first = members.begin();
      release_json(first->second);
      members.erase(first);
    }
  }
  value = nullptr;
}

// get_binary throws on other types, so is_binary has to be tested first.
bool is_big_integer(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kBigIntegerSubtype;
}

// An empty result means the value is not a big integer, since one kept by the reader has at least
// one digit.
std::string big_integer_text(const Json& value) {
  if (!is_big_integer(value)) return {};
  const auto& digits = value.get_binary();
  return std::string(digits.begin(), digits.end());
}

std::string write_json(const Json& value) { return dump(value); }
std::string write_json(const OrderedJson& value) { return dump(value); }

std::string write_json_exact(const Json& value) {
  std::string out;
  write_exact(value, out);
  return out;
}

// A non-object, an absent key and a null member all look the same to the caller. The fallback is
// one shared static null, so a reference to it stays valid; any other result refers into object
// and lasts only as long as that member.
const Json& json_member(const Json& object, const char* key) {
  static const Json null_value = nullptr;
  if (!object.is_object()) return null_value;
  auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// Words a value for type errors: the number 5 becomes an integer with its digits, a string keeps
// its JSON quotes and escapes, and containers are named without their contents.
std::string json_kind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<uint64_t>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<int64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", write_json(v));
    case Json::value_t::string: return fmt::format("string {}", write_json(v));
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary:
      // Described as an integer to match what the text held, although the tree stores it as
      // binary.
      if (is_big_integer(v)) return fmt::format("integer `{}`", big_integer_text(v));
      return "value";
    default: return "value";
  }
}

// ---- RecordReader ----

// Messages name the value found and the type expected, as the JSON reader's own type errors do;
// the key is not part of them (callers add context where they want it).
std::unexpected<Error> json_type_error(const Json& v, std::string_view expected) {
  return std::unexpected(Error::msg(fmt::format("invalid type: {}, expected {}", json_kind(v), expected)));
}

Result<std::string> json_string(const Json& v) {
  if (!v.is_string()) return json_type_error(v, "a string");
  return v.get<std::string>();
}

static std::unexpected<Error> missing(std::string_view key) {
  return std::unexpected(Error::msg(fmt::format("missing field `{}`", key)));
}

// The reader keeps a pointer to value, which must outlive it and any pointer that get() returns.
// The what argument is the whole phrase after "expected" in the message.
Result<RecordReader> RecordReader::open(const Json& value, std::string_view what) {
  if (!value.is_object())
    return std::unexpected(Error::msg(fmt::format("invalid type: {}, expected {}", json_kind(value), what)));
  return RecordReader(&value);
}

// Null counts as absent, so for such a member the opt_ methods give nullopt and the req_ methods
// report a missing field.
const Json* RecordReader::get(std::string_view key) const {
  auto it = value_->find(key);
  if (it == value_->end() || it->is_null()) return nullptr;
  return &*it;
}

bool RecordReader::has(std::string_view key) const { return get(key) != nullptr; }

// Has three outcomes: nullopt for absent or null, the string itself, or an error for another type.
// The other opt_ methods follow the same pattern.
Result<std::optional<std::string>> RecordReader::opt_string(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) return json_type_error(*v, "a string");
  return v->get<std::string>();
}

Result<std::optional<bool>> RecordReader::opt_bool(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) return json_type_error(*v, "a boolean");
  return v->get<bool>();
}

Result<std::optional<int64_t>> RecordReader::opt_i64(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::nullopt;
  // nlohmann counts unsigned numbers as integers too, so they are excluded here and range-checked
  // next: 9223372036854775807 passes, and one more is a type error.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
  if (v->is_number_unsigned() && v->get<uint64_t>() <= uint64_t(INT64_MAX)) return int64_t(v->get<uint64_t>());
  return json_type_error(*v, "i64");
}

Result<std::optional<uint64_t>> RecordReader::opt_u64(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::nullopt;
  // Takes only unsigned storage, which the parser gives to integers written without a minus sign.
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  return json_type_error(*v, "u64");
}

Result<std::optional<double>> RecordReader::opt_f64(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::nullopt;
  // Integers are accepted as well and converted, so one above 2^53 may be rounded.
  if (!v->is_number()) return json_type_error(*v, "f64");
  return v->get<double>();
}

Result<std::optional<Json>> RecordReader::opt_array(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::nullopt;
  if (!v->is_array()) return json_type_error(*v, "a sequence");
  // Returns a copy of the whole array, so the result does not depend on the tree being read.
  return *v;
}

Result<std::optional<Json>> RecordReader::opt_object(std::string_view key) const {
  const Json* v = get(key);
  if (!v) return std::nullopt;
  if (!v->is_object()) return json_type_error(*v, "a map");
  return *v;
}

// Turns an optional read into a required one: a type error passes through, and only an empty
// optional becomes a missing field. The test !*r asks whether the optional is empty, so a stored
// false still counts as present.
template <class T>
static Result<T> required(Result<std::optional<T>> r, std::string_view key) {
  if (!r) return std::unexpected(std::move(r).error());
  if (!*r) return missing(key);
  return std::move(**r);
}

Result<std::string> RecordReader::req_string(std::string_view key) const { return required(opt_string(key), key); }
Result<bool> RecordReader::req_bool(std::string_view key) const { return required(opt_bool(key), key); }
Result<int64_t> RecordReader::req_i64(std::string_view key) const { return required(opt_i64(key), key); }
Result<uint64_t> RecordReader::req_u64(std::string_view key) const { return required(opt_u64(key), key); }
Result<double> RecordReader::req_f64(std::string_view key) const { return required(opt_f64(key), key); }

// ---- RecordFields ----

Result<RecordFields> RecordFields::open(const Json& value, std::string_view record) {
  if (!value.is_object()) return json_type_error(value, fmt::format("struct {}", record));
  return RecordFields(value);
}

// Once an error is held, later fields are skipped and keep their contents. An absent required key
// is only noted, the first one being kept, and reading goes on. Unlike RecordReader::get, a null
// member is handed back like any other value.
const Json* RecordFields::take(const char* key, bool required) {
  if (error_) return nullptr;
  auto it = object_->find(key);
  if (it == object_->end()) {
    if (required && !missing_) missing_ = key;
    return nullptr;
  }
  return &*it;
}

void RecordFields::set_error(Error error) {
  if (!error_) error_ = std::move(error);
}

// Leaves out untouched on failure. An unsigned number above INT64_MAX is worded as an invalid
// value, because it is an integer and only its size is wrong.
bool RecordFields::read_i64(const Json& v, int64_t& out) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > uint64_t(INT64_MAX)) {
      set_error(Error::msg(fmt::format("invalid value: integer `{}`, expected i64", u)));
      return false;
    }
    out = int64_t(u);
    return true;
  }
  if (v.is_number_integer()) {
    out = v.get<int64_t>();
    return true;
  }
  set_error(json_type_error(v, "i64").error());
  return false;
}

// An absent key leaves out as it was, so the caller's initial value serves as the default; a null
// that is present is a type error.
void RecordFields::string(const char* key, std::string& out, bool required) {
  if (const Json* v = take(key, required)) {
    if (v->is_string())
      out = v->get<std::string>();
    else
      set_error(json_type_error(*v, "a string").error());
  }
}

// Null clears out while an absent key leaves it alone, so the two differ when out already holds a
// value.
void RecordFields::opt_string(const char* key, std::optional<std::string>& out) {
  if (const Json* v = take(key, false)) {
    if (v->is_null())
      out.reset();
    else if (v->is_string())
      out = v->get<std::string>();
    else
      set_error(json_type_error(*v, "a string").error());
  }
}

void RecordFields::i64(const char* key, int64_t& out, bool required) {
  if (const Json* v = take(key, required)) read_i64(*v, out);
}

void RecordFields::opt_i64(const char* key, std::optional<int64_t>& out) {
  if (const Json* v = take(key, false)) {
    if (v->is_null()) {
      out.reset();
      return;
    }
    // Read into a local first, so a failed read leaves out unchanged.
    int64_t n = 0;
    if (read_i64(*v, n)) out = n;
  }
}

// Has no required form: absence leaves out unchanged and is not an error.
void RecordFields::boolean(const char* key, bool& out) {
  if (const Json* v = take(key, false)) {
    if (v->is_boolean())
      out = v->get<bool>();
    else
      set_error(json_type_error(*v, "a boolean").error());
  }
}

// Moves the stored error out, so call it once, after the last field. A type error is reported
// ahead of a missing field, even one that was asked for earlier.
Result<void> RecordFields::finish() {
  if (error_) return std::unexpected(std::move(*error_));
  if (missing_) return std::unexpected(Error::msg(fmt::format("missing field `{}`", missing_)));
  return {};
}

}  // namespace common
