// The window's bridge between page and native side, in a real GTK window with a real web view.
// The desktop smoke test runs it under Xvfb; elsewhere it is skipped.
//
// A page of our own (served through the window's scheme, with the real page interface object
// injected) runs the checks and reports them through a command; the test then reads them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_context/app_context.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "support/support.h"

namespace tarnik {
namespace {

// The window tests need a display and a sanitizer without leak checks (GTK and WebKit keep
// caches for the life of the process); the desktop smoke test provides both and asks for them.
bool desktop_tests_enabled() { return std::getenv("DISPLAY") && std::getenv("TARNIK_DESKTOP_TESTS"); }

// Phase one runs 18 checks, saves them in sessionStorage and reloads; phase two finds them there,
// adds two and reports all 20. Any exception is reported as `failure`, so a broken page need not
// wait for the watchdog. Nesting counts the message and its args: 127 arrays make 129 levels and
// are refused, 126 make 128 and pass. Brackets inside the string "[[[[" do not count. The three
// deep messages go straight to the native handler as raw text, and its answer is parsed by the
// page.
constexpr const char* kPage = R"HTML(<!doctype html>
<html><head><meta charset="UTF-8"><title>bridge</title></head><body>
<script>
"use strict";
const ipc = window.__tarnik_ipc;
const checks = [];
function check(name, ok, detail) { checks.push({ name, ok: !!ok, detail: String(detail === undefined ? "" : detail) }); }
function sleep(ms) { return new Promise((r) => setTimeout(r, ms)); }
async function rejection(p) { try { await p; return { resolved: true }; } catch (e) { return { resolved: false, error: e }; } }
// A loaded machine may take long to bring the first event into a sanitized WebKit: it is waited
// for within the test's own bound (the watchdog's minute for both pages). A duplicate would come
// right behind it, so 100 ms more shows there is none.
async function firstAndNoDuplicate(l) {
  const until = performance.now() + 25000;
  while (l.got.length < 1 && performance.now() < until) await sleep(20);
  await sleep(100);
}
async function listen(event) {
  const got = [];
  const handler = ipc.registerCallback((m) => got.push(m), false);
  const id = await ipc.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler });
  return { got, id };
}
async function phaseOne() {
  check("the page interface object is there before the page's scripts", typeof ipc === "object" && Object.isFrozen(ipc));
  const echo = await ipc.invoke("echo", { text: "Çağrı ğüşıöç İ" });
  check("Turkish text survives both ways", echo.text === "Çağrı ğüşıöç İ", JSON.stringify(echo));
  const empty = await ipc.invoke("echo");
  check("a call without args carries {}", JSON.stringify(empty) === "{}", JSON.stringify(empty));
  const r = await rejection(ipc.invoke("fail", {}));
  check("a rejection is the native text itself", !r.resolved && typeof r.error === "string" &&
        r.error === "Kayıt bulunamadı: \"ş\"", JSON.stringify(r));
  const nf = await rejection(ipc.invoke("no_such_command", {}));
  check("an unknown command is rejected with its name", nf.error === "Command no_such_command not found", nf.error);
  const many = await Promise.all(Array.from({ length: 50 }, (_, i) => ipc.invoke("echo", { i })));
  check("50 calls at once get 50 answers", many.every((v, i) => v.i === i), many.length);
  const big = await ipc.invoke("big", {});
  check("a 5 MB answer comes through intact", big.length === 5 * 1024 * 1024 - 1 && big.endsWith("ş|") , big.length);
  const deep = (n) => "[".repeat(n) + "]".repeat(n);
  const tooDeep = "Geçersiz çağrı: argümanlar en fazla 128 düzey iç içe olabilir.";
  const nativeRaw = window.webkit.messageHandlers.tarnik;
  for (const [name, text] of [
      ["200000 arrays under an ignored key", '{"cmd":"echo","args":{"x":' + deep(200000) + '}}'],
      ["129 levels counting the message itself", '{"cmd":"echo","args":{"x":' + deep(127) + '}}'],
      ["deep arguments sent as a text", JSON.stringify({ cmd: "echo", args: '{"x":' + deep(200) + '}' })]]) {
    const reply = JSON.parse(await nativeRaw.postMessage(text));
    check("nesting past the limit is refused with an error answer: " + name,
          reply.ok === false && reply.error === tooDeep, JSON.stringify(reply).slice(0, 200));
  }
  const atLimit = await ipc.invoke("echo", { x: JSON.parse(deep(126)), s: "[[[[" });
  check("nesting up to the limit still passes", JSON.stringify(atLimit.x) === deep(126), JSON.stringify(atLimit).length);
  const title = await ipc.invoke("plugin:window|title", {});
  check("plugin:window|title answers the window title", title === "Tarnik", title);
  const size = await ipc.invoke("plugin:window|inner_size", {});
  check("plugin:window|inner_size answers a size", size.width > 0 && size.height > 0, JSON.stringify(size));

  const monitor = await ipc.invoke("plugin:window|current_monitor", {});
  check("plugin:window|current_monitor answers the screen", monitor && monitor.size.width > 0 && monitor.scaleFactor >= 1,
        JSON.stringify(monitor));

  const tricky = "\"); window.__pwned = 1; (\"<\\/script>\u2028";
  const l = await listen("test://ev");
  await ipc.invoke("emit_me", { event: "test://ev", payload: { text: tricky } });
  await firstAndNoDuplicate(l);
  check("an emitted event reaches its listener once", l.got.length === 1, l.got.length);
  check("the event carries its name and listener id", l.got[0] && l.got[0].event === "test://ev" && l.got[0].id === l.id,
        JSON.stringify(l.got[0]));
  check("an event payload arrives as data, never as code",
        l.got[0] && l.got[0].payload.text === tricky && window.__pwned === undefined, JSON.stringify(l.got[0]));

  location.href = "http://127.0.0.1:9/elsewhere";
  await sleep(500);
  check("navigation to another origin is refused", location.href.startsWith("tarnik://localhost/"), location.href);

  sessionStorage.setItem("phase", "two");
  sessionStorage.setItem("checks", JSON.stringify(checks));
  location.reload();
}
async function phaseTwo() {
  checks.push(...JSON.parse(sessionStorage.getItem("checks")));
  const l = await listen("oauth://callback");
  check("listener ids restart with the new page", l.id === 1, l.id);
  await ipc.invoke("emit_me", { event: "oauth://callback", payload: "kod" });
  await firstAndNoDuplicate(l);
  check("after a reload one emitted event reaches the new page exactly once", l.got.length === 1, l.got.length);
  await ipc.invoke("report", { checks });
}
(sessionStorage.getItem("phase") === "two" ? phaseTwo() : phaseOne()).catch((e) =>
  ipc.invoke("report", { checks, failure: String(e && e.stack || e) }));
