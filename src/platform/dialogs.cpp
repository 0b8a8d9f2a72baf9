// Error boxes. The box is the user's only view of a failed start, so every box also leaves a
// line on stderr, and tests read the boxes from the TARNIK_DIALOG_LOG file instead of a screen.
//
// GTK may only be used from one thread at a time. A box asked for on another thread while the
// main loop runs is shown by the main loop and the caller waits for it (its BoxWaitNotice, if
// any, is told); when no loop runs (the start-up has not reached it, or it has ended) the caller
// takes the main context itself and shows the box on its own thread.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/handles.h"
#include "platform/platform.h"
#include "util/json.h"

namespace tarnik::platform {

namespace {

void write_all(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void append_dialog_log(const char* file, std::string_view title, std::string_view message) {
  OJson line = {{"title", std::string(title)}, {"message", std::string(message)}};
  UniqueFd fd(::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!fd) {
    std::fprintf(stderr, "TARNIK_DIALOG_LOG %s: cannot open for writing\n", file);
    return;
  }
  // One write per line, so lines of boxes from several threads never interleave.
  write_all(fd.get(), dump_json(line) + "\n");
}

bool on_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

// Shows the box on the calling thread, which must be the only one using GTK right now.
void run_box(const std::string& title, const std::string& message) {
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                          message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

bool display_available() {
  static std::mutex mu;
  std::lock_guard l(mu);
  // gtk_init_check is safe to repeat; it answers false when no display can be opened.
  return gtk_init_check(nullptr, nullptr);
}

struct BoxJob {
  std::string title;
  std::string message;
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
};

gboolean box_on_loop(gpointer data) {
  auto* job = static_cast<BoxJob*>(data);
  run_box(job->title, job->message);
  std::lock_guard l(job->mu);
  job->done = true;
  job->cv.notify_all();
  return G_SOURCE_REMOVE;
}

// The notice of the calling thread, if any.
thread_local BoxWaitNotice* box_wait_notice = nullptr;

std::mutex& own_thread_box_mutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace

struct BoxWaitNotice::Slot {
  static void tell(bool waiting) {
    if (box_wait_notice && box_wait_notice->waiting_) box_wait_notice->waiting_(waiting);
  }
};

BoxWaitNotice::BoxWaitNotice(std::function<void(bool waiting)> waiting)
    : waiting_(std::move(waiting)), outer_(box_wait_notice) {
  box_wait_notice = this;
}

BoxWaitNotice::~BoxWaitNotice() { box_wait_notice = outer_; }

void show_error_dialog(std::string_view title, std::string_view message) {
  std::string line = std::string(title) + ": " + std::string(message) + "\n";
  write_all(STDERR_FILENO, line);

  if (const char* log = std::getenv("TARNIK_DIALOG_LOG"); log && *log) {
    append_dialog_log(log, title, message);
    return;
  }

  std::string t(title), m(message);
  GMainContext* main_ctx = g_main_context_default();
  if (on_main_thread()) {
    if (display_available()) run_box(t, m);
    return;
  }
  // Holding the main context keeps the main loop from starting while the box is up.
  std::unique_lock own(own_thread_box_mutex());
  if (g_main_context_acquire(main_ctx)) {
    if (display_available()) run_box(t, m);
    g_main_context_release(main_ctx);
    return;
  }
  own.unlock();
  // The main loop runs: it shows the box, and this thread waits until the user closed it.
  BoxJob job{t, m, {}, {}, false};
  BoxWaitNotice::Slot::tell(true);
  g_main_context_invoke(main_ctx, box_on_loop, &job);
  {
    std::unique_lock l(job.mu);
    job.cv.wait(l, [&] { return job.done; });
  }
  BoxWaitNotice::Slot::tell(false);
}

}  // namespace tarnik::platform
