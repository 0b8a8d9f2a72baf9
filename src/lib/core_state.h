// CoreState: the application state every command receives. Created once by the set-up hook,
// registered with the shell as managed state, never replaced. It lives as long as the core that
// manages it and whatever holds that core: in the window to the process's end, in the dev host
// until its run returns or, past that, while a thread still holds the core (the scale reader
// sends its events through it). The store inside it is closed by the shut-down; a state that
// ends without one (a test's) closes it as its Database goes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "db/database.h"
#include "hardware/pos_service.h"
#include "hardware/scale_service.h"
#include "lib/payment_desk.h"
#include "lib/session.h"
#include "shell/shell.h"
#include "util/poison_mutex.h"

namespace tarnik {

using DbMutex = PoisonMutex<db::Database>;
using DbHandle = std::shared_ptr<DbMutex>;

// What every lock of the store answers once the shut-down (lib/app.h) has closed it. It is the
// shell's text for a call the program will not run, so the page reads one text for both.
inline constexpr const char* kStoreClosedText = shell::kProgramEndingText;

// The commands' calls at the program's end (lib/dispatcher.cpp). From close() on, a call that
// has not begun to run is answered kStoreClosedText instead: the ones waiting in the run-time
// at once, later ones as they come. A call at work goes on to its own answer.
class CallGate {
 public:
  // A call handed to the run-time and not begun yet.
  struct Queued;
  // Answers false, keeping nothing, once closed.
  bool enqueue(const std::shared_ptr<Queued>& call);
  bool closed() const;
  void close();

 private:
  mutable std::mutex mu_;
  bool closed_ = false;
  std::vector<std::weak_ptr<Queued>> queued_;  // also ones that have begun or gone, until pruned
  std::size_t prune_at_ = 64;
};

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
  CallGate calls;
};

}  // namespace tarnik
