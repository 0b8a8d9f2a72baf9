// Shared helpers of the native tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace tarnik::test
