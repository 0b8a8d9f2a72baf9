// The window is the program's, not a browser: its right-click menu, the mouse's back and forward
// buttons, the keys a browser navigates with and links leave the page where it is. Real input
// through the X server (xdotool) in a real window; the desktop smoke test runs it under Xvfb.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_context/app_context.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "support/support.h"

// From <gdk/gdkx.h>, whose X11 macros (Status, None, Bool) clash with our names and gtest's.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace tarnik {
namespace {

bool desktop_tests_enabled() { return std::getenv("DISPLAY") && std::getenv("TARNIK_DESKTOP_TESTS"); }

// Sets up a history around the page (an entry before and one after the current one, both
// in-page), tries to leave for another document of our own scheme, selects a paragraph, and
// reports where its parts are. Whatever the test then sends, the first key typed into the field
// reports where the page is. Another document, or this one loaded again, reports at once.
constexpr const char* kPage = R"HTML(<!doctype html>
<html><head><meta charset="UTF-8"><style>
body { margin: 0; font: 16px sans-serif; }
#blank { position: absolute; left: 0; top: 0; width: 300px; height: 150px; }
#text { position: absolute; left: 10px; top: 170px; margin: 0; }
#link { position: absolute; left: 10px; top: 220px; }
#field { position: absolute; left: 10px; top: 270px; width: 200px; }
</style></head><body>
<div id="blank"></div>
<p id="text">Seçili metin</p>
<a id="link" href="tarnik://localhost/other.html">Başka sayfa</a>
<input id="field" value="alan">
<script>
"use strict";
const ipc = window.__tarnik_ipc;
const loads = Number(sessionStorage.getItem("loads") || 0) + 1;
sessionStorage.setItem("loads", String(loads));
function hashChange(change) {
  const seen = new Promise((r) => addEventListener("hashchange", r, { once: true }));
  change();
  return seen;
}
function centre(id) {
  const r = document.getElementById(id).getBoundingClientRect();
  return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
}
async function start() {
  if (loads > 1) return ipc.invoke("report", { stage: "loaded again", loads });
  await hashChange(() => { location.hash = "#/one"; });
  await hashChange(() => { location.hash = "#/two"; });
  await hashChange(() => history.back());
  const inPage = location.hash;
  let moved = 0;
  const blankButtons = [];
  document.getElementById("blank").addEventListener("mouseup", (e) => blankButtons.push(e.button));
  addEventListener("hashchange", () => moved++);
  addEventListener("popstate", () => moved++);
  location.href = "tarnik://localhost/other.html";
  getSelection().selectAllChildren(document.getElementById("text"));
  const field = document.getElementById("field");
  field.addEventListener("input", async () => {
    await ipc.invoke("echo", {});
    ipc.invoke("report", { stage: "typed", inPage, hash: location.hash, path: location.pathname, moved, loads,
                           value: field.value, blankButtons });
  }, { once: true });
  await ipc.invoke("ready", { blank: centre("blank"), text: centre("text"), link: centre("link"),
                              field: centre("field") });
}
start().catch((e) => ipc.invoke("report", { stage: "failure", failure: String(e && e.stack || e) }));
</script></body></html>)HTML";

constexpr const char* kOtherPage = R"HTML(<!doctype html>
<html><head><meta charset="UTF-8"></head><body><script>
window.__tarnik_ipc.invoke("report", { stage: "left the page", href: location.href });
</script></body></html>)HTML";

class TwoPages : public shell::AssetProvider {
 public:
  std::optional<shell::Asset> get(std::string_view path) const override {
    if (path == "/index.html") return shell::Asset{"/index.html", "text/html", kPage};
    if (path == "/other.html") return shell::Asset{"/other.html", "text/html", kOtherPage};
    return std::nullopt;
  }
  std::vector<std::string> keys() const override { return {"/index.html", "/other.html"}; }
  std::vector<std::string> csp_hashes(std::string_view) const override { return {}; }
};

// A menu the window let through: what the click was on and the entries it holds.
struct SeenMenu {
  bool editable = false, link = false, selection = false;
  std::vector<int> actions;  // stock actions; -1 for a separator
};

struct MenuLog {
  std::mutex mu;
  std::vector<SeenMenu> menus;
};

// Connected after the window's own handler, so it sees the menu as the window would show it, and
// only when the window shows one. It answers TRUE: the menu is read, not popped up.
gboolean read_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                   gpointer data) {
  auto* log = static_cast<MenuLog*>(data);
  SeenMenu seen;
  seen.editable = webkit_hit_test_result_context_is_editable(hit);
  seen.link = webkit_hit_test_result_context_is_link(hit);
  seen.selection = webkit_hit_test_result_context_is_selection(hit);
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    seen.actions.push_back(webkit_context_menu_item_is_separator(item)
                               ? -1
                               : static_cast<int>(webkit_context_menu_item_get_stock_action(item)));
  }
  std::lock_guard l(log->mu);
  log->menus.push_back(std::move(seen));
  return TRUE;
}

WebKitWebView* find_view(GtkWidget** toplevel) {
  WebKitWebView* view = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l && !view; l = l->next) {
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    if (child && WEBKIT_IS_WEB_VIEW(child)) {
      view = WEBKIT_WEB_VIEW(child);
      *toplevel = GTK_WIDGET(l->data);
    }
  }
  g_list_free(all);
  return view;
}

