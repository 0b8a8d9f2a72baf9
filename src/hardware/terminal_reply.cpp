#include "hardware/terminal_reply.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/tcp.h"
#include "util/ascii.h"
#include "util/cp1254.h"
#include "util/json.h"
#include "util/utf8.h"

namespace tarnik::hardware {

constexpr std::size_t npos = std::string_view::npos;

bool reply_has_word(std::string_view reply, std::initializer_list<std::string_view> words) {
  std::size_t i = 0;
  while (i < reply.size()) {
    while (i < reply.size() && !util::ascii_is_alnum(reply[i])) ++i;
    const std::size_t start = i;
    while (i < reply.size() && util::ascii_is_alnum(reply[i])) ++i;
    const std::string_view token = reply.substr(start, i - start);
    if (token.empty()) continue;
    for (auto w : words) {
      if (token == w) return true;
    }
  }
  return false;
}

namespace {

bool has_sale_word(std::string_view text) { return reply_has_word(text, {"APPROVED", "Success", "OK"}); }
bool has_test_word(std::string_view text) {
  return reply_has_word(text, {"OK", "APPROVED", "Success", "ECHO"});
}
bool has_call_word(ReplyCall call, std::string_view text) {
  return call == ReplyCall::Sale ? has_sale_word(text) : has_test_word(text);
}

// Letters of the words a refusal is read from: ASCII, and the Latin, Greek and Cyrillic
// letters a terminal's text may hold. Digits, signs, spaces, controls and U+FFFD end a word.
bool is_letter(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x370 && c <= 0x3FF) return c != 0x375 && c != 0x37E && c != 0x384 && c != 0x385 && c != 0x387;
  if (c >= 0x400 && c <= 0x52F) return c < 0x482 || c > 0x489;
  return c >= 0x1E00 && c <= 0x1EFF;
}

// The words of a text, folded for comparison: ASCII lower-cased, and I, ı, İ and i all read as
// i, so that the Turkish pairs (İ/i, I/ı) match and so do the ASCII spellings of a terminal
// without Turkish letters (IPTAL, REDDEDILDI, declined). A combining dot above after an I is
// that İ's own dot; other combining marks stay part of the word.
std::vector<std::string> folded_words(std::string_view text) {
  std::vector<std::string> words;
  std::string w;
  bool after_i = false;
  for (std::size_t i = 0; i < text.size();) {
    const util::Utf8Sequence u = util::decode_utf8(text, i);
    i += u.size;
    const char32_t c = u.cp;
    const bool is_i = c == 'I' || c == 'i' || c == 0x130 || c == 0x131;
    if (is_i) {
      w += 'i';
    } else if (is_letter(c)) {
      if (c < 0x80) {
        w += static_cast<char>(c | 0x20);
      } else {
        util::append_utf8(w, c);
      }
    } else if (c >= 0x300 && c <= 0x36F && !w.empty()) {
      if (c != 0x307 || !after_i) util::append_utf8(w, c);
    } else if (!w.empty()) {
      words.push_back(std::move(w));
      w.clear();
    }
    after_i = is_i;
  }
  if (!w.empty()) words.push_back(std::move(w));
  return words;
}

// Folded as above.
constexpr std::string_view kRefusalWords[] = {"nok",    "declined",  "denied", "rejected",   "refused",
                                              "failed", "cancelled", "red",    "reddedildi", "iptal"};
constexpr std::string_view kApprovalWords[] = {"approved", "success", "ok"};

template <std::size_t N>
bool one_of(const std::string& w, const std::string_view (&list)[N]) {
  for (auto x : list) {
    if (w == x) return true;
  }
  return false;
}

// The verdict members: Success and Approved refuse with more values than Result does, whose 0
// is a terminal's code for success.
enum class Member { None, Success, Result };

Member member_of(std::string_view name) {
  if (name == "Success" || name == "success" || name == "Approved" || name == "approved")
    return Member::Success;
  if (name == "Result" || name == "result") return Member::Result;
  return Member::None;
}

// Reads one JSON value for its verdict members, at any depth: whether there is one, and
// whether one of them has a refusing scalar value.
class VerdictMembers : public nlohmann::json_sax<Json> {
 public:
  bool member = false;
  bool refuses = false;
  std::size_t error_at = 0;  // where parsing stopped (0: the value is whole)

