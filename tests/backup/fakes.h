// Real peers on loopback for the background-service tests: an HTTP fake (cpp-httplib), a real
// FTP server (pyftpdlib), a store in a temporary folder and an event-recording host.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_settings/settings_fixture.h"
#include "backup/backup.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "support/loopback.h"
#include "support/processes.h"

namespace tarnik::test {

struct Seen {
  std::string method;
  std::string path;  // as requested, query included
  httplib::Headers headers;
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// An HTTP server on 127.0.0.1 with a free port; `route` answers every request.
class FakeHttp {
 public:
  using Route = std::function<void(const Seen&, httplib::Response&)>;
  explicit FakeHttp(Route route) : route_(std::move(route)) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      Seen s{req.method, req.target, req.headers, req.body};
      {
        std::lock_guard l(mu_);
        seen_.push_back(s);
      }
      route_(s, res);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the loop runs would be lost and the join would hang.
    if (!eventually([this] { return server_.is_running(); })) ADD_FAILURE() << "the server loop never ran";
  }
  ~FakeHttp() {
    server_.stop();
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Seen> seen() {
    std::lock_guard l(mu_);
    return seen_;
  }
  std::vector<Seen> seen_at(const std::string& path_prefix) {
    std::vector<Seen> out;
    for (auto& s : seen())
      if (s.path.rfind(path_prefix, 0) == 0) out.push_back(s);
    return out;
  }

 private:
  Route route_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<Seen> seen_;
};

// One HTTP request taken byte for byte (headers and body as sent), answered 200 and closed.
class RawHttpOnce {
 public:
  RawHttpOnce() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 4);
    thread_ = std::thread([this] {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string data;
      char buf[65536];
      std::size_t need = std::string::npos;
      while (need == std::string::npos || data.size() < need) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
        auto end = data.find("\r\n\r\n");
        if (need == std::string::npos && end != std::string::npos) {
          auto cl = data.find("Content-Length: ");
          std::size_t body = cl == std::string::npos ? 0 : std::stoul(data.substr(cl + 16));
          need = end + 4 + body;
        }
      }
      {
        std::lock_guard l(mu_);
        request_ = data;
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
      ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(c);
    });
  }
  ~RawHttpOnce() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string request() {
    std::lock_guard l(mu_);
    return request_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::string request_;
};

inline bool can_connect(const std::string& host, int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// pyftpdlib on host:port (port 0: one it picks) serving `root` to user "kasa" / "s3cr3t",
// stopped with the object. With `pasv_only` it refuses EPSV and names a foreign address
// (127.0.0.99) in its PASV replies. The server says where it listens once it does; the
// constructor waits for that line, and ready() is false when the server ended first or named
// another place (failure() then quotes what it said).
class FtpServer {
 public:
  FtpServer(const std::string& host, const std::filesystem::path& root, const std::string& perm = "elradfmw",
            bool pasv_only = false, int port = 21)
      : host_(host),
        log_(root.parent_path() / (root.filename().string() + ".commands")),
        server_(
            [&] {
              std::filesystem::create_directories(root);
              return std::vector<std::string>{
                  "/usr/bin/python3",  "-c", kScript,       host,
                  root.string(),       perm, log_.string(), pasv_only ? "pasv" : "epsv",
                  std::to_string(port)};
            }(),
            environment_with({})) {
    std::string said;
    eventually([&] {
      said = listening_line();
      return !said.empty() || server_.ended_within(std::chrono::milliseconds(0)).has_value();
    });
    const std::string want = "ready " + host + " ";
    if (said.rfind(want, 0) == 0) {
      port_ = std::stoi(said.substr(want.size()));
      ready_ = port == 0 || port_ == port;
    }
  }
  bool ready() const { return ready_; }
  std::string failure() const { return "the FTP server on " + host_ + " said: " + server_.output(); }
  const std::string& host() const { return host_; }
  int port() const { return port_; }
  // The commands the server saw, one per line.
  std::string commands() const { return read_file(log_); }

 private:
  static constexpr const char* kScript =
      "import sys\n"
      "from pyftpdlib.authorizers import DummyAuthorizer\n"
      "from pyftpdlib.handlers import FTPHandler\n"
      "from pyftpdlib.servers import FTPServer\n"
      "import logging\n"
      "logging.basicConfig(level=logging.WARNING)\n"
      "a = DummyAuthorizer()\n"
      "a.add_user('kasa', 's3cr3t', sys.argv[2], perm=sys.argv[3])\n"
      "class H(FTPHandler):\n"
      "    def pre_process_command(self, line, cmd, arg):\n"
      "        with open(sys.argv[4], 'a') as f: f.write(cmd + '\\n')\n"
      "        return super().pre_process_command(line, cmd, arg)\n"
      "    def ftp_EPSV(self, line):\n"
      "        if sys.argv[5] == 'pasv': self.respond('502 EPSV not implemented.')\n"
      "        else: super().ftp_EPSV(line)\n"
      "H.authorizer = a\n"
      "if sys.argv[5] == 'pasv': H.masquerade_address = '127.0.0.99'\n"
      "server = FTPServer((sys.argv[1], int(sys.argv[6])), H)\n"
      "host, port = server.socket.getsockname()[:2]\n"
      "print('ready %s %d' % (host, port), flush=True)\n"
      "server.serve_forever()\n";

  // The server's "ready <host> <port>" line, once it has come whole.
  std::string listening_line() const {
    const std::string out = "\n" + server_.output();
    const auto at = out.find("\nready ");
    if (at == std::string::npos) return "";
    const auto end = out.find('\n', at + 1);
    return end == std::string::npos ? "" : out.substr(at + 1, end - at - 1);
  }

  std::string host_;
  std::filesystem::path log_;
  Child server_;
  int port_ = 0;
  bool ready_ = false;
};

// A host that records the events the core emits.
class RecordingHost : public shell::Host {
 public:
  void deliver_event(const std::string& event, const std::string& payload) override {
    std::lock_guard l(mu);
    events.emplace_back(event, payload);
  }
  void exit(int) override {}
  void restart() override {}
  void focus_main_window() override {}
  std::optional<OJson> window_query(std::string_view, const Json&) override { return std::nullopt; }
  std::vector<std::pair<std::string, std::string>> take() {
    std::lock_guard l(mu);
    return std::exchange(events, {});
  }
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> events;
};

inline app_context::ServiceConfig services_at(const std::string& origin) {
  app_context::ServiceConfig c;
  c.oauth_client_id = "client-id.apps.example";
  c.oauth_client_secret = "client-secret_35";
  c.oauth_consent_origin = origin;
  c.oauth_token_origin = origin;
  c.drive_upload_origin = origin;
  c.trendyol_origin = origin;
  c.hepsiburada_origin = origin;
  c.n11_origin = origin;
  return c;
}

inline backup::DbHandle handle_of(Store& store) {
  return std::make_shared<PoisonMutex<db::Database>>(store.take());
}

inline BackupConfig job_with(const std::string& id, const std::string& target) {
  BackupConfig j;
  j.id = id;
  j.target = target;
  j.frequency = "DAILY";
  j.hour = 2;
  j.is_active = true;
  return j;
}

// Files directly in <dir>/backups.
inline std::vector<std::filesystem::path> copies_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir / "backups", ec)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tarnik::test
