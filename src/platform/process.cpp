/*
 * Starts a child with its output on two pipes and collects both under a single deadline. The main
 * loop polls in short slices, so that it notices the end of the child as well as new output. If
 * the pipes close first, a second loop waits for the child alone; a child not seen to end by then
 * is killed and reaped. Everything is local to the call, so calls on different threads don't
 * disturb each other.
 */
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/handles.h"
#include "platform/platform.h"

namespace tarnik::platform {
namespace {

std::string sys_text(int e) { return std::strerror(e); }

}  // namespace

Result<ProcessOutput> run_process(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  if (argv.empty()) return err(sys_text(EINVAL));
  UniqueFd out_r, out_w, err_r, err_w;
  int p[2];
  // O_CLOEXEC keeps these ends out of children that other threads start meanwhile; a stray copy of
  // a write end would hold back the end of file. The dup2 copies made for the child don't carry
  // the flag, so its 1 and 2 stay open.
  if (::pipe2(p, O_CLOEXEC) != 0) return err(sys_text(errno));
  out_r.reset(p[0]);
  out_w.reset(p[1]);
  if (::pipe2(p, O_CLOEXEC) != 0) return err(sys_text(errno));
  err_r.reset(p[0]);
  err_w.reset(p[1]);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out_w.get(), 1);
  posix_spawn_file_actions_adddup2(&fa, err_w.get(), 2);
  // The child starts with default signal handling even where the parent ignores SIGPIPE.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t def;
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &def);
  // The signal mask survives exec, so without an empty one the child would keep blocking whatever
  // the calling thread blocks.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  // These pointers lead into argv's own strings, which must stay unchanged until the spawn
  // returns.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) return err(sys_text(rc));
  // The parent's copies of the write ends must go, or the reads below would never see end of file.
  out_w.reset();
  err_w.reset();

  ProcessOutput result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[4096];
  int status = 0;
  bool exited = false;
  // True only when bytes arrived. End of file or an error closes src, which takes it out of the
  // polling; an interrupted read leaves it open for another try.
  auto drain = [&](UniqueFd& src, std::string& dst) {
    const ssize_t got = ::read(src.get(), buf, sizeof buf);
    if (got > 0) {
      dst.append(buf, static_cast<std::size_t>(got));
      return true;
    }
    if (got == 0 || errno != EINTR) src.reset();
    return false;
  };
  // Reads both pipes until they close or the child has ended: a grandchild that keeps a pipe
  // open (a browser's helpers) must not hold the caller until the time-out.
  while (out_r.get() >= 0 || err_r.get() >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    // left is cut to whole milliseconds, so a remainder of 0.4 ms already counts as passed.
    if (left <= 0) {
      result.timed_out = true;
      break;
    }
    pollfd fds[2];
    nfds_t n = 0;
    if (out_r.get() >= 0) fds[n++] = {out_r.get(), POLLIN, 0};
    if (err_r.get() >= 0) fds[n++] = {err_r.get(), POLLIN, 0};
    // The 100 ms cap brings the loop round to waitpid even when no output comes.
    const int pr = ::poll(fds, n, static_cast<int>(std::min<long long>(left, 100)));
    if (pr < 0 && errno != EINTR) break;
    for (nfds_t k = 0; pr > 0 && k < n; ++k) {
      // A hang-up also sets revents, and the read that follows then finds the end of file and
      // closes the pipe.
      if (fds[k].revents == 0) continue;
      if (fds[k].fd == out_r.get()) {
        drain(out_r, result.out);
      } else {
        drain(err_r, result.err);
      }
    }
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      // Take what is already written, then stop reading.
      for (UniqueFd* f : {&out_r, &err_r}) {
        // Non-blocking from here: with a grandchild holding the write end, a read of the empty
        // pipe would block. Now it fails with EAGAIN, and drain closes the pipe.
        if (!*f) continue;
        ::fcntl(f->get(), F_SETFL, O_NONBLOCK);
        std::string& dst = f == &out_r ? result.out : result.err;
        while (*f && drain(*f, dst)) {
        }
        f->reset();
      }
    }
  }

  if (!exited && !result.timed_out) {
    // Both pipes closed; the child may still run. Wait out the rest of the time.
    for (;;) {
      const pid_t w = ::waitpid(pid, &status, WNOHANG);
      if (w == pid) {
        exited = true;
        break;
      }
      if (w < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        result.timed_out = true;
        break;
      }
      ::usleep(10000);
    }
  }
  // Only the child itself is killed, and the waitpid after it keeps it from staying a zombie.
  // Output read so far is still returned.
  if (!exited) {
    result.timed_out = true;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = -1;
    return result;
  }
  // A child that died of a signal by itself also gives -1, but with timed_out left false.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace tarnik::platform
