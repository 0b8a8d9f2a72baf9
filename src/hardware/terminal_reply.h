// A payment terminal's reply: where it ends, and what a sale reply comes to.
//
// A reply comes in the form of the terminal's brand: an INPOS/PROFILO frame (STX, a 16-bit
// length, the body, ETX, a check byte; ACK bytes may come first), the JSON of INGENICO, BEKO
// and TOKEN, or the text line of every other brand. It is read until it is complete by that
// form: the frame once its length has come; the JSON once a whole value holding a verdict has
// come (a status value before it does not end it); the text at a line feed once the text holds
// a verdict (a frame brand's reply without STX is such text). A reply whose end its form cannot
// tell (text without such a line feed) ends when the terminal closes, or when it holds a verdict
// and the terminal then says nothing for a while. The reading is bounded in time and in size.
//
// A sale reply that holds a verdict is an approval or a refusal, and so is one complete by its
// form (a whole frame with its check byte right, judged on its body; a JSON value with a verdict
// member). Anything else after the request went out is no verdict: the terminal may have
// charged (a frame cut short or with a wrong check byte, a JSON value cut, a text or JSON reply
// without a verdict that ends by the close or the size bound, a receive error, nothing within
// the bound).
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

// Where a reply stands after the bytes that came so far, and what was found in what is judged
// of it (a whole frame's body, or the reply as far as it came, up to its end once complete),
// so that the judgement parses nothing again.
struct ReplyProgress {
  std::size_t end = std::string_view::npos;  // its length once complete by its form, else npos
  bool open = false;                         // a frame or a JSON value began and is not done yet
  bool verdict = false;                      // it holds a verdict for the call (reply_holds_verdict)
  bool refusing_member = false;              // one of its JSON values has a refusing verdict member
};

// Follows one reply as it comes: each call takes all the bytes so far (those of the call before
// and more) and looks only at what it has not settled already; it reads a JSON value again only
// while the value is cut.
class ReplyScanner {
 public:
  ReplyScanner(ReplyForm form, ReplyCall call) : form_(form), call_(call) {}
  ReplyProgress scan(std::string_view bytes);

 private:
  ReplyProgress scan_json(std::string_view bytes);
  ReplyProgress scan_lines(std::string_view bytes);
  bool text_members_refuse(std::string_view text);
  ReplyProgress found(std::string_view judged, std::size_t end, bool open, bool refusing_member) const;
  ReplyForm form_;
  ReplyCall call_;
  std::size_t from_ = 0;        // no end lies before it (the next JSON value or line to look at)
  std::size_t members_at_ = 0;  // a text reply: its JSON values before it are read
  bool refused_ = false;        // one of the JSON values read (and not cut) has a refusing member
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
  std::string error;    // Bound and Error: the system's text
  ReplyProgress found;  // the scanner's findings for `bytes`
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
  // The reply came cut, garbled or not at all, or without a verdict before the close or the
  // size bound; or a receive error.
  Unknown,
};

// What a sale reply read as `bytes` and ended by `end` comes to. A frame (STX after any ACK
// bytes) is judged on its body, and only when it is whole with its ETX and check byte right;
// any other reply on its whole text: approved when an approving word is a whole token of it and
// it carries no refusal; without a verdict, a time-out at the time bound and an unknown outcome
// at the close or the size bound. Parses the reply whole: the reference for the one below.
SaleVerdict judge_sale_reply(ReplyForm form, std::string_view bytes, ReplyEnd end);
// The same for a reply that read_reply read for a sale, by what its scanner found.
SaleVerdict judge_sale_reply(ReplyForm form, const TerminalReply& reply);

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
