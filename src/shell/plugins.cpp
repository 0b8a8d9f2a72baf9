// The shell's own extensions: opener, process, notification, autostart, updater and single
// instance. Their command handlers run on the shell's delivery thread, never on the GTK thread.
#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "shell/plugins_internal.h"
#include "shell/shell.h"

namespace tarnik::shell {

namespace fs = std::filesystem;

namespace detail {

Status open_external_url(const AccessControl* acl, std::string_view url) {
  if (!acl || !acl->url_in_opener_scope(url))
    return err("Bu adres açılamaz: izin verilen bağlantı türlerinden değil");
  GError* error = nullptr;
  std::string u(url);
  if (!g_app_info_launch_default_for_uri(u.c_str(), nullptr, &error)) {
    std::string text = std::string("Bağlantı açılamadı: ") + (error ? error->message : "bilinmeyen hata");
    g_clear_error(&error);
    return err(text);
  }
  return {};
}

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

}  // namespace detail

namespace {

std::optional<std::string> str_arg(const Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// ---- autostart ---------------------------------------------------------------------------

// Quotes one argument of a desktop entry's Exec key: reserved characters force double quotes,
// inside which '"', '`', '$' and '\' are escaped; '%' is doubled as field codes demand.
std::string exec_quote(const std::string& arg) {
  bool needs = arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  std::string out;
  for (char c : arg) {
    if (c == '%') {
      out += "%%";
    } else if (needs && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  std::string quoted = needs ? "\"" + out + "\"" : out;
  // The key's value is itself a string value, where a backslash is written twice.
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

Result<fs::path> autostart_file(const AppHandle& app) {
  auto config = platform::user_config_dir();
  if (!config) return std::move(config).take_error();
  return *config / "autostart" / (app.context().config.identifier + ".desktop");
}

Status write_autostart(const fs::path& file, const std::string& name, const std::vector<std::string>& args) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return err("Otomatik başlatma ayarlanamadı: program yolu bulunamadı");
  std::string exec = exec_quote(exe.string());
  for (const auto& a : args) exec += " " + exec_quote(a);
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + name + "\nExec=" + exec +
                     "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";

  fs::create_directories(file.parent_path(), ec);
  if (ec) return err("Otomatik başlatma ayarlanamadı: " + ec.message());
  // Written beside the entry and renamed over it, so a crash never leaves half an entry.
  fs::path tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      fs::remove(tmp, ec);
      return err("Otomatik başlatma ayarlanamadı: dosya yazılamadı");
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return err("Otomatik başlatma ayarlanamadı: " + ec.message());
  }
  return {};
}

// ---- single instance ---------------------------------------------------------------------

constexpr std::size_t kMaxMessage = 1 << 20;

// Copies of the program with different data folders are different instances (tests run
// several side by side), so the socket is named by the identifier, the user and the folder.
std::string instance_socket_name(const AppHandle& app) {
  std::string data;
  if (auto dir = platform::user_data_dir()) data = dir->string();
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : data) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return app.context().config.identifier + "." + std::to_string(::geteuid()) + "." + hex;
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

using SecondInstanceFn = std::function<void(const AppHandle&, std::vector<std::string>, std::string)>;

struct SecondStart {
  AppHandle app;
  SecondInstanceFn* callback;
  std::vector<std::string> argv;
  std::string cwd;
};

// Accepts the messages of later copies for the life of the process.
void serve_instances(int listen_fd, AppHandle app, std::shared_ptr<SecondInstanceFn> callback) {
  for (;;) {
    int c = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::fprintf(stderr, "tarnik: single instance: accept failed: %s\n", std::strerror(errno));
      return;
    }
    std::optional<std::string> text;
    if (peer_is_same_user(c)) text = read_message(c, std::chrono::seconds(2));
    ::close(c);
    if (!text) continue;
    Json msg = Json::parse(*text, nullptr, false);
    if (!msg.is_object()) continue;
    auto* job = new SecondStart{app, callback.get(), {}, ""};
    if (auto it = msg.find("argv"); it != msg.end() && it->is_array()) {
      for (const auto& a : *it) {
        if (a.is_string()) job->argv.push_back(a.get<std::string>());
      }
    }
    if (auto cwd = str_arg(msg, "cwd")) job->cwd = *cwd;
    // The callback runs on the GTK main thread.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* j = static_cast<SecondStart*>(data);
          if (*j->callback) (*j->callback)(j->app, std::move(j->argv), std::move(j->cwd));
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<SecondStart*>(data); });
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
  for (auto& a : detail::own_command_line()) argv.push_back(a);
  msg["argv"] = std::move(argv);
  std::error_code ec;
  msg["cwd"] = fs::current_path(ec).string();
  if (!send_all(fd, dump_json(msg))) return false;
  ::shutdown(fd, SHUT_WR);
  // The running copy closes the connection once it has read the message.
  read_message(fd, std::chrono::seconds(5));
  return true;
}

bool take_instance(const AppHandle& app, const std::shared_ptr<SecondInstanceFn>& callback) {
  sockaddr_un addr;
  socklen_t len = abstract_address(instance_socket_name(app), addr);
  for (int attempt = 0; attempt < 20; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd, 8) == 0) {
      std::thread(serve_instances, fd, app, callback).detach();
      return true;
    }
    int bind_errno = errno;
    if (bind_errno != EADDRINUSE) {
      std::fprintf(stderr, "tarnik: single instance: %s; starting anyway\n", std::strerror(bind_errno));
      ::close(fd);
      return true;
    }
    ::close(fd);
    int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c < 0) break;
    if (::connect(c, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
      bool delivered = notify_running_copy(c);
      ::close(c);
      return !delivered;
    }
    ::close(c);
    // The running copy ended between our bind and connect: try to take its place.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::fprintf(stderr, "tarnik: single instance: no socket; starting anyway\n");
  return true;
}

}  // namespace