</script></body></html>)HTML";

// Puts one HTML text in the place of the program's embedded pages, so a test can decide what the
// window loads while the rest of the window works as usual.
class TestPage : public shell::AssetProvider {
 public:
  explicit TestPage(std::string html) : html_(std::move(html)) {}
  std::optional<shell::Asset> get(std::string_view path) const override {
    // The match is exact: only "/index.html" exists, and any other path is answered as not found.
    if (path != "/index.html") return std::nullopt;
    return shell::Asset{"/index.html", "text/html", html_};
  }
  std::vector<std::string> keys() const override { return {"/index.html"}; }
  // No script hashes are given for the inline script.
  std::vector<std::string> csp_hashes(std::string_view) const override { return {}; }

 private:
  std::string html_;
};

// `run_window` blocks this thread until the page has reported or the watchdog gives up. The
// handler below plays the native side for the page's calls, and the checks come after the window
// has closed.
TEST(DesktopBridge, the_page_and_the_native_side_talk_through_the_window) {
  if (!desktop_tests_enabled()) GTEST_SKIP() << "run by the desktop smoke test, under Xvfb";
  // The program's data goes to a temporary directory for this test. It must be set before the
  // window is started.
  test::TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);

  // Guards `report`, which the handler writes and the test reads at the end.
  std::mutex mu;
  Json report;
  std::atomic<bool> reported{false};
  // Filled in by the setup callback. The watchdog uses it to end the window from outside the
  // handler.
  shell::AppHandle app;

  shell::Builder builder;
  builder.setup([&](const shell::AppHandle& a) { app = a; });
  // The result tells whether the command was known. False leads to the "Command ... not found"
  // rejection that the page checks for `no_such_command`.
  builder.invoke_handler([&](shell::Invoke&& call) {
    // The comma answers the call first and then yields true for the lambda. Without arguments, the
    // page expects {} back from here.
    if (call.cmd == "echo") return call.reply.resolve(call.args), true;
    if (call.cmd == "fail") return call.reply.reject("Kayıt bulunamadı: \"ş\""), true;
    // The letter ş takes two bytes in UTF-8, so the text is 5 * 1024 * 1024 bytes long. JavaScript
    // counts it as one unit, hence the page expects one less.
    if (call.cmd == "big") return call.reply.resolve(std::string(5 * 1024 * 1024 - 3, 'a') + "ş|"), true;
    if (call.cmd == "emit_me") {
      // The event is sent before the call is answered. The page does not rely on that order and
      // waits for the event separately.
      call.app.emit(call.args["event"].get<std::string>(), call.args["payload"]);
      return call.reply.resolve(nullptr), true;
    }
    if (call.cmd == "report") {
      {
        // The inner block releases the lock before the flag is set and the window is told to
        // close.
        std::lock_guard l(mu);
        report = call.args;
      }
      // Set after the report is stored, so whoever sees true can count on a complete report. It
      // also keeps the watchdog from asking for exit code 3.
      reported = true;
      call.reply.resolve(nullptr);
      // The exit code 0 becomes the result of `run_window` and is checked below.
      call.app.exit(0);
      return true;
    }
    return false;
  });

  // The real context is built first and only its assets are replaced, so title, security settings
  // and bridge stay those of the program.
  shell::Context ctx = app_context::build_context(app_context::embedded_assets());
  ctx.assets = std::make_shared<TestPage>(kPage);
  std::atomic<bool> done{false};
  // Without this thread, a page that never reports would block the test forever.
  std::thread watchdog([&] {
    // 600 steps of 100 ms give one minute. Sleeping in short steps lets the thread notice `done`
    // quickly, so a passing test does not wait for the rest.
    for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Code 3 tells a timeout from the page's own exit with 0.
    if (!done && !reported) app.exit(3);
  });
  auto code = shell::run_window(builder, std::move(ctx));
  // Must be set before the join, or the join would last until the minute is over.
  done = true;
  watchdog.join();

  // These stop the test early, since without a started window or a report the checks below would
  // have nothing to read.
  ASSERT_TRUE(code) << code.error();
  ASSERT_TRUE(reported) << "the page never reported (exit code " << *code << ")";
  EXPECT_EQ(*code, 0);
  std::lock_guard l(mu);
  // The page adds `failure` only when a phase threw; its text then holds the script's stack or
  // error.
  EXPECT_FALSE(report.contains("failure")) << report.value("failure", "");
  ASSERT_TRUE(report["checks"].is_array());
  // 18 checks from phase one and 2 from phase two. A check that was skipped does not show up as
  // failed, so the count has to be fixed; adding a check to the page means changing it.
  EXPECT_EQ(report["checks"].size(), 20u);
  for (const auto& c : report["checks"]) {
    EXPECT_TRUE(c["ok"].get<bool>()) << c["name"].get<std::string>() << ": "
                                     << c["detail"].get<std::string>();
  }
}

