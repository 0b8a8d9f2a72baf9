/*
 * Passes the embedded page interface script on under the shell's namespace.
 */
#include "shell/shell.h"

namespace tarnik::embedded {
std::string_view page_interface();
}

namespace tarnik::shell {
std::string_view page_interface_script() { return embedded::page_interface(); }
}  // namespace tarnik::shell
