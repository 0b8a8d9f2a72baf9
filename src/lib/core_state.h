// CoreState: the application state every command receives. Created once by the set-up hook,
// registered with the shell as managed state, never replaced. It lives as long as the core that
// manages it and whatever holds that core: in the window to the process's end, in the dev host
// until its run returns or, past that, while a thread still holds the core (the scale reader
// sends its events through it). The store inside it is closed by the shut-down; a state that
// ends without one (a test's) closes it as its Database goes.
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

// What every lock of the store answers once the shut-down (lib/app.h) has closed it. It is the
// shell's text for a call the program will not run (lib/dispatcher.h holds them equal), so the
// page reads one text for both.
inline constexpr const char* kStoreClosedText = "Veritabanı kapatıldı; program kapanıyor.";

class CallGate;  // lib/dispatcher.h

struct CoreState {
  CoreState();
  ~CoreState();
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
  // The commands' calls at the program's end; never null.
  const std::unique_ptr<CallGate> calls;
};

}  // namespace tarnik
