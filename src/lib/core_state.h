// CoreState: the application state every command receives. Created once by the set-up hook,
// registered with the shell as managed state, never replaced.
#pragma once

#include <filesystem>
#include <memory>

#include "db/database.h"
#include "lib/poison_mutex.h"

namespace tarnik {

using DbMutex = PoisonMutex<db::Database>;
using DbHandle = std::shared_ptr<DbMutex>;

struct CoreState {
  std::filesystem::path app_data_dir;
  DbHandle db;
};

}  // namespace tarnik
