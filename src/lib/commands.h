// The command lists of each area; command_table() joins them. An area adds its list here and
// in commands.cpp.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "lib/dispatcher.h"

namespace tarnik::commands {

std::vector<CommandSpec> core();
std::vector<CommandSpec> users();
std::vector<CommandSpec> settings();
std::vector<CommandSpec> parties();
std::vector<CommandSpec> sales();
std::vector<CommandSpec> background();
std::vector<CommandSpec> devices();

// The set-up hook's three background loops, in this order: marketplace check (300 s),
// reminders (60 s), back-up scheduler (60 s). Each waits its period before its first pass.
void start_background_loops(const shell::AppHandle& app, const std::shared_ptr<CoreState>& state);
// Runs pass() on the run-time every `period`, the wait first; the period is a pause after a pass.
// It ends with the run-time (the shut-down stops it): a waiting timer's pass never runs.
void run_periodic(std::chrono::milliseconds period, std::function<void()> pass);

}  // namespace tarnik::commands
