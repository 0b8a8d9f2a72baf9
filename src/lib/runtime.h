// The process-wide asynchronous run-time: a fixed pool of worker threads with timers, created
// on first use. Asynchronous commands and the background loops run on it.
#pragma once

#include <asio/any_io_executor.hpp>
#include <functional>

namespace tarnik::runtime {

asio::any_io_executor executor();
// Runs fn on a worker thread. An exception escaping fn is reported by the fatal-error hook and
// ends only that task.
void spawn(std::function<void()> fn);
// Stops the workers (at process end, and in tests).
void shutdown();

}  // namespace tarnik::runtime
