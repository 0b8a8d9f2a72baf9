// A payment terminal's reply: where it ends, and what a sale reply comes to.
//
// A reply comes in the form of the terminal's brand: an INPOS/PROFILO frame (STX, a 16-bit
// length, the body, ETX, a check byte; ACK bytes may come first), the JSON of INGENICO, BEKO
// and TOKEN, or the text line of every other brand. It is read until it is complete by that
// form: the frame once its length has come; the JSON once a whole value holding a verdict has
// come (a status value before it does not end it); the text at a line feed once the text holds
// a verdict. A reply whose end its form cannot tell (text without such a line feed, a frame
// brand's reply without STX) ends when the terminal closes, or when it holds a verdict and the
// terminal then says nothing for a while. The reading is bounded in time and in size.
//
// A sale reply judged whole is an approval or a refusal. Anything else after the request went
// out is no verdict: the terminal may have charged (a frame cut short or with a wrong check
// byte, a JSON value cut, a close without a word, a receive error, nothing within the bound).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnik::platform {
class TcpStream;
}

namespace tarnik::hardware {

enum class ReplyForm { Frame, Json, Line };
// The connection test and the sale count different words as a verdict (the test has ECHO).
enum class ReplyCall { Test, Sale };

// Where a reply stands after the bytes that came so far.
struct ReplyProgress {
  std::size_t end = std::string_view::npos;  // its length once complete by its form, else npos
  bool open = false;                         // a frame or a JSON value began and is not done yet
};

// Follows one reply as it comes: each call takes all the bytes so far (those of the call before
// and more) and looks only at what it has not settled already.
class ReplyScanner {
 public:
  ReplyScanner(ReplyForm form, ReplyCall call) : form_(form), call_(call) {}
  ReplyProgress scan(std::string_view bytes);

 private:
  ReplyProgress scan_json(std::string_view bytes);
  ReplyProgress scan_lines(std::string_view bytes);
  ReplyForm form_;
  ReplyCall call_;
  std::size_t from_ = 0;  // no end lies before it (the next JSON value or line to look at)
};

// The same for bytes that came at once.
ReplyProgress reply_progress(ReplyForm form, ReplyCall call, std::string_view bytes);

// How a reading ended.
enum class ReplyEnd {
  Complete,  // the reply is complete by its form
  Quiet,     // it held a verdict and then no byte came for the quiet time
  Closed,    // the terminal closed
  Full,      // the size bound
  Bound,     // the time bound
  Error,     // a receive error
};

struct TerminalReply {
  std::string bytes;  // as they came; a complete reply up to its end
  ReplyEnd end = ReplyEnd::Closed;
  std::string error;  // Bound and Error: the system's text
};

// Reads a reply on a connection whose request went out: at the latest when `bound_ms` from now
// have passed, or `max` bytes came; a reply that holds a verdict but whose end cannot be told
// once `quiet_ms` pass without a byte.
TerminalReply read_reply(platform::TcpStream& conn, ReplyForm form, ReplyCall call, int bound_ms,
                         std::size_t max, int quiet_ms);

// Whether a decoded text holds a verdict for the call: one of its approving words (sale:
// APPROVED, Success, OK; test: those and ECHO), or a refusal.
bool reply_holds_verdict(ReplyCall call, std::string_view text);

enum class SaleVerdict {
  Approved,
  Refused,
  TimedOut,  // no verdict within the bound (nothing, or only ACKs, status lines and values)
  Unknown,   // the reply came cut, garbled or not at all before the close, or a receive error
};

// What a sale reply read as `bytes` and ended by `end` comes to. A frame (STX after any ACK
// bytes) is judged on its body, and only when it is whole with its ETX and check byte right;
// any other reply on its whole text: approved when an approving word is a whole token of it and
// it carries no refusal.
SaleVerdict judge_sale_reply(ReplyForm form, std::string_view bytes, ReplyEnd end);

// Whether one of the words is a whole token of the reply (tokens are runs of letters and
// digits), so that "NOK" or "TOKEN" is no "OK".
bool reply_has_word(std::string_view reply, std::initializer_list<std::string_view> words);
// Whether a decoded reply carries a refusal:
// - NOT right before an approving word, or a refusal word (NOK, DECLINED, DENIED, REJECTED,
//   REFUSED, FAILED, CANCELLED, RED, REDDEDİLDİ, İPTAL; compared without case, I/ı/İ/i alike);
// - in any JSON value, at any depth, a member Success/success/Approved/approved whose scalar
//   value is false, 0, "false", "0", "no" or null, or Result/result that is false or "false";
// - in the text, one of those names (a token's start, as written), blanks, ':' or '=', blanks,
//   an optional quote, then the token false, 0 or no in any case (for Result/result only false).
bool reply_has_refusal(std::string_view reply);

}  // namespace tarnik::hardware
