// Pieces of the built-in configuration, apart so that tests can reach them.
#pragma once

#include <string_view>

#include "app_context/context.h"

namespace tarnik::app_context {

// The update manifest on `host` ("https://" + host + "/tarnik/update.json"); no endpoint when
// the host is empty.
shell::UpdaterConfig updater_config(std::string_view host, std::string_view pubkey);

}  // namespace tarnik::app_context
