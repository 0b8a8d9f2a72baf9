// CoreState: the application state every command receives. Created once by the set-up hook,
// registered with the shell as managed state, never replaced.
#pragma once

#include <filesystem>
#include <memory>

#include "db/database.h"
#include "hardware/pos_service.h"
#include "hardware/scale_service.h"
#include "lib/payment_desk.h"
#include "lib/session.h"
#include "util/poison_mutex.h"

namespace tarnik {

using DbMutex = PoisonMutex<db::Database>;
using DbHandle = std::shared_ptr<DbMutex>;

struct CoreState {
  CoreState() = default;
  CoreState(const CoreState&) = delete;
  CoreState& operator=(const CoreState&) = delete;
  // A sign-in whose copy could not be stored yet is written before the state ends.
  ~CoreState() {
    if (!db) return;
    if (auto g = db->lock()) session.store(**g);
  }

  std::filesystem::path app_data_dir;
  DbHandle db;
  // Guarded by the Database lock.
  Session session;
  hardware::ScaleService scale;
  hardware::PosService pos;
  // The counter's payments, from the terminal's question to the recorded sale.
  PaymentDesk desk;
};

}  // namespace tarnik
