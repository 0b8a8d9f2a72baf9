// The process-wide asynchronous run-time: a fixed pool of worker threads with timers, created
// on first use. Asynchronous commands and the background loops run on it.
#pragma once

#include <asio/any_io_executor.hpp>
#include <chrono>
#include <functional>

namespace tarnik::runtime {

asio::any_io_executor executor();
// Runs fn on a worker thread. An exception escaping fn is reported by the fatal-error hook and
// ends only that task.
void spawn(std::function<void()> fn);
// Stops the workers: no waiting timer or queued task runs any more, and the tasks at work are
// waited for until `until`. Answers whether they all ended; the ones that did not are left to
// run, never joined (the process must then end without its static destructors). A later use
// starts a new pool. Tests call it without a time: it waits for every task.
bool shutdown(std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());
// Whether nothing of the run-time is left: no task that a shutdown left running, and no pool
// started since (a task still at work then may have handed on more work).
bool idle();

}  // namespace tarnik::runtime
