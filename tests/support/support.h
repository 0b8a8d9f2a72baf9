// Shared helpers of the native tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.h"
#include "util/json.h"

namespace tarnik::test {

// A fresh directory under the system temp folder, removed when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct ProcessResult {
  int exit_code = -1;  // -1: killed by a signal or timed out
  std::string out;
  std::string err;
};

// Runs a program with argv (no shell) and extra environment entries ("KEY=VALUE"; "KEY=" with
// nothing after the '=' removes KEY), waiting at most timeout_s seconds.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          int timeout_s = 60);

std::string read_file(const std::filesystem::path& p);

// Polls `done` until it holds or `limit` has passed, and answers its last value: the wait for a
// state another thread or process reaches, never a fixed pause.
template <class F>
bool eventually(F&& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The answer a call got: ok with the value's JSON text, or the rejection's JSON text.
struct Answer {
  bool ok = false;
  std::string json;
  bool answered = false;
  // The rejection text (the JSON string unquoted), or "" for a success.
  std::string error() const;
  Json value() const { return Json::parse(json); }
};

// Routes one call through the app core (as the page's calls go) and waits for its answer.
Answer call(shell::AppCore& core, const std::string& cmd, Json args = Json::object(), int timeout_s = 30);

// Sets the process's local time zone (a POSIX TZ text such as "<+03>-3") until it goes away.
class LocalZone {
 public:
  explicit LocalZone(const char* tz);
  ~LocalZone();
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  std::optional<std::string> before_;
};

// A core with an empty context whose command handler is the real dispatcher; nothing managed.
std::shared_ptr<shell::AppCore> make_core();

}  // namespace tarnik::test
