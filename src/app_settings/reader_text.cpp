// Reading the stored settings text in one pass, straight into the record.
//
// Design notes.
//
// Keys are met in text order, so a repeated key is seen (and refused before its value is
// read). Every error carries a byte offset that becomes " at line L column C". Three kinds of
// offsets are used, as a streaming JSON reader reports them:
//   - "here": the bytes consumed so far (after a value that was read to be named);
//   - "peek": the character looked at is counted (a bad character, trailing characters);
//   - unplaced: record-level faults (missing key, repeated key, short array) take the offset
//     reached once the record's closing bracket has been looked for, i.e. just after it, or
//     just after a repeated key and the blanks behind it.
//
// Nesting: the record and every array or object read into a field take one level of a budget
// of 128; opening the 128th level fails. Values under keys that name no field are skipped by
// an iterative scanner that checks their syntax but counts no levels, so a damaged row of any
// depth cannot exhaust the stack.
#include <charconv>
#include <cmath>
#include <limits>

#include "app_settings/record_fields.h"
#include "util/utf8.h"

namespace tarnik {

namespace settings_detail {
namespace {

constexpr std::ptrdiff_t kUnplaced = -1;

struct TextFail {
  std::string text;
  std::ptrdiff_t at;
};

struct Number {
  enum Kind { U64, I64, F64 } kind = U64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0.0;
};

std::string describe_number(const Number& n) {
  switch (n.kind) {
    case Number::U64:
      return "integer `" + std::to_string(n.u) + "`";
    case Number::I64:
      return "integer `" + std::to_string(n.i) + "`";
    case Number::F64:
      break;
  }
  return describe_json(Json(n.d));
}

class TextReader {
 public:
  explicit TextReader(std::string_view s) : s_(s) {}

  // Reads one record of table `d` into `rec` (which holds its defaults).
  void read_struct(const codec::RecordDesc& d, void* rec);
  void end();

  std::size_t pos() const { return i_; }

 private:
  // --- positions ---
  [[noreturn]] void here(std::string text) const {
    throw TextFail{std::move(text), static_cast<std::ptrdiff_t>(i_)};
  }
  [[noreturn]] void peek_fail(std::string text) const {
    throw TextFail{std::move(text), static_cast<std::ptrdiff_t>(std::min(i_ + 1, s_.size()))};
  }
  [[noreturn]] static void unplaced(std::string text) { throw TextFail{std::move(text), kUnplaced}; }

  // Skips blanks; the next byte, or -1 at the end.
  int ws() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return static_cast<unsigned char>(c);
      ++i_;
    }
    return -1;
  }
  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }

  void enter() {
    if (--depth_ == 0) peek_fail("recursion limit exceeded");
  }
  void leave() { ++depth_; }

  void ident(std::string_view rest);
  Number number(bool convert = true);
  std::string string();  // after the opening quote
  void utf8_sequence(std::string& out);
  unsigned hex4();
  [[noreturn]] void invalid_type_here(std::string_view expected);

  // Field readers, by kind.
  void read(const codec::FieldDesc& f, void* rec);
  template <class T, class F>
  void or_null(std::optional<T>& o, F&& value);
  std::string read_text();
  bool read_bool();
  Number read_number(std::string_view expected);
  template <class T>
  T read_integer(std::string_view expected);
  // Reads an array, calling `element` for each of its elements.
  template <class F>
  void read_seq(F&& element);
  Json read_any();
  void skip_value();

  void colon();
  void end_seq();
  void end_map();
  // Before an array element: false at the closing bracket (left unread).
  bool next_element(bool& first);
  // Before an object member: false at the closing brace (left unread); else the key.
  bool next_key(bool& first, std::string& key);

  void visit_map(const codec::RecordDesc& d, void* rec);
  void visit_seq(const codec::RecordDesc& d, void* rec);

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = 128;
};

void TextReader::ident(std::string_view rest) {
  for (char want : rest) {
    if (i_ >= s_.size()) here("EOF while parsing a value");
    char c = s_[i_++];
    if (c != want) here("expected ident");
  }
}

