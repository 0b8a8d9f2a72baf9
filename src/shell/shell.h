// Our desktop shell: a small application framework around one window with a web view.
//
// The application registers extensions (plugins), a set-up hook and a command handler on a
// Builder, then runs it with its Context. Two hosts run the same Builder: the GTK window
// (run_window, the program) and the loopback HTTP dev host (run_devhost, a development tool).
// Calls from the page arrive as Invoke records; "plugin:" names are routed to extensions after
// the access check, every other name goes to the application's command handler.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "app_context/context.h"
#include "util/json.h"
#include "util/result.h"

namespace tarnik::shell {

// A quit (the window's close button, SIGTERM, SIGINT or SIGHUP, an exit or a restart asked for,
// the window's display gone) ends the process within this long, whatever is still at work: the
// host's teardown and the exit hook run under it, and once it has passed the process ends at
// once (a restart executes the program anyway). A signal's quit counts from the signal's
// arrival, so a loop that does not come back ends in time too. It stays under 5 s with room for
// the exit itself.
inline constexpr std::chrono::milliseconds kQuitBound{4500};

// Run as the executable loads, before any library's initialiser can start a thread (threads
// take the mask of the thread that starts them), and again as the first thing both hosts' main
// does: a parent may have blocked SIGTERM, SIGINT or SIGHUP, and a blocked mask outlives exec,
// so the program could not be made to quit. They are unblocked; what each is set to do stays as
// inherited (a SIGHUP ignored, as under nohup, stays ignored).
void unblock_quit_signals();

// The exit code of a quit whose end did not finish and whose own code was 0.
inline constexpr int kUnfinishedEndCode = 1;

// How a quit ended.
enum class QuitEnd {
  finished,    // its steps ran and the exit hook's end finished
  unfinished,  // its steps ran and the exit hook reported its end unfinished (AppHandle::end_unfinished)
  at_bound,    // kQuitBound passed first and ended the process
};

// The exit code of every quit, whichever path ends it: the code asked for (0, or the one an exit
// named), but never a clean 0 for an end that did not finish: kUnfinishedEndCode where the store
// did not close or the bound cut the end short. A restart that reaches here did not start the
// new program: 1.
constexpr int quit_exit_code(int asked, QuitEnd end, bool restarting = false) {
  if (restarting) return 1;
  return asked == 0 && end != QuitEnd::finished ? kUnfinishedEndCode : asked;
}

// Text a call gets when its handler dropped it without answering (a task that died).
inline constexpr const char* kDroppedCallText = "Kritik Hata: komut beklenmedik şekilde sonlandı";
// Text a call gets that the program will not run because it is ending: still queued when the
// quit began, or arriving after it. The application's store answers the same once the exit
// hook has closed it, so the page reads one text for both.
inline constexpr const char* kProgramEndingText = "Veritabanı kapatıldı; program kapanıyor.";

// The answer channel of one call. Copies share one state; the first answer wins and later ones
// are ignored. If the last copy goes away unanswered the call is rejected with kDroppedCallText,
// so the page's promise always settles. Any thread may answer.
class Reply {
 public:
  // ok: json_text is the value; !ok: json_text is the rejection value (for us a JSON string).
  using Sink = std::function<void(bool ok, std::string json_text)>;
  // Given by a transport that sends a value in parts as it is written (the dev host): each call
  // brings the next piece of the value's text; the last one has `end` set, and `error` when the
  // value failed after its first pieces went out (what was sent is then no answer).
  using PartSink = std::function<void(std::string text, bool end, std::optional<std::string> error)>;
  Reply() = default;
  explicit Reply(Sink sink, PartSink parts = {});
  void resolve(const OJson& value) const;
  void resolve_json_text(std::string json_text) const;
  void reject(std::string_view error) const;
  bool answered() const;
  // Whether the transport takes a value in parts.
  bool takes_parts() const;
  // The next piece of the value's text; the first one answers the call. Only with takes_parts.
  void send_part(std::string text) const;
  // Ends a value sent in parts with its last piece, or fails it.
  void end_parts(std::string last) const;
  void fail_parts(std::string_view error) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The page's envelope of an answer, {"ok":true,"value":…} or {"ok":false,"error":…}, with one
// copy of the answer's text.
std::string reply_envelope(bool ok, std::string_view json_text);
// The envelope up to the answer's text; a closing brace follows the text.
std::string_view reply_envelope_head(bool ok);

class AppCore;

// Cheap, copyable reference to the running application. Thread-safe.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  const Context& context() const;
  // Sends an event to every page listener of that name; any thread.
  void emit(std::string_view event, const OJson& payload) const;
  // Sends one message to the page callback with that id (a channel's id); any thread.
  void send_to_callback(std::uint32_t callback_id, const OJson& message) const;
  // The application data folder: $XDG_DATA_HOME (or ~/.local/share) + "/" + identifier.
  Result<std::filesystem::path> app_data_dir() const;
  void exit(int code) const;
  void restart() const;
  // From the exit hook: the program's end could not finish its work (the store did not close
  // whole). The host then ends the process with kUnfinishedEndCode where its code was 0
  // (quit_exit_code).
  void end_unfinished() const;
  // Presents window "main" if it exists; failures are ignored.
  void focus_main_window() const;