Plugin opener_plugin() {
  Plugin p;
  p.name = "opener";
  p.commands["open_url"] = [](Invoke&& call) {
    auto url = str_arg(call.args, "url");
    if (!url)
      return call.reply.reject(
          "invalid args `url` for command `open_url`: command open_url missing required key url");
    auto r = detail::open_external_url(call.app.context().acl.get(), *url);
    if (!r) return call.reply.reject(r.error());
    call.reply.resolve(nullptr);
  };
  return p;
}

Plugin process_plugin() {
  Plugin p;
  p.name = "process";
  p.commands["exit"] = [](Invoke&& call) {
    int code = 0;
    if (call.args.is_object()) {
      auto it = call.args.find("code");
      if (it != call.args.end() && it->is_number_integer()) code = it->get<int>();
    }
    call.reply.resolve(nullptr);
    call.app.exit(code);
  };
  p.commands["restart"] = [](Invoke&& call) {
    call.reply.resolve(nullptr);
    call.app.restart();
  };
  return p;
}

Plugin notification_plugin() {
  Plugin p;
  p.name = "notification";
  return p;
}

Plugin autostart_plugin(std::vector<std::string> launch_args) {
  Plugin p;
  p.name = "autostart";
  p.commands["enable"] = [launch_args](Invoke&& call) {
    auto file = autostart_file(call.app);
    if (!file) return call.reply.reject("Otomatik başlatma ayarlanamadı: " + file.error());
    auto r = write_autostart(*file, call.app.context().config.product_name, launch_args);
    if (!r) return call.reply.reject(r.error());
    call.reply.resolve(nullptr);
  };
  p.commands["disable"] = [](Invoke&& call) {
    auto file = autostart_file(call.app);
    if (!file) return call.reply.reject("Otomatik başlatma kapatılamadı: " + file.error());
    std::error_code ec;
    fs::remove(*file, ec);
    if (ec) return call.reply.reject("Otomatik başlatma kapatılamadı: " + ec.message());
    call.reply.resolve(nullptr);
  };
  p.commands["is_enabled"] = [](Invoke&& call) {
    auto file = autostart_file(call.app);
    std::error_code ec;
    call.reply.resolve(file && fs::is_regular_file(*file, ec));
  };
  return p;
}

Plugin single_instance_plugin(
    std::function<void(const AppHandle&, std::vector<std::string>, std::string)> on_second_instance) {
  Plugin p;
  p.name = "single-instance";
  auto callback = std::make_shared<SecondInstanceFn>(std::move(on_second_instance));
  p.on_start = [callback](const AppHandle& app) { return take_instance(app, callback); };
  return p;
}

}  // namespace tarnik::shell