Number TextReader::number(bool convert) {
  const std::size_t start = i_;
  bool negative = false;
  if (peek() == '-') {
    negative = true;
    ++i_;
  }
  int c = peek();
  if (c == '0') {
    ++i_;
    int n = peek();
    if (n >= '0' && n <= '9') peek_fail("invalid number");
  } else if (c >= '1' && c <= '9') {
    while (peek() >= '0' && peek() <= '9') ++i_;
  } else {
    if (c >= 0) ++i_;
    here("invalid number");
  }
  const std::size_t int_end = i_;
  bool is_float = false;
  if (peek() == '.') {
    is_float = true;
    ++i_;
    bool digit = false;
    while (peek() >= '0' && peek() <= '9') {
      ++i_;
      digit = true;
    }
    if (!digit) {
      if (peek() < 0) peek_fail("EOF while parsing a value");
      peek_fail("invalid number");
    }
  }
  long exponent = 0;
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    ++i_;
    bool exp_negative = false;
    if (peek() == '+' || peek() == '-') {
      exp_negative = peek() == '-';
      ++i_;
    }
    int d = peek();
    if (d < 0) here("EOF while parsing a value");
    ++i_;
    if (d < '0' || d > '9') here("invalid number");
    exponent = d - '0';
    while (peek() >= '0' && peek() <= '9') {
      if (exponent < 100000) exponent = exponent * 10 + (s_[i_] - '0');
      ++i_;
    }
    if (exp_negative) exponent = -exponent;
  }
  Number out;
  if (!convert) return out;
  const char* first = s_.data() + start;
  const char* last = s_.data() + i_;
  if (!is_float) {
    std::uint64_t mag = 0;
    auto r = std::from_chars(s_.data() + start + (negative ? 1 : 0), s_.data() + int_end, mag);
    if (r.ec == std::errc()) {
      if (!negative) {
        out.kind = Number::U64;
        out.u = mag;
        return out;
      }
      // Magnitudes beyond i64 become floating point; -0 is the integer 0, as the parsed
      // value of a command argument holds it.
      if (mag <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        out.kind = Number::I64;
        out.i = mag == static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                    ? std::numeric_limits<std::int64_t>::min()
                    : -static_cast<std::int64_t>(mag);
        return out;
      }
    }
  }
  out.kind = Number::F64;
  auto r = std::from_chars(first, last, out.d);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large is refused.
    std::size_t lead = 0;
    for (const char* p = first + (negative ? 1 : 0); p < s_.data() + int_end; ++p) {
      if (lead == 0 && *p == '0') continue;
      ++lead;
    }
    if (static_cast<long>(lead) + exponent > 0) here("number out of range");
    out.d = negative ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || !std::isfinite(out.d)) {
    here("number out of range");
  }
  return out;
}

unsigned TextReader::hex4() {
  unsigned v = 0;
  for (int k = 0; k < 4; ++k) {
    if (i_ >= s_.size()) here("EOF while parsing a string");
    char c = s_[i_++];
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      here("invalid escape");
    }
    v = v * 16 + d;
  }
  return v;
}

// Copies one well-formed UTF-8 sequence; the row's text may hold any bytes. A fault is placed
// where the sequence's shape breaks: after a byte that cannot lead, at the first byte that is
// no continuation (the end: EOF), or after a whole sequence that is overlong, a surrogate or
// beyond U+10FFFF.
void TextReader::utf8_sequence(std::string& out) {
  const util::Utf8Sequence u = util::decode_utf8(s_, i_);
  if (u.ok) {
    out.append(s_.substr(i_, u.size));
    i_ += u.size;
    return;
  }
  if (u.announced == 0) {
    ++i_;
    here("invalid unicode code point");
  }
  if (u.shaped < u.announced && i_ + u.shaped >= s_.size()) {
    i_ = s_.size();
    here("EOF while parsing a string");
  }
  i_ += u.shaped;
  here("invalid unicode code point");
}

