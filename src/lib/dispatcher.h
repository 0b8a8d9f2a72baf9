// The command dispatcher: matches a call's name against the command table, decodes its
// arguments by key and kind, runs the body and answers. Synchronous commands run inline on the
// delivering thread; asynchronous ones are moved whole into a task of the run-time, which
// decodes its own arguments with the same texts.
//
// The dispatcher is the one boundary that catches everything: every call it accepts is
// answered exactly once, with a value or an error text, even when a body throws.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lib/core_state.h"
#include "shell/shell.h"
#include "util/json.h"
#include "util/result.h"

namespace tarnik {

// A record that can be read from a command argument: a JSON object or an array of its fields
// in declaration order. `from_json` returns the decoder's failure text as the error.
template <class T>
concept DecodableRecord = requires(const Json& j) {
  { T::kRecordName } -> std::convertible_to<std::string_view>;
  { T::from_json(j) } -> std::same_as<Result<T>>;
};

// A record answered as a JSON object (keys in declaration order), via ADL `to_json(const T&)`.
template <class T>
concept EncodableRecord = requires(const T& t) {
  { to_json(t) } -> std::same_as<OJson>;
};

// Thrown inside the dispatcher only, when an argument cannot be read.
struct ArgError {
  std::string text;
};

// Reads the arguments of one call. Every failure throws ArgError with the exact text the page
// receives; the dispatcher catches it before the body runs.
class Args {
 public:
  explicit Args(const shell::Invoke& call) : call_(call) {}

  const std::string& command() const { return call_.cmd; }
  std::shared_ptr<CoreState> state() const;
  const shell::AppHandle& app() const { return call_.app; }

  std::string text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  double number(std::string_view key) const;
  // Any JSON value, null included; only an absent key fails.
  const Json& value(std::string_view key) const;
  // The value of a key that may be left out: nullptr when absent or null (and for a call with a
  // bytes payload, which has no keys).
  const Json* opt_value(std::string_view key) const;
  // Fails the call with the text of an argument that cannot be read.
  [[noreturn]] void fail(std::string_view key, const std::string& cause) const;

  template <DecodableRecord T>
  T record(std::string_view key) const {
    const Json& v = present(key);
    if (!v.is_object() && !v.is_array()) type_error(key, v, std::string("struct ") + T::kRecordName);
    auto r = T::from_json(v);
    if (!r) fail(key, r.error());
    return std::move(r).value();
  }

  template <DecodableRecord T>
  std::vector<T> list(std::string_view key) const {
    const Json& v = present(key);
    if (!v.is_array()) type_error(key, v, "a sequence");
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& e : v) {
      if (!e.is_object() && !e.is_array()) type_error(key, e, std::string("struct ") + T::kRecordName);
      auto r = T::from_json(e);
      if (!r) fail(key, r.error());
      out.push_back(std::move(r).value());
    }
    return out;
  }

 private:
  const Json& present(std::string_view key) const;
  [[noreturn]] void type_error(std::string_view key, const Json& found, const std::string& expected) const;
  const shell::Invoke& call_;
};

// --- answers ---
inline OJson to_answer(std::monostate) { return nullptr; }
inline OJson to_answer(bool b) { return b; }
inline OJson to_answer(const std::string& s) { return s; }
inline OJson to_answer(const OJson& j) { return j; }
template <EncodableRecord T>
OJson to_answer(const T& r) {
  return to_json(r);
}
template <class T>
OJson to_answer(const std::optional<T>& v) {
  return v ? to_answer(*v) : OJson(nullptr);
}
template <class T>
OJson to_answer(const std::vector<T>& v) {
  OJson a = OJson::array();
  for (const auto& e : v) a.push_back(to_answer(e));
  return a;
}

// Turns a body's result into the dispatcher's answer.
template <class T>
Result<OJson> answer(Result<T> r) {
  if (!r) return std::move(r).take_error();
  return to_answer(r.value());
}
inline Result<OJson> answer(Status r) {
  if (!r) return std::move(r).take_error();
  return OJson(nullptr);
}

using CommandBody = std::function<Result<OJson>(Args&)>;
// A body that answers JSON text already written (long lists, see db::write_rows_json).
using TextBody = std::function<Result<std::string>(Args&)>;
// A body that writes its answer's JSON text into `out`; where the transport sends an answer in
// parts, `spill` (else empty) takes the text written so far, so that a long list goes out while
// it is read.
using TextSpill = std::function<void(std::string& text)>;
using StreamBody = std::function<Status(Args&, std::string& out, const TextSpill& spill)>;

struct CommandSpec {
  CommandSpec(std::string n, bool a, CommandBody b) : name(std::move(n)), async(a), body(std::move(b)) {}
  CommandSpec(std::string n, bool a, TextBody t) : name(std::move(n)), async(a), text_body(std::move(t)) {}
  CommandSpec(std::string n, bool a, StreamBody t)
      : name(std::move(n)), async(a), stream_body(std::move(t)) {}
  std::string name;
  bool async = false;
  CommandBody body;
  TextBody text_body;      // used instead of `body` when set
  StreamBody stream_body;  // likewise
};

// The command table, built once from every area's list.
const std::vector<CommandSpec>& command_table();

// A call refused by the gate, by the shell or by the closed store reads one text.
static_assert(std::string_view(kStoreClosedText) == shell::kProgramEndingText);

// The commands' calls at the program's end (CoreState::calls). From close() on, a call that
// has not begun to run is answered kStoreClosedText instead: the ones waiting in the run-time
// at once, later ones as they come. A call at work goes on to its own answer.
class CallGate {
 public:
  // A call handed to the run-time and not begun yet.
  struct Queued;
  // Answers false, keeping nothing, once closed.
  bool enqueue(const std::shared_ptr<Queued>& call);
  bool closed() const;
  void close();

 private:
  mutable std::mutex mu_;
  bool closed_ = false;
  std::vector<std::weak_ptr<Queued>> queued_;  // also ones that have begun or gone, until pruned
  std::size_t prune_at_ = 64;
};

// Runs one call of a known command: inline when synchronous, as a task when asynchronous.
// The call is answered exactly once, whatever the body does. Once the shut-down has begun
// (CallGate), a call that has not begun to run is answered kStoreClosedText instead.
void run_command(const CommandSpec& def, shell::Invoke&& call);

// Answers true when the name is a command of the table (the call is then answered now or by
// its task); false, without answering, for any other name.
bool invoke_handler(shell::Invoke&& call);

// Locks the Database of a state and runs fn(Database&) under the lock; a poisoned lock fails
// with its text and fn does not run.
template <class F>
auto with_db(const CoreState& s, F&& fn) -> decltype(fn(std::declval<db::Database&>())) {
  TARNIK_TRY_ASSIGN(auto g, s.db->lock());
  return fn(*g);
}

}  // namespace tarnik
