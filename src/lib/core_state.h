// CoreState: the application state every command receives. Created once by the set-up hook,
// registered with the shell as managed state, never replaced. It lives as long as the host
// (to the process's end); the store inside it is closed by the shut-down, not by its end.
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

// What every lock of the store answers once the shut-down (lib/app.h) has closed it.
inline constexpr const char* kStoreClosedText = "Veritabanı kapatıldı; program kapanıyor.";

struct CoreState {
  CoreState() = default;
  CoreState(const CoreState&) = delete;
  CoreState& operator=(const CoreState&) = delete;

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
