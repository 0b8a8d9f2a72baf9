// Process entry and start-up: the shell application with its extensions, the set-up hook and
// the command handler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "util/panic.h"

namespace tarnik {

// Runs the program; answers the process exit code.
int run();

// The shell application with its extensions, set-up hook, window-event handler and command
// handler, in that order; shared by the window and the dev host.
shell::Builder build_app();

// Builds the application context on a thread with an 8 MiB stack; exits 101 when it fails.
shell::Context build_context_on_thread();

void setup_app(const shell::AppHandle& app);
void panic_dialog_hook(const PanicInfo& info);
void on_second_instance(const shell::AppHandle& app, std::vector<std::string> argv, std::string cwd);
void show_error_dialog(std::string_view title, std::string_view message);

}  // namespace tarnik
