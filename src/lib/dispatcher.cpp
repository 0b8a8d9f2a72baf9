/*
 * Takes a call from its name to its answer. invoke_handler finds the command, run_command refuses
 * it if the gate is closed, and execute runs it inline or from a run-time task, turning results
 * and exceptions into replies. Args throws ArgError for an unreadable argument, which execute
 * catches. A waiting asynchronous call can be claimed by its task, by close() or by its own
 * destructor, and one atomic flag lets just the first of them answer.
 */
#include "lib/dispatcher.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <unordered_map>

#include "lib/runtime.h"
#include "util/panic.h"

namespace tarnik {

namespace {

std::string invalid_args(std::string_view key, std::string_view name, std::string_view cause) {
  std::string t = "invalid args `";
  t += key;
  t += "` for command `";
  t += name;
  t += "`: ";
  t += cause;
  return t;
}

}  // namespace

std::shared_ptr<CoreState> Args::state() const {
  auto s = call_.app.state<CoreState>();
  if (!s) {
    throw ArgError{"state not managed for field `state` on command `" + call_.cmd +
                   "`. You must call `.manage()` before using this command"};
  }
  return s;
}

const Json& Args::present(std::string_view key) const {
  if (call_.bytes_payload) {
    fail(key, "command " + call_.cmd + " expected a value for key " + std::string(key) +
                  " but the IPC call used a bytes payload");
  }
  // Arguments that are not an object fall through to the missing-key text.
  if (call_.args.is_object()) {
    auto it = call_.args.find(key);
    if (it != call_.args.end()) return *it;
  }
  fail(key, "command " + call_.cmd + " missing required key " + std::string(key));
}

void Args::fail(std::string_view key, const std::string& cause) const {
  throw ArgError{invalid_args(key, call_.cmd, cause)};
}

void Args::type_error(std::string_view key, const Json& found, const std::string& expected) const {
  fail(key, "invalid type: " + describe_json(found) + ", expected " + expected);
}

std::string Args::text(std::string_view key) const {
  const Json& v = present(key);
  if (!v.is_string()) type_error(key, v, "a string");
  return v.get<std::string>();
}

std::optional<std::string> Args::opt_text(std::string_view key) const {
  // A bytes payload skips the lookup and fails in text(), whereas opt_value answers nullptr for
  // it.
  if (!call_.bytes_payload) {
    if (!call_.args.is_object()) return std::nullopt;
    auto it = call_.args.find(key);
    if (it == call_.args.end() || it->is_null()) return std::nullopt;
  }
  return text(key);
}

bool Args::boolean(std::string_view key) const {
  const Json& v = present(key);
  if (!v.is_boolean()) type_error(key, v, "a boolean");
  return v.get<bool>();
}

double Args::number(std::string_view key) const {
  const Json& v = present(key);
  if (!v.is_number()) type_error(key, v, "f64");
  return v.get<double>();
}

const Json& Args::value(std::string_view key) const { return present(key); }

const Json* Args::opt_value(std::string_view key) const {
  if (call_.bytes_payload || !call_.args.is_object()) return nullptr;
  auto it = call_.args.find(key);
  if (it == call_.args.end() || it->is_null()) return nullptr;
  return &*it;
}

namespace {

// Runs a body that writes its answer, sending it in parts where the transport takes them.
void answer_stream(const CommandSpec& def, Args& args, const shell::Reply& reply) {
  constexpr size_t kPart = size_t{2} << 20;
  std::string out;
  bool sent = false;
  TextSpill spill;
  // Without parts the spill stays empty, and the whole answer gathers in `out`.
  if (reply.takes_parts()) {
    out.reserve(kPart);
    spill = [&](std::string& text) {
      std::string part;
      part.reserve(kPart);
      // The swap hands the body an empty buffer with 2 MiB already reserved and takes the written
      // text without copying it.
      part.swap(text);
      reply.send_part(std::move(part));
      sent = true;
    };
  }
  Status st = def.stream_body(args, out, spill);
  if (!st) {
    // Once a part has gone out, the failure must end the stream; before that it is an ordinary
    // rejection.
    if (sent) {
      reply.fail_parts(st.error());
    } else {
      reply.reject(st.error());
    }
  } else if (sent) {
    reply.end_parts(std::move(out));
  } else {
    reply.resolve_json_text(std::move(out));
  }
}

// Runs one accepted call to its answer. Never throws.
void execute(const CommandSpec& def, shell::Invoke& call) noexcept {
  try {
    Args args(call);
    if (def.stream_body) {
      answer_stream(def, args, call.reply);
      return;
    }
    if (def.text_body) {
      Result<std::string> t = def.text_body(args);
      if (t) {
        call.reply.resolve_json_text(std::move(t).value());
      } else {
        call.reply.reject(t.error());
      }
      return;
    }
    Result<OJson> r = def.body(args);
    if (r) {
      call.reply.resolve(r.value());
    } else {
      call.reply.reject(r.error());
    }
  } catch (const ArgError& e) {
    // The handlers cannot see whether a stream body had already sent a part, so they end the call
    // through fail_parts.
    call.reply.fail_parts(e.text);
  } catch (const std::exception& e) {
    report_panic(&e);
    call.reply.fail_parts(shell::kDroppedCallText);
  } catch (...) {
    report_panic(nullptr);
    call.reply.fail_parts(shell::kDroppedCallText);
  }
}

}  // namespace

struct CallGate::Queued {
  Queued(const CommandSpec& d, shell::Invoke&& c) : def(d), call(std::move(c)) {}
  Queued(const Queued&) = delete;
  Queued& operator=(const Queued&) = delete;
  // One that never ran, dropped by a run-time that stopped, is refused as the gate does.
  ~Queued() {
    if (take()) call.reply.reject(kStoreClosedText);
  }
  // The first taker runs the call or refuses it.
  bool take() { return !taken.exchange(true); }