  template <class T>
  void manage(std::shared_ptr<T> value) const {
    manage_erased(typeid(T), std::static_pointer_cast<void>(std::move(value)));
  }
  // nullptr when nothing of that type is managed.
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_erased(typeid(T)));
  }

  AppCore* core() const { return core_.get(); }

 private:
  void manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> state_erased(std::type_index type) const;
  std::shared_ptr<AppCore> core_;
};

// One call from the page.
struct Invoke {
  std::string cmd;
  Json args = Json::object();
  bool bytes_payload = false;  // the call carried raw bytes instead of JSON arguments
  std::string window_label = "main";
  bool local_origin = true;  // the call came from our own origin
  // An emit's payload in the page's key order, which `args` (keys in byte order) has lost;
  // set by keep_payload_order.
  std::optional<OJson> payload_in_order;
  AppHandle app;
  Reply reply;
};

// For "plugin:event|emit" and "emit_to": reads the payload from the call's message text (the
// page's {"cmd","args"}) again, keeping its key order. Other calls are left as they are.
void keep_payload_order(Invoke& call, std::string_view message_text);

// Why a call's text was refused before anything ran.
enum class CallFault {
  malformed,  // not an object with one text "cmd" (and at most one "args")
  too_deep,   // nests past kMaxCallNesting: answered with kTooDeepText
};

// Reads one call's text, {"cmd": NAME, "args": ARGS}, the one way every transport reads it.
// Absent or null args are {}; args that are a text which is not JSON itself make a bytes
// payload. The answer's app and reply are left for the transport to fill in.
std::variant<Invoke, CallFault> parse_call(std::string_view text);

// Routes calls one at a time, in arrival order, on a thread of its own: the hosts run
// synchronous commands this way without blocking their own loop.
class CallQueue {
 public:
  using Route = std::function<void(Invoke&&)>;
  explicit CallQueue(Route route);
  ~CallQueue();
  CallQueue(const CallQueue&) = delete;
  CallQueue& operator=(const CallQueue&) = delete;

  // After stop the call is not routed: it is answered kProgramEndingText at once.
  void push(Invoke&& call);
  // Answers the calls still queued kProgramEndingText, then waits for the call being routed,
  // unless its thread waits for a box the main loop shows (a panic's, platform::BoxWaitNotice):
  // the loop that would show it may never turn again, so that thread is left to the process's
  // end (the call has unwound by then). A queue whose thread was left is never destroyed.
  void stop();

 private:
  void loop();
  Route route_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable thread_cv_;  // the thread's own state changed
  std::deque<Invoke> queue_;
  bool stopped_ = false;
  bool ended_ = false;  // the thread left its loop
  bool boxed_ = false;  // the thread waits for a box of the main loop
  std::thread thread_;
};

using CommandHandler = std::function<void(Invoke&&)>;

// An extension: its "plugin:NAME|cmd" handlers and optional hooks.
struct Plugin {
  std::string name;
  std::map<std::string, CommandHandler, std::less<>> commands;
  // Runs before the window is built. Answering false ends the start (exit code 0), as the
  // single-instance extension does when another copy is running.
  std::function<bool(const AppHandle&)> on_start;
  // Runs once the application exists (after the set-up hook).
  std::function<void(const AppHandle&)> setup;
  // The page loaded afresh: drop what the old page held (its resources).
  std::function<void()> on_page_load;
};

struct WindowEvent {
  std::string window_label;
  std::string kind;  // "focused", "resized", "close-requested", ...
};

// What a host (window or dev host) does for the shared core.
class Host {
 public:
  virtual ~Host() = default;
  // Delivers one native event to the page(s); any thread.
  virtual void deliver_event(const std::string& event, const std::string& payload_json) = 0;
  // Calls one page callback with a message (channels); a host without the means drops it.
  virtual void deliver_callback(std::uint32_t /*callback_id*/, const std::string& /*message_json*/) {}
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
  virtual void focus_main_window() = 0;
  // Read-only window queries ("plugin:window|title" and friends); nullopt = not provided.
  virtual std::optional<OJson> window_query(std::string_view command, const Json& args) = 0;
};

