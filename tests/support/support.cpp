/*
 * Backs the tests with temporary folders, a time zone override, a process runner and calls into
 * the app core. TempDir and LocalZone change outside state in their constructors and undo it in
 * their destructors. run_process() builds the child's environment, then reads both of its output
 * pipes against one deadline and reaps it. make_core() connects the real dispatcher, and call()
 * turns the reply, given through a callback, into an Answer the test can wait for.
 */
#include "support/support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <sstream>

#include "lib/dispatcher.h"

extern char** environ;

namespace tarnik::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("tarnik-test-" + std::to_string(rd()));
    // create_directory answers false for a folder that already exists, so another number is tried
    // and no two objects share one.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken the owner's rights away, which would stop the removal; errors go to ec,
  // since a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ec);
  std::filesystem::remove_all(path_, ec);
}

LocalZone::LocalZone(const char* tz) {
  // An unset TZ leaves before_ without a value, which differs from a TZ set to nothing, so the
  // destructor can restore either.
  if (const char* old = std::getenv("TZ")) before_ = old;
  setenv("TZ", tz, 1);
  tzset();
}

LocalZone::~LocalZone() {
  if (before_) {
    setenv("TZ", before_->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          int timeout_s) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    auto eq = s.find('=');
    if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
  }
  for (const auto& e : env) {
    auto eq = e.find('=');
    // "A=" has its '=' at 1, which is size - 1, so A is removed; "A=b" has it at 1 with size 3, so
    // A becomes "b".
    if (eq == e.size() - 1) {
      vars.erase(e.substr(0, eq));
    } else {
      vars[e.substr(0, eq)] = e.substr(eq + 1);
    }
  }
  std::vector<std::string> env_strs;
  for (auto& [k, v] : vars) env_strs.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : env_strs) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write ends must go, or the reads below would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProcessResult r;
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    r.err = "spawn failed";
    return r;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  // Both pipes are polled together: reading one to its end first could leave the child blocked on
  // the other, full one.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  bool timed_out = false;
  while (open_fds > 0) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips a negative descriptor, so the other pipe can go on alone.
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  if (timed_out) kill(pid, SIGKILL);
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exit_code = (!timed_out && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Answer::error() const {
  if (ok || !answered) return "";
  Json j = Json::parse(json);
  // A rejection that is not a JSON string is answered as its raw JSON text.
  return j.is_string() ? j.get<std::string>() : json;
}

Answer call(shell::AppCore& core, const std::string& cmd, Json args, int timeout_s) {
  // The callback shares ownership of the promise, so a reply that comes after the timeout still
  // has a live promise to set.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  shell::Invoke inv;
  inv.cmd = cmd;
  inv.args = std::move(args);
  inv.app = core.handle();
  inv.reply = shell::Reply([promise](bool ok, std::string json) {
    promise->set_value(Answer{ok, std::move(json), true});
  });
  core.route(std::move(inv));
  if (future.wait_for(std::chrono::seconds(timeout_s)) != std::future_status::ready) return Answer{};
  return future.get();
}

std::shared_ptr<shell::AppCore> make_core() {
  return std::make_shared<shell::AppCore>(
      shell::Context{}, std::vector<shell::Plugin>{},
      [](shell::Invoke&& c) { return tarnik::invoke_handler(std::move(c)); });
}

}  // namespace tarnik::test