  bool null() override { return value(pending_ == Member::Success); }
  bool boolean(bool v) override { return value(!v && pending_ != Member::None); }
  bool number_integer(number_integer_t v) override { return value(v == 0 && pending_ == Member::Success); }
  bool number_unsigned(number_unsigned_t v) override { return value(v == 0 && pending_ == Member::Success); }
  bool number_float(number_float_t v, const string_t&) override {
    return value(v == 0 && pending_ == Member::Success);
  }
  bool string(string_t& s) override {
    return value((pending_ == Member::Success && (s == "false" || s == "0" || s == "no")) ||
                 (pending_ == Member::Result && s == "false"));
  }
  bool binary(binary_t&) override { return value(false); }
  bool start_object(std::size_t) override { return value(false); }
  bool key(string_t& k) override {
    pending_ = member_of(k);
    member = member || pending_ != Member::None;
    return true;
  }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return value(false); }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    error_at = position;
    return false;
  }

 private:
  bool value(bool refusing) {
    refuses = refuses || refusing;
    pending_ = Member::None;
    return true;
  }
  Member pending_ = Member::None;
};

// One JSON value read from its first bracket.
struct JsonValue {
  enum class State { Whole, Cut, Broken } state;
  std::size_t size = 0;  // Whole: its length; Broken: how far to skip before the next value
  VerdictMembers members;
};

// The length of a whole JSON object or array, by its brackets outside strings.
std::size_t bracket_length(std::string_view v) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return v.size();
}

JsonValue read_json_value(std::string_view rest) {
  JsonValue v{JsonValue::State::Whole, 0, {}};
  if (Json::sax_parse(rest.begin(), rest.end(), &v.members, nlohmann::detail::input_format_t::json, false)) {
    v.size = bracket_length(rest);
  } else if (v.members.error_at > rest.size()) {
    // The parser ran out of bytes: the value goes on in bytes not yet come.
    v.state = JsonValue::State::Cut;
  } else {
    // The error's position is just past the token that broke the value: the next value may
    // start with that token.
    v.state = JsonValue::State::Broken;
    v.size = std::max<std::size_t>(1, v.members.error_at - 1);
  }
  return v;
}

// Every JSON value of the text is read, wherever it starts (after an ACK or a status line, or
// a reply sent twice); members read before a value turns out cut or broken still count.
bool json_has_refusing_member(std::string_view text) {
  std::size_t from = 0;
  while ((from = text.find_first_of("{[", from)) != npos) {
    const JsonValue v = read_json_value(text.substr(from));
    if (v.members.refuses) return true;
    if (v.state == JsonValue::State::Cut) return false;
    from += v.size;
  }
  return false;
}

bool token_byte(char c) { return util::ascii_is_alnum(c) || static_cast<unsigned char>(c) >= 0x80; }

// "Success: false", "approved=0", "Result = 'FALSE'" and the like in a text.
bool text_has_refusing_member(std::string_view text) {
  static constexpr std::string_view kNames[] = {"Success",  "success", "Approved",
                                                "approved", "Result",  "result"};
  for (const std::string_view name : kNames) {
    for (std::size_t at = text.find(name); at != npos; at = text.find(name, at + 1)) {
      if (at > 0 && token_byte(text[at - 1])) continue;
      std::size_t i = at + name.size();
      const auto blanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      };
      blanks();
      if (i >= text.size() || (text[i] != ':' && text[i] != '=')) continue;
      ++i;
      blanks();
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
      const std::size_t start = i;
      while (i < text.size() && token_byte(text[i])) ++i;
      const std::string token = util::ascii_lower(text.substr(start, i - start));
      if (token == "false") return true;
      if (member_of(name) == Member::Success && (token == "0" || token == "no")) return true;
    }
  }
  return false;
}

// Where an INPOS/PROFILO frame starts in a reply: its STX, after any ACK bytes.
struct Frame {
  std::size_t start = npos;  // npos: the reply (so far) is no frame
  std::string_view body;     // as far as it came
  std::size_t size = 0;      // whole: up to its check byte
  bool whole = false;        // every byte its length field counts came, and the two after
  bool sound = false;        // whole, its ETX in place and its check byte right
};

std::size_t leading_acks(std::string_view r) {
  std::size_t i = 0;
  while (i < r.size() && r[i] == '\x06') ++i;
  return i;
}