// The shared application core: context, managed state, event listeners, routing.
class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(Context ctx, std::vector<Plugin> plugins, std::function<bool(Invoke&&)> invoke_handler);

  const Context& context() const { return ctx_; }
  void set_host(Host* host) { host_ = host; }
  Host* host() const { return host_; }
  AppHandle handle() { return AppHandle(shared_from_this()); }

  // Routes one call: "plugin:" names through the access check to an extension, everything else
  // to the application's handler; unknown names are rejected "Command N not found".
  void route(Invoke&& call);

  // Event listeners of the page ("plugin:event|listen"); ids restart with every page load.
  std::uint32_t add_listener(const std::string& event, std::uint32_t handler_callback);
  void remove_listener(const std::string& event, std::uint32_t event_id);
  void clear_listeners();
  // A new page: its listeners, event ids and the extensions' resources start afresh. The hosts
  // call it as the page begins to load.
  void page_loaded();
  struct Listener {
    std::uint32_t event_id;
    std::uint32_t handler;
  };
  std::vector<Listener> listeners_of(const std::string& event) const;
  void emit(std::string_view event, const OJson& payload);

  std::vector<Plugin>& plugins() { return plugins_; }

  void set_exit_hook(std::function<void(const AppHandle&)> hook) { exit_hook_ = std::move(hook); }
  // The program ends: runs the exit hook, once. A call while the hook runs on another thread
  // waits until it has finished; later calls, and one from within the hook, do nothing. The
  // hosts call it on their own thread once their loop has ended, also before a restart and when
  // running failed after the core was built; the window also where it finds its display gone,
  // on whichever thread that is.
  void end_of_program();
  // Whether the exit hook called AppHandle::end_unfinished; read once end_of_program returned.
  bool end_was_unfinished() const { return end_unfinished_; }
  // How the end went, for quit_exit_code; read once end_of_program returned.
  QuitEnd end_after_steps() const { return end_unfinished_ ? QuitEnd::unfinished : QuitEnd::finished; }

 private:
  friend class AppHandle;
  Context ctx_;
  std::vector<Plugin> plugins_;
  std::function<bool(Invoke&&)> invoke_handler_;
  std::function<void(const AppHandle&)> exit_hook_;
  enum class End { not_begun, running, done };
  std::mutex end_mu_;
  std::condition_variable end_cv_;
  End end_ = End::not_begun;
  std::thread::id end_runner_;
  std::atomic<bool> end_unfinished_{false};
  Host* host_ = nullptr;

  mutable std::mutex state_mu_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> managed_;

  mutable std::mutex listeners_mu_;
  std::map<std::string, std::vector<Listener>, std::less<>> listeners_;
  std::uint32_t next_event_id_ = 0;
};

class Builder {
 public:
  Builder& plugin(Plugin p);
  Builder& setup(std::function<void(const AppHandle&)> hook);
  Builder& on_window_event(std::function<void(const WindowEvent&)> handler);
  Builder& invoke_handler(std::function<bool(Invoke&&)> handler);
  // Runs once as the program ends (AppCore::end_of_program), within kQuitBound.
  Builder& on_exit(std::function<void(const AppHandle&)> hook);

  // Builds the core: runs every plugin's on_start (false: returns nullptr, the start ends),
  // then the set-up hook, then the plugins' setup. Used by the hosts; the dev host passes
  // run_start_hooks = false, so it never takes the program's single-instance lock.
  std::shared_ptr<AppCore> build(Context ctx, Host* host, bool run_start_hooks = true) const;

  const std::function<void(const WindowEvent&)>& window_event_handler() const { return window_event_; }

 private:
  std::vector<Plugin> plugins_;
  std::function<void(const AppHandle&)> setup_;
  std::function<void(const WindowEvent&)> window_event_;
  std::function<bool(Invoke&&)> invoke_handler_;
  std::function<void(const AppHandle&)> exit_hook_;
};

// The shell's own extensions. `on_second_instance` gets the second copy's argv and cwd.
Plugin opener_plugin();
Plugin process_plugin();
Plugin notification_plugin();
Plugin autostart_plugin(std::vector<std::string> launch_args);
Plugin single_instance_plugin(
    std::function<void(const AppHandle&, std::vector<std::string>, std::string)> on_second_instance);

// What the updater works with (the program passes the installation service file's values).
// Unset values come from the context's build settings; the target is the installed program.
struct UpdaterOptions {
  std::optional<std::filesystem::path> target;  // the file an update replaces
  std::optional<std::string> endpoint;          // full URL of the manifest; empty: no update check
  std::optional<std::string> pubkey;            // Base64 of the public-key file
  std::optional<std::string> ca_file;           // extra CA bundle for HTTPS
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds check_timeout{30'000};
  std::chrono::milliseconds download_timeout{30 * 60'000};
  std::uint64_t max_package_bytes = std::uint64_t{512} << 20;
};

Plugin updater_plugin(UpdaterOptions options);

// Runs the desktop window and its event loop; answers the process exit code, or the shell's
// error description when it could not be built or run. Once the core is built, every way out
// runs the exit hook first; a restart then executes the program anew and does not return.
Result<int> run_window(const Builder& builder, Context ctx);

struct DevhostOptions {
  int port = 0;       // 0: any free port
  std::string token;  // empty: a random one
};
// Serves the page and the calls over HTTP on 127.0.0.1 until SIGINT, SIGTERM or SIGHUP (or an
// exit or restart asked for, which end it alike), then runs the exit hook.
Result<int> run_devhost(const Builder& builder, Context ctx, DevhostOptions options);

// The page interface object (plain JavaScript), injected before any page script runs.
std::string_view page_interface_script();

}  // namespace tarnik::shell