std::vector<std::string> at(unsigned long window, const Json& point) {
  return {"mousemove",
          "--sync",
          "--window",
          std::to_string(window),
          std::to_string(point["x"].get<int>()),
          std::to_string(point["y"].get<int>())};
}

TEST(DesktopBridge, the_window_offers_no_navigation_by_menu_mouse_buttons_keys_or_links) {
  if (!desktop_tests_enabled()) GTEST_SKIP() << "run by the desktop smoke test, under Xvfb";
  test::TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);

  std::mutex mu;
  Json ready, report;
  std::atomic<bool> is_ready{false}, reported{false};
  shell::AppHandle app;
  shell::Builder builder;
  builder.setup([&](const shell::AppHandle& a) { app = a; });
  builder.invoke_handler([&](shell::Invoke&& call) {
    if (call.cmd == "echo") return call.reply.resolve(call.args), true;
    if (call.cmd == "ready") {
      {
        std::lock_guard l(mu);
        ready = call.args;
      }
      is_ready = true;
      return call.reply.resolve(nullptr), true;
    }
    if (call.cmd != "report") return false;
    {
      std::lock_guard l(mu);
      report = call.args;
    }
    reported = true;
    call.reply.resolve(nullptr);
    call.app.exit(0);
    return true;
  });

  MenuLog menus;
  std::atomic<unsigned long> xid{0};
  std::string input_error;
  std::thread driver([&] {
    if (!test::eventually([&] { return is_ready || reported; }, std::chrono::seconds(60)) || reported) return;
    platform::run_on_main_loop([&] {
      GtkWidget* toplevel = nullptr;
      WebKitWebView* view = find_view(&toplevel);
      if (!view) return;
      g_signal_connect(view, "context-menu", G_CALLBACK(read_menu), &menus);
      xid = gdk_x11_window_get_xid(gtk_widget_get_window(toplevel));
    });
    if (!test::eventually([&] { return xid != 0; })) return app.exit(4);
    Json where;
    {
      std::lock_guard l(mu);
      where = ready;
    }
    auto xdotool = [&](std::vector<std::vector<std::string>> steps) {
      std::vector<std::string> argv{"xdotool"};
      for (auto& s : steps) argv.insert(argv.end(), s.begin(), s.end());
      auto r = test::run_process(argv, {}, 60);
      if (r.exit_code != 0) input_error += r.err;
    };
    auto click = [](const char* button) { return std::vector<std::string>{"click", button}; };
    auto key = [](const char* k) { return std::vector<std::string>{"key", k}; };
    xdotool({{"windowfocus", "--sync", std::to_string(xid.load())}});
    // Right-clicks on the selection, the empty page, the link, and last the field, which always
    // has a menu: once it is read, every earlier one has been decided.
    xdotool({at(xid, where["text"]), click("3"), at(xid, where["blank"]), click("3"), at(xid, where["link"]),
             click("3"), at(xid, where["field"]), click("3")});
    test::eventually([&] {
      std::lock_guard l(menus.mu);
      return !menus.menus.empty() && menus.menus.back().editable;
    });
    // The back and forward buttons, then the keys on the page (out of the field), a left click
    // on the link, and a key typed into the field, which reports.
    xdotool({at(xid, where["blank"]), click("8"), click("9"), click("1"), key("alt+Left"), key("alt+Right"),
             key("BackSpace"), key("XF86Back"), key("XF86Forward"), key("F5"), key("ctrl+r"),
             at(xid, where["link"]), click("1"), at(xid, where["field"]), click("1"), key("End"), key("z")});
  });

  shell::Context ctx = app_context::build_context(app_context::embedded_assets());
  ctx.assets = std::make_shared<TwoPages>();
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 900 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done && !reported) app.exit(3);
  });
  auto code = shell::run_window(builder, std::move(ctx));
  done = true;
  watchdog.join();
  driver.join();

  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(input_error, "");
  ASSERT_TRUE(reported) << "the page never reported (exit code " << *code << ")";
  std::lock_guard l(mu);
  EXPECT_EQ(report["stage"], "typed") << report.dump();
  EXPECT_EQ(report["inPage"], "#/one") << "hash changes and the page's own history stay allowed";
  EXPECT_EQ(report["hash"], "#/one") << report.dump();
  EXPECT_EQ(report["path"], "/index.html") << report.dump();
  EXPECT_EQ(report["moved"], 0) << report.dump();
  EXPECT_EQ(report["loads"], 1) << report.dump();
  EXPECT_EQ(report["value"], "alanz") << report.dump();
  // Regression: WebKit handed the back and forward buttons to the page as releases of the main
  // button.
  EXPECT_EQ(report["blankButtons"], Json::parse("[0]")) << "the left click's release only";

  std::lock_guard ml(menus.mu);
  ASSERT_EQ(menus.menus.size(), 2u) << "only the selection and the field have a menu";
  const SeenMenu& selection = menus.menus[0];
  EXPECT_TRUE(selection.selection && !selection.editable);
  EXPECT_EQ(selection.actions, std::vector<int>{WEBKIT_CONTEXT_MENU_ACTION_COPY});
  const SeenMenu& field = menus.menus[1];
  EXPECT_TRUE(field.editable);
  const std::vector<int> editing{WEBKIT_CONTEXT_MENU_ACTION_CUT,
                                 WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                 WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                                 WEBKIT_CONTEXT_MENU_ACTION_DELETE,
                                 -1,
                                 WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL};
  EXPECT_EQ(field.actions, editing);
}

}  // namespace
}  // namespace tarnik