std::string TextReader::string() {
  std::string out;
  for (;;) {
    if (i_ >= s_.size()) here("EOF while parsing a string");
    const auto c = static_cast<unsigned char>(s_[i_]);
    if (c == '"') {
      ++i_;
      return out;
    }
    if (c == '\\') {
      ++i_;
      if (i_ >= s_.size()) here("EOF while parsing a string");
      char e = s_[i_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) here("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ >= s_.size()) here("EOF while parsing a string");
            if (s_[i_] != '\\') {
              ++i_;
              here("unexpected end of hex escape");
            }
            ++i_;
            if (i_ >= s_.size()) here("EOF while parsing a string");
            if (s_[i_] != 'u') {
              ++i_;
              here("unexpected end of hex escape");
            }
            ++i_;
            unsigned lo = hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) here("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          util::append_utf8(out, cp);
          break;
        }
        default:
          here("invalid escape");
      }
      continue;
    }
    if (c < 0x20) {
      ++i_;
      here("control character (\\u0000-\\u001F) found while parsing a string");
    }
    if (c >= 0x80) {
      utf8_sequence(out);
      continue;
    }
    // Runs of plain bytes are copied at once.
    std::size_t j = i_;
    while (j < s_.size()) {
      const auto b = static_cast<unsigned char>(s_[j]);
      if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
      ++j;
    }
    out.append(s_.substr(i_, j - i_));
    i_ = j;
  }
}

// The value at the cursor has the wrong kind: read it far enough to name it.
void TextReader::invalid_type_here(std::string_view expected) {
  int c = peek();
  switch (c) {
    case 'n':
      ++i_;
      ident("ull");
      here(invalid_type("null", expected));
    case 't':
      ++i_;
      ident("rue");
      here(invalid_type("boolean `true`", expected));
    case 'f':
      ++i_;
      ident("alse");
      here(invalid_type("boolean `false`", expected));
    case '"': {
      ++i_;
      std::string s = string();
      here(invalid_type(describe_json(Json(std::move(s))), expected));
    }
    case '[':
      here(invalid_type("sequence", expected));
    case '{':
      here(invalid_type("map", expected));
    default:
      break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    Number n = number();
    here(invalid_type(describe_number(n), expected));
  }
  peek_fail("expected value");
}

std::string TextReader::read_text() {
  int c = ws();
  if (c < 0) peek_fail("EOF while parsing a value");
  if (c != '"') invalid_type_here("a string");
  ++i_;
  return string();
}

bool TextReader::read_bool() {
  int c = ws();
  if (c < 0) peek_fail("EOF while parsing a value");
  if (c == 't') {
    ++i_;
    ident("rue");
    return true;
  }
  if (c == 'f') {
    ++i_;
    ident("alse");
    return false;
  }
  invalid_type_here("a boolean");
}

Number TextReader::read_number(std::string_view expected) {
  int c = ws();
  if (c < 0) peek_fail("EOF while parsing a value");
  if (c != '-' && (c < '0' || c > '9')) invalid_type_here(expected);
  return number();
}

