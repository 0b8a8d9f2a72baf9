// The whole of a back-up copy in memory, as both uploads send it; private to backup/.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "util/result.h"

namespace tarnik::backup {

// The file's bytes; the error is the file system's own text.
inline Result<std::string> read_whole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return err(std::strerror(errno ? errno : ENOENT));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return err(std::strerror(errno ? errno : EIO));
  return ss.str();
}

}  // namespace tarnik::backup
