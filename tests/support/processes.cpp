/*
 * Starts child programs and an X server with posix_spawnp and watches them through pipes. Child
 * gathers both output streams on a reader thread into output_, guarded by mu_, so that said() and
 * devhost_port() can look while the program still runs. status_ marks a child already reaped,
 * which the destructor checks before it signals the pid. XServer learns its display number from a
 * pipe the server writes to, and leaves display_ empty if none arrives within 30 s.
 */
#include "support/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "support/support.h"

extern char** environ;

namespace tarnik::test {

namespace {

// A child ended by SIGKILL (9) gives 128 + 9 = 137, as a shell reports it.
int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The pointers lead into `texts`, which must outlive them unchanged; the closing null is the end
// mark that argv and envp need.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::vector<std::string> environment_with(const std::vector<std::string>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The key keeps its '=', so that setting "HOMEX=1" does not drop "HOME=/a": the prefix looked
    // for is "HOME=".
    const std::string key = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const auto& s : set) replaced = replaced || s.rfind(key, 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

Child::Child(std::vector<std::string> argv, std::vector<std::string> env) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 lose the close-on-exec mark, so the program keeps the pipe only as
  // descriptors 1 and 2.
  posix_spawn_file_actions_adddup2(&files, out[1], 1);
  posix_spawn_file_actions_adddup2(&files, out[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigemptyset(&none);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, sig);
  // Ignored signals and the blocked mask pass through exec, so both are reset; otherwise a SIGTERM
  // that this process ignores or blocks would not end the child.
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  auto args = c_strings(argv);
  auto vars = c_strings(env);
  if (::posix_spawnp(&pid_, args[0], &files, &attr, args.data(), vars.data()) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  ::close(out[1]);
  // The program's own children (a web view's processes) share the output and may outlive it a
  // little.
  reader_ = std::thread([this, fd = out[0]] {
    char buf[4096];
    while (!stop_) {
      // The short timeout brings the loop back to stop_ even when no end of file comes.
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard l(mu_);
      output_.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
  });
}

Child::~Child() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  stop_ = true;
  if (reader_.joinable()) reader_.join();
}

std::string Child::output() const {
  std::lock_guard l(mu_);
  return output_;
}

std::optional<int> Child::ended_within(std::chrono::milliseconds limit) {
  eventually(
      [&] {
        int status = 0;
        // A child can be reaped only once, so its code is kept in status_ and later calls answer
        // from it.
        if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) status_ = exit_code_of(status);
        return status_.has_value();
      },
      limit);
  return status_;
}

XServer::XServer(const std::filesystem::path& log) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  // The server writes its display's number to this descriptor once it takes connections.
  const int fd = ready[1] == 3 ? 4 : 3;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // When the pipe's end is already 3 the target is 4: a plain dup2 onto the same number would
  // leave close-on-exec set, and the server would lose the descriptor.
  posix_spawn_file_actions_adddup2(&files, ready[1], fd);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  std::vector<std::string> argv = {"Xvfb", "-displayfd",  std::to_string(fd), "-screen",
                                   "0",    "1280x800x24", "-nolisten",        "tcp"};
  auto args = c_strings(argv);
  if (::posix_spawnp(&pid_, "Xvfb", &files, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&files);
  ::close(ready[1]);
  std::string number;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       pid_ > 0 && std::chrono::steady_clock::now() < until;) {
    pollfd p{ready[0], POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, 100) > 0 && ::read(ready[0], &c, 1) != 1) break;
    // Digits gather until the newline: '9', '9', newline gives ":99".
    if (c == '\n') {
      display_ = ":" + number;
      break;
    }
    if (c >= '0' && c <= '9') number += c;
  }
  ::close(ready[0]);
}

XServer::~XServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

void XServer::end() const { ::kill(pid_, SIGTERM); }

std::filesystem::path private_dir(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  return dir;
}

int devhost_port(const Child& child) {
  constexpr std::string_view kReady = "devhost: http://127.0.0.1:";
  if (!eventually([&] { return child.said(std::string(kReady)); }, std::chrono::seconds(60))) return 0;
  const std::string out = child.output();
  return std::atoi(out.c_str() + out.find(kReady) + kReady.size());
}

}  // namespace tarnik::test