// The number answered by the native side decides what the page does. In generation 1 it asks for a
// restart, in a later one it sends `done`, which ends the test.
constexpr const char* kRestartPage = R"HTML(<!doctype html>
<html><head><meta charset="UTF-8"></head><body><script>
"use strict";
const ipc = window.__tarnik_ipc;
ipc.invoke("generation").then((g) => g === 1 ? ipc.invoke("plugin:process|restart", {}) : ipc.invoke("done", {}));
</script></body></html>)HTML";

// The page asks for a restart in the first generation of the process; the restarted image runs
// this same test again and must get the single-instance socket, or it would show no window.
TEST(DesktopBridge, a_restart_starts_the_program_afresh_and_frees_the_single_instance_socket) {
  if (!desktop_tests_enabled()) GTEST_SKIP() << "run by the desktop smoke test, under Xvfb";
  // The environment passes over to the restarted program, while variables in memory do not, so the
  // generation is counted there. Unset means 0, which makes the first run 1.
  const char* gen_env = std::getenv("TARNIK_TEST_RESTART_GENERATION");
  int generation = (gen_env ? std::atoi(gen_env) : 0) + 1;
  ::setenv("TARNIK_TEST_RESTART_GENERATION", std::to_string(generation).c_str(), 1);
  if (generation == 1) {
    // This directory must outlive the first generation, so it is not a `TempDir` bound to this
    // scope. The second generation inherits the path through XDG_DATA_HOME and removes it at the
    // end.
    std::string dir =
        (std::filesystem::temp_directory_path() / ("tarnik-restart-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  }
  // Stops an endless chain of restarts: a third start fails here before it opens a window.
  ASSERT_LE(generation, 2) << "restarted more than once";

  std::atomic<bool> finished{false};
  shell::AppHandle app;
  shell::Builder builder;
  // The process plugin supplies the restart command that the page calls. The single-instance
  // plugin takes the socket in both generations, and its callback has nothing to do here.
  builder.plugin(shell::process_plugin()).plugin(shell::single_instance_plugin([](auto&&...) {}));
  builder.setup([&](const shell::AppHandle& a) { app = a; });
  builder.invoke_handler([&](shell::Invoke&& call) {
    // The page branches on this number, so it must be the one computed for the running process.
    if (call.cmd == "generation") return call.reply.resolve(generation), true;
    if (call.cmd == "done") {
      // Reached only from a page that was told a generation other than 1, so it proves that the
      // restarted window loaded and could call back.
      finished = true;
      call.reply.resolve(nullptr);
      call.app.exit(0);
      return true;
    }
    return false;
  });
  shell::Context ctx = app_context::build_context(app_context::embedded_assets());
  ctx.assets = std::make_shared<TestPage>(kRestartPage);
  std::atomic<bool> done{false};
  // Each generation has a watchdog of its own, so a hang before the restart and one after it both
  // end with code 3.
  std::thread watchdog([&] {
    for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done && !finished) app.exit(3);
  });
  auto code = shell::run_window(builder, std::move(ctx));
  done = true;
  watchdog.join();
  std::error_code ec;
  // With an error code the removal does not throw, so leftovers cannot hide the real result of the
  // test.
  std::filesystem::remove_all(std::getenv("XDG_DATA_HOME"), ec);

  ASSERT_TRUE(code) << code.error();
  // If the restart did not happen and the window closed some other way, the first process arrives
  // here with 1.
  EXPECT_EQ(generation, 2) << "the first generation should have been replaced";
  EXPECT_TRUE(finished) << "the restarted page never answered (exit code " << *code << ")";
  EXPECT_EQ(*code, 0);
}

// `confirm` and `alert` hold the script until their box is answered, so the boxes appear one after
// another. The report can only follow once all three are closed.
constexpr const char* kScriptDialogPage = R"HTML(<!doctype html>
<html><head><meta charset="UTF-8"></head><body><script>
"use strict";
const yes = window.confirm("Tüm veriler silinsin mi?");
const no = window.confirm("Vazgeçilsin mi?");
window.alert("İşlem tamam.");
window.__tarnik_ipc.invoke("report", { yes, no });
</script></body></html>)HTML";

// Holds copies of the texts, because the box itself may be gone once it has been answered.
struct SeenBox {
  std::string title;
  std::string text;
};

// Answers every message box of the page as it appears: "Vazgeçilsin mi?" with Cancel, the rest
// with OK; keeps each box's title and text.
gboolean answer_page_boxes(gpointer data) {
  auto* seen = static_cast<std::vector<SeenBox>*>(data);
  GList* all = gtk_window_list_toplevels();
  // The boxes are collected first and answered afterwards, so the list is not walked while an
  // answer may be closing windows in it.
  std::vector<GtkDialog*> open;
  for (GList* l = all; l; l = l->next) {
    // Hidden message boxes are left out, so a box that is already closed but not yet destroyed is
    // not answered or recorded again.
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      open.push_back(GTK_DIALOG(l->data));
  }
  // Frees only the list; the windows still belong to GTK.
  g_list_free(all);
  for (GtkDialog* box : open) {
    gchar* text = nullptr;
    // `g_object_get` hands over a copy of the text, which has to be freed below. The title further
    // down belongs to the window and must not be freed.
    g_object_get(box, "text", &text, nullptr);
    const char* title = gtk_window_get_title(GTK_WINDOW(box));
    // Recorded before the answer is sent, while the box surely exists. A null title or text is
    // kept as empty, since a `std::string` cannot be built from null.
    seen->push_back({title ? title : "", text ? text : ""});
    g_free(text);
    gtk_dialog_response(box, seen->back().text == "Vazgeçilsin mi?" ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);
  }
  // Keeps the timer running for the next box, until the test removes it.
  return G_SOURCE_CONTINUE;
}

// The page's own confirm and alert boxes are ours, titled like the window, and their answers
// reach the page's script.
TEST(DesktopBridge, the_pages_confirm_and_alert_boxes_carry_the_window_title_and_answer_the_page) {
  if (!desktop_tests_enabled()) GTEST_SKIP() << "run by the desktop smoke test, under Xvfb";
  test::TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);

  Json report;
  std::atomic<bool> reported{false};
  shell::AppHandle app;
  shell::Builder builder;
  builder.setup([&](const shell::AppHandle& a) { app = a; });
  builder.invoke_handler([&](shell::Invoke&& call) {
    // The page sends no other command of its own, so everything except the report is declined.
    if (call.cmd != "report") return false;
    report = call.args;
    reported = true;
    call.reply.resolve(nullptr);
    call.app.exit(0);
    return true;
  });
  std::vector<SeenBox> seen;
  // The timer runs inside the window's main loop, also while a box is waiting, and looks for new
  // boxes every 100 ms. It holds a pointer to `seen`, which must therefore live until the timer is
  // removed.
  guint answerer = g_timeout_add(100, answer_page_boxes, &seen);

  shell::Context ctx = app_context::build_context(app_context::embedded_assets());
  ctx.assets = std::make_shared<TestPage>(kScriptDialogPage);
  std::atomic<bool> done{false};
  // A box that nobody answers would hold the page's script for good; after a minute the window is
  // closed with code 3.
  std::thread watchdog([&] {
    for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done && !reported) app.exit(3);
  });
  auto code = shell::run_window(builder, std::move(ctx));
  done = true;
  watchdog.join();
  // Removed before the checks, because a failing ASSERT leaves the function and destroys `seen`.
  g_source_remove(answerer);

  ASSERT_TRUE(code) << code.error();
  ASSERT_TRUE(reported) << "the page never reported (exit code " << *code << ")";
  // Both confirm results are needed: OK must give true and Cancel false, so a fixed answer would
  // fail.
  EXPECT_EQ(report, Json::parse(R"({"yes": true, "no": false})"));
  // Exactly three boxes also means that none was recorded twice, and it keeps `texts[i]` in range
  // below.
  ASSERT_EQ(seen.size(), 3u);
  const char* texts[] = {"Tüm veriler silinsin mi?", "Vazgeçilsin mi?", "İşlem tamam."};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].title, "Tarnik");
    EXPECT_EQ(seen[i].text, texts[i]);
  }
}