template <class T>
T TextReader::read_integer(std::string_view expected) {
  Number n = read_number(expected);
  switch (n.kind) {
    case Number::U64:
      if (n.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        here(codec::invalid_integer(std::to_string(n.u), expected));
      return static_cast<T>(n.u);
    case Number::I64:
      // "-0" is the integer 0.
      if (n.i < static_cast<std::int64_t>(std::numeric_limits<T>::min()))
        here(codec::invalid_integer(std::to_string(n.i), expected));
      return static_cast<T>(n.i);
    case Number::F64:
      break;
  }
  here(invalid_type(describe_number(n), expected));
}

bool TextReader::next_element(bool& first) {
  int c = ws();
  if (c < 0) peek_fail("EOF while parsing a list");
  if (c == ']') return false;
  if (c == ',' && !first) {
    ++i_;
    c = ws();
    if (c < 0) peek_fail("EOF while parsing a value");
    if (c == ']') peek_fail("trailing comma");
    return true;
  }
  if (!first) peek_fail("expected `,` or `]`");
  first = false;
  return true;
}

bool TextReader::next_key(bool& first, std::string& key) {
  int c = ws();
  if (c < 0) peek_fail("EOF while parsing an object");
  if (c == '}') return false;
  if (c == ',' && !first) {
    ++i_;
    c = ws();
  } else if (!first) {
    peek_fail("expected `,` or `}`");
  } else {
    first = false;
  }
  if (c < 0) peek_fail("EOF while parsing a value");
  if (c == '}') peek_fail("trailing comma");
  if (c != '"') peek_fail("key must be a string");
  ++i_;
  key = string();
  return true;
}

void TextReader::colon() {
  int c = ws();
  if (c < 0) peek_fail("EOF while parsing an object");
  if (c != ':') peek_fail("expected `:`");
  ++i_;
}

void TextReader::end_seq() {
  int c = ws();
  if (c == ']') {
    ++i_;
    return;
  }
  if (c == ',') {
    ++i_;
    if (ws() == ']') peek_fail("trailing comma");
    peek_fail("trailing characters");
  }
  if (c < 0) peek_fail("EOF while parsing a list");
  peek_fail("trailing characters");
}

void TextReader::end_map() {
  int c = ws();
  if (c == '}') {
    ++i_;
    return;
  }
  if (c == ',') peek_fail("trailing comma");
  if (c < 0) peek_fail("EOF while parsing an object");
  peek_fail("trailing characters");
}

template <class F>
void TextReader::read_seq(F&& element) {
  int c = ws();
  if (c < 0) peek_fail("EOF while parsing a value");
  if (c != '[') invalid_type_here("a sequence");
  enter();
  ++i_;
  bool first = true;
  while (next_element(first)) element();
  end_seq();
  leave();
}

Json TextReader::read_any() {
  int c = ws();
  if (c < 0) peek_fail("EOF while parsing a value");
  switch (c) {
    case 'n':
      ++i_;
      ident("ull");
      return nullptr;
    case 't':
      ++i_;
      ident("rue");
      return true;
    case 'f':
      ++i_;
      ident("alse");
      return false;
    case '"':
      ++i_;
      return string();
    case '[': {
      enter();
      ++i_;
      Json a = Json::array();
      bool first = true;
      while (next_element(first)) a.push_back(read_any());
      end_seq();
      leave();
      return a;
    }
    case '{': {
      enter();
      ++i_;
      Json o = Json::object();
      bool first = true;
      std::string key;
      while (next_key(first, key)) {
        colon();
        o[key] = read_any();  // a repeated key keeps its last value
      }
      end_map();
      leave();
      return o;
    }
    default:
      break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    Number n = number();
    switch (n.kind) {
      case Number::U64:
        return n.u;
      case Number::I64:
        return n.i;
      case Number::F64:
        return n.d;
    }
  }
  peek_fail("expected value");
}

// Checks and passes over one value without building it and without recursion.
void TextReader::skip_value() {
  std::vector<char> stack;  // open brackets, innermost last
  for (;;) {
    int c = ws();
    if (c < 0) peek_fail("EOF while parsing a value");
    bool opened = false;
    switch (c) {
      case 'n':
        ++i_;
        ident("ull");
        break;
      case 't':
        ++i_;
        ident("rue");
        break;
      case 'f':
        ++i_;
        ident("alse");
        break;
      case '"':
        ++i_;
        (void)string();
        break;
      case '[':
      case '{':
        stack.push_back(static_cast<char>(c));
        ++i_;
        opened = true;
        break;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          (void)number(false);
        } else {
          peek_fail("expected value");
        }
    }
    if (stack.empty()) return;
    // After an opening bracket: an immediate close is allowed; after a value: ',' or a close.
    bool accept_comma = !opened;
    for (;;) {
      int d = ws();
      const char frame = stack.back();
      if (d < 0) peek_fail(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (d == ',' && accept_comma) {
        ++i_;
        break;
      }
      if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
        ++i_;
        stack.pop_back();
        if (stack.empty()) return;
        accept_comma = true;
        continue;
      }
      if (accept_comma) peek_fail(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      break;
    }
    if (stack.back() == '{') {
      int k = ws();
      if (k < 0) peek_fail("EOF while parsing an object");
      if (k != '"') peek_fail("key must be a string");
      ++i_;
      (void)string();
      colon();
    }
  }
}

// An optional field: null gives none, anything else is read by `value`.
template <class T, class F>
void TextReader::or_null(std::optional<T>& o, F&& value) {
  if (ws() == 'n') {
    ++i_;
    ident("ull");
    o.reset();
  } else {
    o = value();
  }
}

void TextReader::read(const codec::FieldDesc& f, void* rec) {
  using codec::Kind;
  void* slot = f.slot(rec);
  switch (f.kind) {
    case Kind::Text:
      *static_cast<std::string*>(slot) = read_text();
      return;
    case Kind::OptText:
      return or_null(*static_cast<std::optional<std::string>*>(slot), [&] { return read_text(); });
    case Kind::Bool:
      *static_cast<bool*>(slot) = read_bool();
      return;
    case Kind::F64: {
      Number n = read_number("f64");
      *static_cast<double*>(slot) = n.kind == Number::U64   ? static_cast<double>(n.u)
                                    : n.kind == Number::I64 ? static_cast<double>(n.i)
                                                            : n.d;
      return;
    }
    case Kind::I32:
      *static_cast<std::int32_t*>(slot) = read_integer<std::int32_t>("i32");
      return;
    case Kind::U16:
      *static_cast<std::uint16_t*>(slot) = read_integer<std::uint16_t>("u16");
      return;
    case Kind::OptU16:
      return or_null(*static_cast<std::optional<std::uint16_t>*>(slot),
                     [&] { return read_integer<std::uint16_t>("u16"); });
    case Kind::U32:
      *static_cast<std::uint32_t*>(slot) = read_integer<std::uint32_t>("u32");
      return;
    case Kind::OptU32:
      return or_null(*static_cast<std::optional<std::uint32_t>*>(slot),
                     [&] { return read_integer<std::uint32_t>("u32"); });
    case Kind::TextList: {
      std::vector<std::string> out;
      read_seq([&] { out.push_back(read_text()); });
      *static_cast<std::vector<std::string>*>(slot) = std::move(out);
      return;
    }
    case Kind::List:
      read_seq([&] { read_struct(f.element(), f.append(slot)); });
      return;
    case Kind::OptJson:
      return or_null(*static_cast<std::optional<Json>*>(slot), [&] { return read_any(); });
  }
}

void TextReader::visit_map(const codec::RecordDesc& d, void* rec) {
  std::vector<bool> seen(d.fields.size(), false);
  bool first = true;
  std::string key;
  while (next_key(first, key)) {
    auto idx = codec::field_index(d, key);
    if (!idx) {
      colon();
      skip_value();
      continue;
    }
    if (seen[*idx]) unplaced(codec::duplicate_field(key));
    colon();
    read(d.fields[*idx], rec);
    seen[*idx] = true;
  }
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    const codec::FieldDesc& f = d.fields[i];
    if (!seen[i] && !f.defaulted && !codec::is_optional(f.kind)) unplaced(codec::missing_field(f.key));
  }
}

