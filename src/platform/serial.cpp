/*
 * Opens a serial device as a raw line of 8 data bits, no parity and one stop bit, moves bytes over
 * it under time limits, and lists the ports the system knows. The descriptor stays non-blocking
 * for its whole life, so the waiting in read_once and write_all is done by poll in wait_for. drain
 * is the exception: it blocks in tcdrain with no limit. System failures come back as the text of
 * the errno value.
 */
#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

namespace tarnik::platform {
namespace {

std::string sys_text(int e) { return std::strerror(e); }

// The B constants are codes and need not equal the rate, hence a table. A rate that is not in it,
// such as 12345, gives false and leaves out alone; open then answers with EINVAL's text.
bool speed_of(std::uint32_t baud, speed_t& out) {
  static constexpr std::pair<std::uint32_t, speed_t> table[] = {
      {50, B50},         {75, B75},         {110, B110},        {134, B134},       {150, B150},
      {200, B200},       {300, B300},       {600, B600},        {1200, B1200},     {1800, B1800},
      {2400, B2400},     {4800, B4800},     {9600, B9600},      {19200, B19200},   {38400, B38400},
      {57600, B57600},   {115200, B115200}, {230400, B230400},  {460800, B460800}, {500000, B500000},
      {576000, B576000}, {921600, B921600}, {1000000, B1000000}};
  for (const auto& [b, s] : table) {
    if (b == baud) {
      out = s;
      return true;
    }
  }
  return false;
}

// Negative is an error with errno set, 0 is a time-out, and a positive value is the set of events,
// which may hold POLLERR, POLLHUP or POLLNVAL unasked. The time left is worked out again after a
// signal, so signals don't lengthen the wait. With ms at 0 it still polls once.
int wait_for(int fd, short events, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r;
    return p.revents;
  }
}

}  // namespace

Result<SerialPort> SerialPort::open(const std::string& path, std::uint32_t baud, int read_ms, int write_ms) {
  speed_t speed{};
  if (!speed_of(baud, speed)) return err(sys_text(EINVAL));
  // O_NONBLOCK so that a FIFO or a modem line cannot hang the open.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return err(sys_text(errno));
  SerialPort port;
  // From here the port owns fd, so every early return below closes it.
  port.fd_.reset(fd);
  port.read_ms_ = read_ms;
  port.write_ms_ = write_ms;
  if (!::isatty(fd)) return err(sys_text(ENOTTY));
  // The lock keeps out programs that also use flock on the device, and TIOCEXCL makes later opens
  // by ordinary users fail. A lock held elsewhere is reported as EBUSY, without waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return err(sys_text(errno == EWOULDBLOCK ? EBUSY : errno));
  if (::ioctl(fd, TIOCEXCL) != 0) return err(sys_text(errno));
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return err(sys_text(errno));
  ::cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
  // CLOCAL ignores the modem's carrier line, so a device that doesn't drive it still works; CREAD
  // turns the receiver on.
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // With both at 0 a read returns at once with what is there, leaving all timing to poll.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (::cfsetspeed(&t, speed) != 0) return err(sys_text(errno));
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return err(sys_text(errno));
  return port;
}

// A negative wait_ms means the port's own read_ms_, while 0 only looks. A time-out is a success
// with an empty string and *timed_out true; empty with it false means that the read itself gave
// zero bytes. One call may return only part of a message.
Result<std::string> SerialPort::read_once(std::size_t max, bool* timed_out, int wait_ms) {
  if (timed_out) *timed_out = false;
  const int ev = wait_for(fd_.get(), POLLIN, wait_ms < 0 ? read_ms_ : wait_ms);
  if (ev < 0) return err(sys_text(errno));
  if (ev == 0) {
    if (timed_out) *timed_out = true;
    return std::string();
  }
  std::string buf(max, '\0');
  for (;;) {
    const ssize_t n = ::read(fd_.get(), buf.data(), max);
    if (n < 0 && errno == EINTR) continue;
    // The bytes poll announced are gone, so this counts as a time-out too.
    if (n < 0 && errno == EAGAIN) {
      if (timed_out) *timed_out = true;
      return std::string();
    }
    if (n < 0) return err(sys_text(errno));
    buf.resize(static_cast<std::size_t>(n));
    return buf;
  }
}

Status SerialPort::write_all(std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // Writes first and waits only when the device takes no more. write_ms_ therefore limits each
    // wait, not the whole call, and after an error part of data may already have gone out.
    const ssize_t n = ::write(fd_.get(), data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return err(sys_text(errno));
    const int ev = wait_for(fd_.get(), POLLOUT, write_ms_);
    if (ev < 0) return err(sys_text(errno));
    if (ev == 0) return err(sys_text(ETIMEDOUT));
    // Without this a hung-up line could keep poll returning at once, and the loop would spin.
    if (ev & (POLLERR | POLLHUP | POLLNVAL)) return err(sys_text(EIO));
  }
  return {};
}

Status SerialPort::drain() {
  while (::tcdrain(fd_.get()) != 0) {
    if (errno != EINTR) return err(sys_text(errno));
  }
  return {};
}

Result<std::vector<std::string>> enumerate_serial_ports(const std::filesystem::path& sysfs_root) {
  std::error_code ec;
  std::filesystem::directory_iterator it(sysfs_root, ec);
  if (ec) return err(ec.message());
  std::vector<std::string> names;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    // Entries with no device behind them, such as virtual consoles, have no "device" link.
    if (!std::filesystem::exists(entry.path() / "device", ec)) continue;
    // The kernel makes ttyS entries even where there is no port; those have type 0.
    if (name.rfind("ttyS", 0) == 0) {
      std::ifstream type(entry.path() / "type");
      int t = 0;
      if (!(type >> t) || t == 0) continue;
    }
    names.push_back(name);
  }
  // Directory order is unspecified. The sort is by bytes, so ttyUSB10 comes before ttyUSB2.
  std::sort(names.begin(), names.end());
  for (auto& n : names) n = "/dev/" + n;
  return names;
}

}  // namespace tarnik::platform