// Closes the first message box titled `title`; answers whether there was one.
bool close_box(const char* title) {
  bool found = false;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    const char* t = gtk_window_get_title(w);
    // `found` limits this to one box per call, so each count in `BoxWatch` stands for one closed
    // box. The title is checked for null before a string is made of it.
    if (!found && GTK_IS_MESSAGE_DIALOG(w) && t && std::string(t) == title) {
      gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
      found = true;
    }
  }
  g_list_free(all);
  return found;
}

// The counters are atomic because the timer that writes them runs on the main thread in one half
// of the test and on a worker in the other.
struct BoxWatch {
  const char* title;
  std::atomic<int> closed{0};
  std::atomic<bool> closed_on_main{false};
};

gboolean close_box_soon(gpointer data) {
  auto* w = static_cast<BoxWatch*>(data);
  if (close_box(w->title)) {
    // On Linux the thread id equals the process id only in the main thread, so this records which
    // thread ran the loop that closed the box.
    w->closed_on_main = ::gettid() == ::getpid();
    ++w->closed;
  }
  // The timer stays for the second box, and a round without a matching box changes nothing.
  return G_SOURCE_CONTINUE;
}

// A box asked for on a worker thread: while the main loop runs it is shown by the loop and the
// worker waits for OK; before any loop runs (the context thread) the worker shows it itself.
TEST(DesktopBridge, a_box_from_a_worker_thread_is_shown_and_the_worker_waits_until_it_is_closed) {
  if (!desktop_tests_enabled()) GTEST_SKIP() << "run by the desktop smoke test, under Xvfb";
  ::unsetenv("TARNIK_DIALOG_LOG");
  // Unlike `gtk_init`, this reports a display that cannot be opened instead of ending the process.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  BoxWatch watch{"Kritik Hata (Panic)"};
  std::atomic<bool> returned{false};
  // The timer belongs to the default main context, so it fires on whichever thread is running that
  // context: first this one, later the worker showing its own box.
  guint closer = g_timeout_add(200, close_box_soon, &watch);
  // Ends the main loop after 30 seconds if the worker never does, so that `gtk_main` cannot wait
  // forever.
  guint limit = g_timeout_add_seconds(
      30,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  std::thread worker;
  // The worker is started from an idle callback, which runs only once `gtk_main` is going. Started
  // earlier, it might ask for its box before the loop runs and show it itself.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        // A C callback cannot capture, so the two pointers travel in a heap pair. The destroy
        // function given at the end frees it when the idle source is removed.
        auto* args = static_cast<std::pair<std::thread*, std::atomic<bool>*>*>(data);
        *args->first = std::thread([returned = args->second] {
          // Blocks the worker until the closer has answered the box; only then does `returned`
          // become true.
          platform::show_error_dialog("Kritik Hata (Panic)",
                                      "Tarnik kritik bir hata ile karşılaştı ve kapandı:\n");
          *returned = true;
          // The quit is handed to the main loop as an idle callback, since `gtk_main_quit` has to
          // act on the loop of the main thread.
          g_idle_add(
              [](gpointer) -> gboolean {
                gtk_main_quit();
                return G_SOURCE_REMOVE;
              },
              nullptr);
        });
        return G_SOURCE_REMOVE;
      },
      new std::pair<std::thread*, std::atomic<bool>*>(&worker, &returned),
      [](gpointer data) { delete static_cast<std::pair<std::thread*, std::atomic<bool>*>*>(data); });
  gtk_main();
  // The thread is not joinable if the time limit ended the loop before the idle callback started
  // it.
  if (worker.joinable()) worker.join();
  EXPECT_TRUE(returned);
  // Exactly one closed box: the worker's request was neither shown twice nor lost.
  EXPECT_EQ(watch.closed, 1);
  EXPECT_TRUE(watch.closed_on_main) << "the box belongs to the main loop while it runs";

  // No loop runs now: the worker shows the box on its own thread, where the closer fires too.
  watch.closed = 0;
  // Both values are reset so that the second half cannot pass on results of the first.
  returned = false;
  // This thread is started while the main thread runs no loop and only waits in `join`, so the box
  // can appear only if the worker runs the context itself.
  std::thread early([&] {
    platform::show_error_dialog("Kritik Hata (Panic)", "ikinci");
    returned = true;
  });
  early.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(watch.closed, 1);
  // The closer overwrote the true left from the first half, which shows that it fired on the
  // worker's thread.
  EXPECT_FALSE(watch.closed_on_main);
  // The closer points to `watch` on this stack, so it has to be removed before the function
  // returns.
  g_source_remove(closer);
  g_source_remove(limit);
}

}  // namespace
}  // namespace tarnik