Frame frame_of(std::string_view r) {
  Frame f;
  const std::size_t i = leading_acks(r);
  if (i >= r.size() || r[i] != '\x02') return f;
  f.start = i;
  if (r.size() < i + 3) return f;
  const std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(r[i + 1])) << 8) |
                             static_cast<unsigned char>(r[i + 2]);
  f.body = r.substr(i + 3, length);
  const std::size_t etx = i + 3 + length;
  f.whole = r.size() >= etx + 2;
  if (f.whole) {
    f.size = etx + 2;
    unsigned char x = 0;
    for (std::size_t k = i + 1; k <= etx; ++k) x ^= static_cast<unsigned char>(r[k]);
    f.sound = r[etx] == '\x03' && static_cast<unsigned char>(r[etx + 1]) == x;
  }
  return f;
}

// A refusal in the text outside its JSON values' members: a refusal word, NOT before an
// approving word, or a verdict member written as text.
bool text_has_refusal(std::string_view text) {
  const std::vector<std::string> words = folded_words(text);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (one_of(words[i], kRefusalWords)) return true;
    if (words[i] == "not" && i + 1 < words.size() && one_of(words[i + 1], kApprovalWords)) return true;
  }
  return text_has_refusing_member(text);
}

// The sale rule on a reply, given whether it is open and whether a JSON value of the text it
// is judged on has a refusing member (each asked only when it matters).
template <class Open, class Members>
SaleVerdict judge(ReplyForm form, std::string_view bytes, ReplyEnd end, const Open& open,
                  const Members& refusing_member) {
  if (end == ReplyEnd::Error) return SaleVerdict::Unknown;
  std::string_view judged = bytes;
  bool framed = false;
  if (form == ReplyForm::Frame) {
    // Its length bytes can read as letters: a frame is judged on its body alone.
    const Frame f = frame_of(bytes);
    if (f.start != npos) {
      if (!f.sound) return SaleVerdict::Unknown;
      judged = f.body;
      framed = true;
    }
  } else if (form == ReplyForm::Json && open()) {
    return SaleVerdict::Unknown;
  }
  if (leading_acks(bytes) == bytes.size()) {
    return end == ReplyEnd::Bound ? SaleVerdict::TimedOut : SaleVerdict::Unknown;
  }
  const std::string text = util::lossy_utf8(judged);
  const bool approving = has_sale_word(text);
  const bool refusal = refusing_member(text) || text_has_refusal(text);
  if (!approving && !refusal) {
    if (end == ReplyEnd::Bound) return SaleVerdict::TimedOut;
    // A status line or value and then the close: the terminal may still have charged. A whole
    // frame is the terminal's last word.
    if (!framed && (end == ReplyEnd::Closed || end == ReplyEnd::Full)) return SaleVerdict::Unknown;
  }
  return approving && !refusal ? SaleVerdict::Approved : SaleVerdict::Refused;
}

}  // namespace

bool reply_has_refusal(std::string_view reply) {
  return text_has_refusal(reply) || json_has_refusing_member(reply);
}

bool reply_holds_verdict(ReplyCall call, std::string_view text) {
  return has_call_word(call, text) || reply_has_refusal(text);
}

ReplyProgress ReplyScanner::found(std::string_view judged, std::size_t end, bool open,
                                  bool refusing_member) const {
  const std::string text = util::lossy_utf8(judged);
  // The values were read on the bytes; where the decoded text differs (ill-formed UTF-8) they
  // are read again on it, as the judgement reads them.
  if (text != judged) refusing_member = json_has_refusing_member(text);
  return {end, open, refusing_member || has_call_word(call_, text) || text_has_refusal(text),
          refusing_member};
}

ReplyProgress ReplyScanner::scan(std::string_view bytes) {
  switch (form_) {
    case ReplyForm::Frame: {
      const Frame f = frame_of(bytes);
      if (f.start != npos) {
        if (!f.whole) return {npos, true};
        return found(f.body, f.size, false, json_has_refusing_member(f.body));
      }
      // Only ACKs so far: a frame may still follow.
      if (leading_acks(bytes) == bytes.size()) return {};
      // A reply without STX is text.
      return scan_lines(bytes);
    }
    case ReplyForm::Json:
      return scan_json(bytes);
    case ReplyForm::Line:
      break;
  }
  return scan_lines(bytes);
}

