// Serial ports through termios on the device path: raw 8N1, no flow control, held exclusively
// (flock as well as TIOCEXCL, since the latter does not stop root). Also the list of ports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handles.h"
#include "util/result.h"

namespace tarnik::platform {

class SerialPort {
 public:
  SerialPort() = default;

  // Opens the path as written (never created); it must be a terminal no one else holds. The
  // error is the system's text. Standard speeds only (others fail EINVAL).
  static Result<SerialPort> open(const std::string& path, std::uint32_t baud, int read_ms, int write_ms);

  bool is_open() const { return static_cast<bool>(fd_); }
  void close() { fd_.reset(); }
  // One read of at most `max` bytes within the read time-out: the bytes ("" when the time-out
  // passed with *timed_out set), or the system's text (a pty whose master closed gives EIO).
  // A `wait_ms` of 0 or more waits that long in place of the read time-out (0: only the bytes
  // already waiting).
  Result<std::string> read_once(std::size_t max, bool* timed_out = nullptr, int wait_ms = -1);
  // Writes everything; each wait for room is bounded by the write time-out.
  Status write_all(std::string_view data);
  // Waits until the bytes written have gone out (tcdrain).
  Status drain();

 private:
  UniqueFd fd_;
  int read_ms_ = 0;
  int write_ms_ = 0;
};

// "/dev/<name>" of each entry of `sysfs_root` that has a device link (ttyS* also a type other
// than 0), sorted by name.
Result<std::vector<std::string>> enumerate_serial_ports(
    const std::filesystem::path& sysfs_root = "/sys/class/tty");

}  // namespace tarnik::platform
