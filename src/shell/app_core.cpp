// The host-independent part of the shell: answers, managed state, event listeners and the
// routing of calls.
#include <cstdlib>

#include "platform/platform.h"
#include "shell/shell.h"

namespace tarnik::shell {

// ---- Reply -------------------------------------------------------------------------------

struct Reply::State {
  // Gets a whole answer: true with the value's JSON text, or false with the error's.
  Sink sink;
  // Gets a streamed answer: the text, whether it is the last piece, and an error if the stream
  // failed.
  PartSink parts;
  std::atomic<bool> done{false};
  // Set by the one thread that sends the parts, read by it and by the last copy's end.
  bool in_parts = false;
  bool parts_ended = false;
  // True for the first caller alone, however many threads race to answer, because the exchange
  // tests and claims in one step.
  bool take() { return !done.exchange(true); }
  // Runs when the last copy of the Reply goes, so a call that nobody answered still gets an error.
  // The parts are tested first: the first part has already set done, so a stream cut short would
  // otherwise pass for answered.
  ~State() {
    if (in_parts && !parts_ended) {
      parts(std::string(), true, std::string(kDroppedCallText));
    } else if (!done.load() && sink) {
      sink(false, dump_json(OJson(kDroppedCallText)));
    }
  }
};

// Copies of a Reply share this State, so an answer through one closes the call for the others.
Reply::Reply(Sink sink, PartSink parts) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
  state_->parts = std::move(parts);
}

void Reply::resolve(const OJson& value) const { resolve_json_text(dump_json(value)); }

void Reply::resolve_json_text(std::string json_text) const {
  if (state_ && state_->take() && state_->sink) state_->sink(true, std::move(json_text));
}

void Reply::reject(std::string_view error) const {
  if (state_ && state_->take() && state_->sink) state_->sink(false, dump_json(OJson(std::string(error))));
}

bool Reply::takes_parts() const { return state_ && state_->parts; }

void Reply::send_part(std::string text) const {
  if (!takes_parts()) return;
  if (!state_->in_parts) {
    // The first part claims the answer, which turns later resolve and reject calls into no-ops. If
    // the claim fails, the call is already answered and the part is dropped.
    if (!state_->take()) return;
    state_->in_parts = true;
  }
  if (!state_->parts_ended) state_->parts(std::move(text), false, std::nullopt);
}

void Reply::end_parts(std::string last) const {
  // With no part sent, this text is the whole answer and goes to the sink as a normal result, so
  // it must then be complete JSON.
  if (!state_ || !state_->in_parts) return resolve_json_text(std::move(last));
  if (state_->parts_ended) return;
  state_->parts_ended = true;
  state_->parts(std::move(last), true, std::nullopt);
}

void Reply::fail_parts(std::string_view error) const {
  // Before any part the error is a plain rejection; after one, it ends the stream with an empty
  // last part.
  if (!state_ || !state_->in_parts) return reject(error);
  if (state_->parts_ended) return;
  state_->parts_ended = true;
  state_->parts(std::string(), true, std::string(error));
}

std::string_view reply_envelope_head(bool ok) {
  return ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":";
}

// The head leaves the object open and the brace is closed here: true with 5 gives
// {"ok":true,"value":5}. json_text goes in unescaped, so it must already be valid JSON.
std::string reply_envelope(bool ok, std::string_view json_text) {
  const std::string_view head = reply_envelope_head(ok);
  std::string text;
  text.reserve(head.size() + json_text.size() + 1);
  text.append(head).append(json_text).append("}");
  return text;
}

// True as soon as a stream has begun, not only when it has ended. An empty Reply counts as
// answered.
bool Reply::answered() const { return !state_ || state_->done.load(); }

// ---- AppHandle ---------------------------------------------------------------------------

const Context& AppHandle::context() const { return core_->context(); }

void AppHandle::emit(std::string_view event, const OJson& payload) const {
  if (core_) core_->emit(event, payload);
}

void AppHandle::send_to_callback(std::uint32_t callback_id, const OJson& message) const {
  if (core_ && core_->host()) core_->host()->deliver_callback(callback_id, dump_json(message));
}

Result<std::filesystem::path> AppHandle::app_data_dir() const {
  TARNIK_TRY_ASSIGN(const auto base, platform::user_data_dir());
  return base / core_->context().config.identifier;
}

void AppHandle::exit(int code) const {
  if (core_ && core_->host()) core_->host()->exit(code);
}

void AppHandle::end_unfinished() const {
  if (core_) core_->end_unfinished_ = true;
}

void AppHandle::restart() const {
  if (core_ && core_->host()) core_->host()->restart();
}

void AppHandle::focus_main_window() const {
  if (core_ && core_->host()) core_->host()->focus_main_window();
}

void AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard l(core_->state_mu_);
  core_->managed_.emplace(type, std::move(value));  // the first registration stays
}