void TextReader::visit_seq(const codec::RecordDesc& d, void* rec) {
  bool first = true;
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    if (!next_element(first)) unplaced(codec::short_array(d, i));
    read(d.fields[i], rec);
  }
}

void TextReader::read_struct(const codec::RecordDesc& d, void* rec) {
  int c = ws();
  if (c < 0) peek_fail("EOF while parsing a value");
  if (c != '[' && c != '{') invalid_type_here("struct " + std::string(d.name));
  const bool is_map = c == '{';
  enter();
  ++i_;
  std::optional<TextFail> failure;
  try {
    if (is_map) {
      visit_map(d, rec);
    } else {
      visit_seq(d, rec);
    }
  } catch (TextFail& f) {
    failure = std::move(f);
  }
  // The closing bracket is looked for even after a failure: that is where an unplaced fault
  // is reported. Its own fault only counts when the record itself read well.
  std::optional<TextFail> end_failure;
  try {
    if (is_map) {
      end_map();
    } else {
      end_seq();
    }
  } catch (TextFail& f) {
    end_failure = std::move(f);
  }
  leave();
  if (failure) {
    if (failure->at == kUnplaced) failure->at = static_cast<std::ptrdiff_t>(i_);
    throw std::move(*failure);
  }
  if (end_failure) throw std::move(*end_failure);
}

void TextReader::end() {
  if (ws() >= 0) peek_fail("trailing characters");
}

std::string position_suffix(std::string_view s, std::size_t at) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t k = 0; k < at && k < s.size(); ++k) {
    if (s[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(at - line_start);
}

}  // namespace
}  // namespace settings_detail

Result<AppSettings> AppSettings::from_json(std::string_view text) {
  using namespace settings_detail;
  TextReader r(text);
  try {
    AppSettings s;
    r.read_struct(AppSettings::desc(), &s);
    r.end();
    return s;
  } catch (TextFail& f) {
    const std::size_t at = f.at == kUnplaced ? r.pos() : static_cast<std::size_t>(f.at);
    return err(f.text + position_suffix(text, at));
  }
}

}  // namespace tarnik
