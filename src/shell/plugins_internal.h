// Helpers shared by the shell's extensions and the window; not part of the shell's interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app_context/context.h"
#include "util/result.h"

namespace tarnik::shell::detail {

// Opens a URL with the desktop's handler if the opener's scope allows it; any thread.
Status open_external_url(const AccessControl* acl, std::string_view url);

}  // namespace tarnik::shell::detail
