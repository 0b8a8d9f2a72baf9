// CoreState: the application state every command receives. Created once by the set-up hook,
// registered with the shell as managed state, never replaced.
#pragma once

#include <filesystem>
#include <memory>

#include "db/database.h"
#include "hardware/pos_service.h"
#include "hardware/scale_service.h"
#include "util/poison_mutex.h"

namespace tarnik {

using DbMutex = PoisonMutex<db::Database>;
using DbHandle = std::shared_ptr<DbMutex>;

struct CoreState {
  std::filesystem::path app_data_dir;
  DbHandle db;
  hardware::ScaleService scale;
  hardware::PosService pos;
};

}  // namespace tarnik