std::shared_ptr<void> AppHandle::state_erased(std::type_index type) const {
  if (!core_) return nullptr;
  std::lock_guard l(core_->state_mu_);
  auto it = core_->managed_.find(type);
  // The shared_ptr is copied under the lock, so the value stays alive for as long as the caller
  // holds it.
  return it == core_->managed_.end() ? nullptr : it->second;
}

// ---- AppCore -----------------------------------------------------------------------------

AppCore::AppCore(Context ctx, std::vector<Plugin> plugins, std::function<bool(Invoke&&)> invoke_handler)
    : ctx_(std::move(ctx)), plugins_(std::move(plugins)), invoke_handler_(std::move(invoke_handler)) {}

std::uint32_t AppCore::add_listener(const std::string& event, std::uint32_t handler_callback) {
  std::lock_guard l(listeners_mu_);
  // Ids begin at 1, and at 1 again after clear_listeners.
  std::uint32_t id = ++next_event_id_;
  listeners_[event].push_back({id, handler_callback});
  return id;
}

void AppCore::remove_listener(const std::string& event, std::uint32_t event_id) {
  std::lock_guard l(listeners_mu_);
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  std::erase_if(it->second, [&](const Listener& x) { return x.event_id == event_id; });
  if (it->second.empty()) listeners_.erase(it);
}

void AppCore::clear_listeners() {
  std::lock_guard l(listeners_mu_);
  listeners_.clear();
  next_event_id_ = 0;
}

void AppCore::page_loaded() {
  // Cleared before the hooks run, so listeners that a hook adds are kept.
  clear_listeners();
  for (auto& p : plugins_) {
    if (p.on_page_load) p.on_page_load();
  }
}

// Hands out a copy, so the caller can walk it without the lock while others add or remove.
std::vector<AppCore::Listener> AppCore::listeners_of(const std::string& event) const {
  std::lock_guard l(listeners_mu_);
  auto it = listeners_.find(event);
  return it == listeners_.end() ? std::vector<Listener>{} : it->second;
}

void AppCore::emit(std::string_view event, const OJson& payload) {
  if (host_) host_->deliver_event(std::string(event), dump_json(payload));
}

