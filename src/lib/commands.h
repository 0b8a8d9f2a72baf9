// The command lists of each area; command_table() joins them. An area adds its list here and
// in commands.cpp.
#pragma once

#include <vector>

#include "lib/dispatcher.h"

namespace tarnik::commands {

std::vector<CommandSpec> core();
std::vector<CommandSpec> users();
std::vector<CommandSpec> settings();
std::vector<CommandSpec> parties();
std::vector<CommandSpec> sales();
std::vector<CommandSpec> devices();

}  // namespace tarnik::commands
