// Process entry and start-up: the shell application with its extensions, the set-up hook and
// the command handler.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "hardware/pos_service.h"
#include "shell/shell.h"
#include "util/panic.h"

namespace tarnik {

// Runs the program; answers the process exit code.
int run();

// What the dev host may set in the program it builds; the window builds with the defaults.
struct BuildOptions {
  hardware::PosTimeouts pos_timeouts;           // the payment terminal's bounds
  int store_busy_wait_ms = db::kBusyTimeoutMs;  // the store's wait for another program's lock
};

// The shell application with its extensions, set-up hook, window-event handler and command
// handler, in that order; shared by the window and the dev host.
shell::Builder build_app(const BuildOptions& options = {});

// Builds the application context on a thread with an 8 MiB stack; exits 101 when it fails.
shell::Context build_context_on_thread();

struct CoreState;

// How long the shut-down waits for the run-time's tasks at work before it closes the store.
inline constexpr std::chrono::seconds kTasksWaitAtQuit{2};

// The program's end, the exit hook of the window and of the dev host (every end but a crash:
// the close button, SIGTERM, SIGINT or SIGHUP, a lost X display, an exit asked for, the
// updater's restart before the program is executed anew, a start that fails once the store is
// open). In order:
//  1. a command's call that has not begun is refused with kStoreClosedText (one waiting in the
//     run-time now, a later one as it comes); a call at work goes on to its own answer;
//  2. the payment desk stops: a terminal's verdict that arrives from now on is dropped;
//  3. the background work stops: the scale reader ends after its pass; no pass of a loop and no
//     queued task of the run-time runs any more, and its tasks at work are waited for until
//     `tasks_until`;
//  4. under the Database lock the sign-in copy not stored yet is written (not on a poisoned
//     lock) and the store closes (Database::close: the log is folded into the file). From then
//     on every lock answers kStoreClosedText, so whatever still runs finds the store gone.
// Nothing waits for owners of the state to let go. Answers whether every task of the run-time
// ended; a second call finds the store closed and closes nothing. `store_closed`, if given, is
// set to whether the store closed whole: where its close failed, the log is left beside the file
// (a line on stderr names it) and the next opening folds it in. The exit hook then reports the
// end unfinished, and the process ends with shell::kUnfinishedEndCode in place of 0.
bool shut_down(CoreState& state, std::chrono::steady_clock::time_point tasks_until,
               bool* store_closed = nullptr);

// The process's end after the shut-down: answers `code` (for main to return) when every task of
// the run-time ended and none came since, and no terminal conversation or scale reader of a
// shut-down state still runs; otherwise ends the process at once with it, standard streams
// flushed: static destructors would join those threads or pull what they use from under them.
int end_with(int code);

void setup_app(const shell::AppHandle& app, const BuildOptions& options = {});
void panic_dialog_hook(const PanicInfo& info);
void on_second_instance(const shell::AppHandle& app, std::vector<std::string> argv, std::string cwd);
void show_error_dialog(std::string_view title, std::string_view message);

}  // namespace tarnik