namespace {

std::string not_found(std::string_view cmd) { return "Command " + std::string(cmd) + " not found"; }

std::optional<std::uint32_t> as_u32(const Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  // An unsigned value beyond the int64 range turns negative here and is refused with the other
  // negatives. 4294967295 is the largest accepted.
  auto v = it->get<std::int64_t>();
  if (v < 0 || v > 0xffffffffLL) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::optional<std::string> as_str(const Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The core areas the shell answers itself; nullopt: no handler.
bool route_core(AppCore& core, std::string_view area, std::string_view cmd, Invoke& call) {
  const Context& ctx = core.context();
  if (area == "event") {
    if (cmd == "listen") {
      auto event = as_str(call.args, "event");
      auto handler = as_u32(call.args, "handler");
      if (!event || !handler) {
        call.reply.reject("invalid args for command listen");
        return true;
      }
      call.reply.resolve(core.add_listener(*event, *handler));
      return true;
    }
    if (cmd == "unlisten") {
      auto event = as_str(call.args, "event");
      auto id = as_u32(call.args, "eventId");
      // Bad arguments or an unknown id still resolve with null; unlisten does not reject.
      if (event && id) core.remove_listener(*event, *id);
      call.reply.resolve(nullptr);
      return true;
    }
    if (cmd == "emit" || cmd == "emit_to") {
      auto event = as_str(call.args, "event");
      if (!event) {
        call.reply.reject("invalid args for command " + std::string(cmd));
        return true;
      }
      OJson payload = nullptr;
      // The payload set by keep_payload_order wins over the one in args; with neither, null is
      // sent.
      if (call.payload_in_order) {
        payload = std::move(*call.payload_in_order);
      } else if (call.args.contains("payload")) {
        payload = call.args["payload"];
      }
      core.emit(*event, payload);
      call.reply.resolve(nullptr);
      return true;
    }
    return false;
  }
  if (area == "app") {
    if (cmd == "name") return call.reply.resolve(ctx.package.name), true;
    if (cmd == "version") return call.reply.resolve(ctx.package.version), true;
    if (cmd == "identifier") return call.reply.resolve(ctx.config.identifier), true;
    if (cmd == "zelmar_version") return call.reply.resolve(TARNIK_SHELL_VERSION), true;
    if (cmd == "bundle_type") return call.reply.resolve("deb"), true;
    return false;
  }
  if (area == "resources" && cmd == "close") {
    call.reply.resolve(nullptr);
    return true;
  }
  if (area == "window" || area == "webview") {
    if (!core.host()) return false;
    auto v = core.host()->window_query(cmd, call.args);
    // false is not yet a refusal: route goes on to plugins named after the area and rejects only
    // if none has the command.
    if (!v) return false;
    call.reply.resolve(*v);
    return true;
  }
  return false;
}

}  // namespace

// Parses the message a second time, so only the two emit commands do it. Text that does not parse
// or has no args object leaves payload_in_order unset, and route_core falls back to args.
void keep_payload_order(Invoke& call, std::string_view message_text) {
  if (call.cmd != "plugin:event|emit" && call.cmd != "plugin:event|emit_to") return;
  OJson msg = OJson::parse(message_text, nullptr, /*allow_exceptions=*/false);
  if (!msg.is_object()) return;
  auto args = msg.find("args");
  if (args == msg.end() || !args->is_object()) return;
  if (auto it = args->find("payload"); it != args->end()) call.payload_in_order = std::move(*it);
}

void AppCore::route(Invoke&& call) {
  static constexpr std::string_view kPrefix = "plugin:";
  std::string_view name = call.cmd;
  if (name.substr(0, kPrefix.size()) != kPrefix) {
    // Both are copied because the handler is given the call by move. If it answered and still
    // returned false, the rejection has no effect.
    std::string cmd = call.cmd;
    Reply reply = call.reply;
    if (!invoke_handler_ || !invoke_handler_(std::move(call))) reply.reject(not_found(cmd));
    return;
  }
  // Names without the prefix have already gone to the handler, so this check covers plugin
  // commands alone. It comes before the lookup: a refused name gets the refusal whether or not it
  // exists.
  if (ctx_.acl) {
    if (auto refusal = ctx_.acl->check(name, call.window_label, call.local_origin)) {
      call.reply.reject(*refusal);
      return;
    }
  }
  // "plugin:event|listen" leaves "event|listen", which the bar splits into area "event" and cmd
  // "listen".
  std::string_view rest = name.substr(kPrefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) {
    call.reply.reject(not_found(name));
    return;
  }
  std::string_view area = rest.substr(0, bar);
  std::string_view cmd = rest.substr(bar + 1);
  if (route_core(*this, area, cmd, call)) return;
  for (auto& p : plugins_) {
    // Several plugins may share a name; one that lacks the command does not end the search.
    if (p.name != area) continue;
    auto it = p.commands.find(cmd);
    if (it != p.commands.end()) {
      it->second(std::move(call));
      return;
    }
  }
  call.reply.reject(not_found(name));
}

// ---- Builder -----------------------------------------------------------------------------

Builder& Builder::plugin(Plugin p) {
  // The order of these calls is the order in which plugins are started, set up and searched for
  // commands.
  plugins_.push_back(std::move(p));
  return *this;
}
Builder& Builder::setup(std::function<void(const AppHandle&)> hook) {
  setup_ = std::move(hook);
  return *this;
}
Builder& Builder::on_window_event(std::function<void(const WindowEvent&)> handler) {
  window_event_ = std::move(handler);
  return *this;
}
Builder& Builder::invoke_handler(std::function<bool(Invoke&&)> handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}
Builder& Builder::on_exit(std::function<void(const AppHandle&)> hook) {
  exit_hook_ = std::move(hook);
  return *this;
}

// The exit hook runs once, on the first thread to get here. Other threads wait until it is done,
// while a call from inside the hook returns at once, since waiting for itself would never end.
void AppCore::end_of_program() {
  std::unique_lock l(end_mu_);
  if (end_ == End::running && end_runner_ != std::this_thread::get_id()) {
    end_cv_.wait(l, [this] { return end_ == End::done; });
  }
  if (end_ != End::not_begun) return;
  end_ = End::running;
  end_runner_ = std::this_thread::get_id();
  // Released before the hook, or a nested call would deadlock on end_mu_.
  l.unlock();
  // However the hook leaves, a caller waiting for it goes on.
  struct Done {
    AppCore& core;
    ~Done() {
      {
        // Set under the mutex, so a waiter cannot miss the change between testing end_ and going
        // to sleep.
        std::lock_guard g(core.end_mu_);
        core.end_ = End::done;
      }
      core.end_cv_.notify_all();
    }
  } done{*this};
  if (exit_hook_) exit_hook_(handle());
}

std::shared_ptr<AppCore> Builder::build(Context ctx, Host* host, bool run_start_hooks) const {
  auto core = std::make_shared<AppCore>(std::move(ctx), plugins_, invoke_handler_);
  core->set_host(host);
  core->set_exit_hook(exit_hook_);
  AppHandle app = core->handle();
  for (auto& p : core->plugins()) {
    // One false gives up the build: later plugins are not started and no setup hook runs. Plugins
    // started earlier are not told.
    if (run_start_hooks && p.on_start && !p.on_start(app)) return nullptr;
  }
  if (setup_) setup_(app);
  for (auto& p : core->plugins()) {
    if (p.setup) p.setup(app);
  }
  return core;
}

}  // namespace tarnik::shell