// The values are those json_has_refusing_member reads, in the same order: the members of the
// broken ones are kept, those of a cut one count until it is read again.
ReplyProgress ReplyScanner::scan_json(std::string_view bytes) {
  std::size_t at;
  while ((at = bytes.find_first_of("{[", from_)) != npos) {
    const JsonValue v = read_json_value(bytes.substr(at));
    if (v.state == JsonValue::State::Cut) {
      from_ = at;
      return found(bytes, npos, true, refused_ || v.members.refuses);
    }
    from_ = at + v.size;
    if (v.state == JsonValue::State::Broken) {
      refused_ = refused_ || v.members.refuses;
      continue;
    }
    if (v.members.member || found(bytes.substr(at, v.size), npos, false, v.members.refuses).verdict)
      return found(bytes.substr(0, from_), from_, false, refused_ || v.members.refuses);
  }
  from_ = bytes.size();
  return found(bytes, npos, false, refused_);
}

ReplyProgress ReplyScanner::scan_lines(std::string_view bytes) {
  std::size_t lf;
  while ((lf = bytes.find('\n', from_)) != npos) {
    from_ = lf + 1;
    const std::string_view line_end = bytes.substr(0, from_);
    const ReplyProgress p = found(line_end, from_, false, text_members_refuse(line_end));
    if (p.verdict) return p;
  }
  return found(bytes, npos, false, text_members_refuse(bytes));
}

// json_has_refusing_member on a text that grows, each value read once it is whole or broken.
bool ReplyScanner::text_members_refuse(std::string_view text) {
  if (refused_) return true;
  std::size_t at;
  while ((at = text.find_first_of("{[", members_at_)) != npos) {
    const JsonValue v = read_json_value(text.substr(at));
    if (v.state == JsonValue::State::Cut) {
      members_at_ = at;
      return v.members.refuses;
    }
    members_at_ = at + v.size;
    if (v.members.refuses) {
      refused_ = true;
      return true;
    }
  }
  members_at_ = text.size();
  return false;
}

ReplyProgress reply_progress(ReplyForm form, ReplyCall call, std::string_view bytes) {
  return ReplyScanner(form, call).scan(bytes);
}

TerminalReply read_reply(platform::TcpStream& conn, ReplyForm form, ReplyCall call, int bound_ms,
                         std::size_t max, int quiet_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(bound_ms);
  ReplyScanner scanner(form, call);
  TerminalReply r;
  bool settled = false;  // the reply holds a verdict and only its end is not known
  for (;;) {
    if (r.bytes.size() >= max) {
      r.end = ReplyEnd::Full;
      return r;
    }
    // Rounded up, so that the bound is never cut short.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      r.end = ReplyEnd::Bound;
      r.error = std::strerror(EAGAIN);
      return r;
    }
    const bool quiet = settled && quiet_ms < left;
    int err_no = 0;
    auto got = conn.recv_within(max - r.bytes.size(), quiet ? quiet_ms : static_cast<int>(left), &err_no);
    if (!got) {
      const bool passed = err_no == EAGAIN || err_no == EWOULDBLOCK;
      r.end = !passed ? ReplyEnd::Error : quiet ? ReplyEnd::Quiet : ReplyEnd::Bound;
      r.error = got.error();
      return r;
    }
    if (got->empty()) {
      r.end = ReplyEnd::Closed;
      return r;
    }
    r.bytes += *got;
    r.found = scanner.scan(r.bytes);
    if (r.found.end != npos) {
      // What came after the reply's end is no part of it.
      r.bytes.resize(r.found.end);
      r.end = ReplyEnd::Complete;
      return r;
    }
    settled = !r.found.open && r.found.verdict;
  }
}

SaleVerdict judge_sale_reply(ReplyForm form, std::string_view bytes, ReplyEnd end) {
  return judge(
      form, bytes, end, [&] { return reply_progress(form, ReplyCall::Sale, bytes).open; },
      [](const std::string& text) { return json_has_refusing_member(text); });
}

SaleVerdict judge_sale_reply(ReplyForm form, const TerminalReply& reply) {
  return judge(
      form, reply.bytes, reply.end, [&] { return reply.found.open; },
      [&](const std::string&) { return reply.found.refusing_member; });
}

}  // namespace tarnik::hardware