  const CommandSpec& def;
  shell::Invoke call;
  std::atomic<bool> taken{false};
};

bool CallGate::enqueue(const std::shared_ptr<Queued>& call) {
  std::lock_guard l(mu_);
  if (closed_) return false;
  if (queued_.size() >= prune_at_) {
    // Drops entries whose call is gone or already taken; their tasks no longer need the gate.
    std::erase_if(queued_, [](const std::weak_ptr<Queued>& q) {
      const auto held = q.lock();
      return !held || held->taken.load();
    });
    // Doubling keeps the sweeps rare: 50 entries left put the next one at 100, while 10 left put
    // it at 64.
    prune_at_ = std::max<std::size_t>(64, 2 * queued_.size());
  }
  // Only a weak reference is kept, so the list never prolongs a call's life.
  queued_.push_back(call);
  return true;
}

bool CallGate::closed() const {
  std::lock_guard l(mu_);
  return closed_;
}

void CallGate::close() {
  std::vector<std::weak_ptr<Queued>> queued;
  {
    std::lock_guard l(mu_);
    closed_ = true;
    // Taking the list out lets the replies below be sent without holding mu_.
    queued.swap(queued_);
  }
  for (const auto& q : queued) {
    // A task may start at the same moment; take() lets one side win, so a call already running is
    // left alone.
    if (auto held = q.lock(); held && held->take()) held->call.reply.reject(kStoreClosedText);
  }
}

namespace {

struct Index {
  std::unordered_map<std::string_view, const CommandSpec*> by_name;
  explicit Index(const std::vector<CommandSpec>& table) {
    // The keys are views into the table's own names, so the table must outlive the index
    // unchanged. For a repeated name the first entry stays.
    for (const auto& c : table) by_name.emplace(c.name, &c);
  }
};

}  // namespace

void run_command(const CommandSpec& def, shell::Invoke&& call) {
  const auto state = call.app.state<CoreState>();
  // Without a managed state there is no gate to ask; the call goes on, and a body that needs the
  // state fails in Args::state().
  if (state && state->calls->closed()) {
    call.reply.reject(kStoreClosedText);
    return;
  }
  if (!def.async) {
    execute(def, call);
    return;
  }
  auto queued = std::make_shared<CallGate::Queued>(def, std::move(call));
  // Closed meanwhile: the call is refused as it goes.
  if (state && !state->calls->enqueue(queued)) return;
  // The task shares ownership of the call, so one discarded unrun still reaches the destructor's
  // refusal.
  runtime::spawn([queued] {
    if (queued->take()) execute(queued->def, queued->call);
  });
}

bool invoke_handler(shell::Invoke&& call) {
  static const Index index(command_table());
  auto it = index.by_name.find(call.cmd);
  // Nothing has been moved from the call yet, so the caller can still answer it.
  if (it == index.by_name.end()) return false;
  run_command(*it->second, std::move(call));
  return true;
}

}  // namespace tarnik
