// One running copy of the program per user and data folder: the first copy holds an abstract
// AF_UNIX socket, a later one hands it its command line and folder and ends.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/handles.h"
#include "platform/platform.h"
#include "util/json.h"

namespace tarnik::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxMessage = 1 << 20;

// Copies of the program with different data folders are different instances (tests run
// several side by side), so the socket is named by the identifier, the user and the folder.
std::string instance_socket_name(std::string_view identifier) {
  std::string data;
  if (auto dir = user_data_dir()) data = dir->string();
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : data) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return std::string(identifier) + "." + std::to_string(::geteuid()) + "." + hex;
}

socklen_t abstract_address(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);  // sun_path[0] == 0: the abstract namespace
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

// Waits until fd is readable or the deadline passes.
bool wait_readable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Reads until the peer closes its side, at most kMaxMessage bytes, within the time limit.
std::optional<std::string> read_message(int fd, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::string data;
  char buf[4096];
  for (;;) {
    if (!wait_readable(fd, deadline)) return std::nullopt;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return data;
    data.append(buf, static_cast<std::size_t>(n));
    if (data.size() > kMaxMessage) return std::nullopt;
  }
}

bool send_all(int fd, const std::string& text) {
  std::size_t off = 0;
  while (off < text.size()) {
    ssize_t n = ::send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    off += static_cast<std::size_t>(n);
  }
  return true;
}

// Accepts the messages of later copies for the life of the process.
void serve_instances(UniqueFd listener, SecondInstanceFn on_second) {
  for (;;) {
    UniqueFd c(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!c) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::fprintf(stderr, "tarnik: single instance: accept failed: %s\n", std::strerror(errno));
      return;
    }
    std::optional<std::string> text;
    if (peer_is_same_user(c.get())) text = read_message(c.get(), std::chrono::seconds(2));
    c.reset();
    if (!text) continue;
    Json msg = Json::parse(*text, nullptr, false);
    if (!msg.is_object()) continue;
    std::vector<std::string> argv;
    std::string cwd;
    if (auto it = msg.find("argv"); it != msg.end() && it->is_array()) {
      for (const auto& a : *it) {
        if (a.is_string()) argv.push_back(a.get<std::string>());
      }
    }
    if (auto it = msg.find("cwd"); it != msg.end() && it->is_string()) cwd = it->get<std::string>();
    if (on_second) on_second(std::move(argv), std::move(cwd));
  }
}

// Hands this copy's command line and folder to the running copy. True when it was delivered.
bool notify_running_copy(int fd) {
  if (!peer_is_same_user(fd)) {
    std::fprintf(stderr, "tarnik: single instance: the socket belongs to another user; starting anyway\n");
    return false;
  }
  OJson msg = OJson::object();
  OJson argv = OJson::array();
  for (auto& a : own_command_line()) argv.push_back(a);
  msg["argv"] = std::move(argv);
  std::error_code ec;
  msg["cwd"] = fs::current_path(ec).string();
  if (!send_all(fd, dump_json(msg))) return false;
  ::shutdown(fd, SHUT_WR);
  // The running copy closes the connection once it has read the message.
  read_message(fd, std::chrono::seconds(5));
  return true;
}

}  // namespace

std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string all = ss.str();
  std::vector<std::string> argv;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    argv.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return argv;
}

bool take_single_instance(std::string_view identifier, SecondInstanceFn on_second) {
  sockaddr_un addr;
  socklen_t len = abstract_address(instance_socket_name(identifier), addr);
  for (int attempt = 0; attempt < 20; ++attempt) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) break;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd.get(), 8) == 0) {
      std::thread(serve_instances, std::move(fd), std::move(on_second)).detach();
      return true;
    }
    int bind_errno = errno;
    if (bind_errno != EADDRINUSE) {
      std::fprintf(stderr, "tarnik: single instance: %s; starting anyway\n", std::strerror(bind_errno));
      return true;
    }
    fd.reset();
    UniqueFd c(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!c) break;
    if (::connect(c.get(), reinterpret_cast<sockaddr*>(&addr), len) == 0)
      return !notify_running_copy(c.get());
    // The running copy ended between our bind and connect: try to take its place.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "tarnik: single instance: no socket; starting anyway\n");
  return true;
}

}  // namespace tarnik::platform
