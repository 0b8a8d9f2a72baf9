// The operating-system services the rest of the program uses, behind one small interface.
// This build implements them for Linux desktops (GTK, XDG folders, POSIX).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace tarnik::platform {

// A modal error box with a single OK button; returns when it is closed. Always also writes
// "title: message" to stderr; with TARNIK_DIALOG_LOG set it appends {"title","message"} as a JSON
// line to that file and returns at once (no box), so tests can read what the user would see.
void show_error_dialog(std::string_view title, std::string_view message);

// While one lives on a thread, `waiting(true)` is called on that thread as it begins to wait in
// show_error_dialog for a box the main loop shows, and `waiting(false)` once the box is closed.
// One made inside another stands for it until it goes.
class BoxWaitNotice {
 public:
  explicit BoxWaitNotice(std::function<void(bool waiting)> waiting);
  ~BoxWaitNotice();
  BoxWaitNotice(const BoxWaitNotice&) = delete;
  BoxWaitNotice& operator=(const BoxWaitNotice&) = delete;

  struct Slot;  // dialogs.cpp's own

 private:
  std::function<void(bool)> waiting_;
  BoxWaitNotice* outer_;
};

// $XDG_DATA_HOME, else $HOME/.local/share; fails with a short English cause when neither is an
// absolute path.
Result<std::filesystem::path> user_data_dir();
// $XDG_CONFIG_HOME, else $HOME/.config.
Result<std::filesystem::path> user_config_dir();
// The XDG documents folder (xdg-user-dirs), else $HOME/Documents.
Result<std::filesystem::path> documents_dir();
// $TMPDIR, else /tmp.
std::filesystem::path temp_dir();

// A folder of the program's own in temp_dir(), made by mkdtemp: mode 0700 and checked to be
// this user's, so nothing put in it can be read by another user of the machine. It goes, with
// everything in it, when the object goes.
class PrivateTempDir {
 public:
  // `prefix` + six random characters; the error is the system's text.
  static Result<PrivateTempDir> create(std::string_view prefix);
  PrivateTempDir(PrivateTempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  PrivateTempDir& operator=(PrivateTempDir&&) = delete;
  PrivateTempDir(const PrivateTempDir&) = delete;
  PrivateTempDir& operator=(const PrivateTempDir&) = delete;
  ~PrivateTempDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateTempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// The start with the desktop session: the XDG autostart entry of the program with that
// identifier, $XDG_CONFIG_HOME/autostart/IDENTIFIER.desktop.
Result<std::filesystem::path> autostart_entry(std::string_view identifier);
// Writes the entry (whole or not at all) to start this executable with `args`, named `name`.
Status write_autostart_entry(const std::filesystem::path& file, const std::string& name,
                             const std::vector<std::string>& args);

// One running copy per user, identifier and data folder. The first copy to ask holds the
// instance socket and answers true; from then on each later copy's command line and working
// folder reach `on_second`, on a thread of its own. A later copy hands its own to the running
// one and answers false (it should end); when that cannot be done it answers true.
using SecondInstanceFn = std::function<void(std::vector<std::string> argv, std::string cwd)>;
bool take_single_instance(std::string_view identifier, SecondInstanceFn on_second);
// Runs fn on the thread that runs the default GLib main context: at once when the caller is
// that thread inside the loop, else queued for the loop's next turn. (g_main_context_invoke
// runs it on the calling thread whenever no thread holds the context at that instant.)
void run_on_main_loop(std::function<void()> fn);

// This process's command line, read from /proc/self/cmdline.
std::vector<std::string> own_command_line();

// A desktop notification (session bus, org.freedesktop.Notifications) from "Tarnik"; false when
// it cannot be shown (no bus, no server). May block for the bus's time-out: call it without locks.
bool notify(const std::string& title, const std::string& body);
// Opens an http(s) address in the user's default browser.
Status open_uri(const std::string& url);

// A child process's end: started with an argument vector (never a shell), stdin /dev/null,
// stdout and stderr drained together.
struct ProcessOutput {
  int exit_code = -1;      // -1 when the child died of a signal or was killed at the time-out
  bool timed_out = false;  // killed (SIGKILL) when the time-out passed
  std::string out;
  std::string err;
};
// Runs argv[0] found on PATH and waits for it at most `timeout`. Fails, with the system's text,
// only when the child can't be started. Any thread.
Result<ProcessOutput> run_process(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

}  // namespace tarnik::platform
