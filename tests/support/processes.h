// Child processes of the tests: a program started as a session starts its programs, and an X
// server of the test's own.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarnik::test {

// This process's environment with `set` ("KEY=VALUE") put over it.
std::vector<std::string> environment_with(const std::vector<std::string>& set);

// A child process started as a session starts its programs (the quit signals at their default
// action, none blocked), its output and error output read as they come; killed if it still
// runs at the end.
class Child {
 public:
  Child(std::vector<std::string> argv, std::vector<std::string> env);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // -1 when it did not start.
  pid_t pid() const { return pid_; }
  std::string output() const;
  bool said(const std::string& text) const { return output().find(text) != std::string::npos; }
  // Its exit code (128 + the signal that ended it), once it has ended within `limit`.
  std::optional<int> ended_within(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  mutable std::mutex mu_;
  std::string output_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// `dir`, made and private to its owner as XDG_RUNTIME_DIR must be.
std::filesystem::path private_dir(const std::filesystem::path& dir);

// The port a dev host started as `child` says it listens on; 0 when it has not said so within 60 s.
int devhost_port(const Child& child);

// An X server of the test's own (the server of xvfb-run cannot be ended alone), its log in `log`.
class XServer {
 public:
  explicit XServer(const std::filesystem::path& log);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Empty when the server did not start.
  const std::string& display() const { return display_; }
  void end() const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace tarnik::test
