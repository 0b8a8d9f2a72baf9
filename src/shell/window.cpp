// The desktop host: one GTK window "main" holding one WebKitGTK web view that shows the
// embedded front end through the "tarnik" URI scheme.
//
// Threads. GTK and WebKit are touched only on the main thread, which runs the GTK loop. Calls
// from the page arrive there and are handed, in arrival order, to one delivery thread that
// routes them; synchronous commands thereby run one at a time without ever blocking the loop,
// asynchronous ones go on to the run-time. Answers and events may come from any thread; they
// hop to the main loop (run_on_main) before they touch WebKit.
//
// Safety of the bridge. Only a page of our own origin may call: the handler checks the view's
// URI on every message, navigations anywhere else are refused (links the user opens go to the
// desktop's handler, within the opener's scope), and no second web view is ever made.
//
// The quit. Every way out of the loop (the close button, SIGTERM, SIGINT or SIGHUP, an exit or a
// restart asked for) takes the same steps under kQuitBound: the delivery thread ends, the exit
// hook runs (the program closes its store there), the window goes, then a restart executes the
// program anew. The store closes before anything that needs the display: where the display is
// gone (the X server ended with the session, say), the first such call would end the process.
// Until then the window stays on the screen, not drawn any more. A signal's bound runs from the
// signal's arrival. A loop that has not come back a second after the signal (a box is open on
// the main loop) has the same steps run on the signal's thread, but for the window's removal,
// and the process then ends with the quit's exit code. Neither way waits for a delivery thread
// that waits for a box (a command's panic box): that call has unwound and holds no lock. An exit
// hook that reports its end unfinished (the store did not close) ends the process with
// kUnfinishedEndCode in place of 0. The loss of the display outside these steps runs the exit
// hook where it is found and ends the process (quit_paths.h). Past the bound the process ends at
// once, flushing nothing, and with kUnfinishedEndCode in place of 0 (quit_exit_code).
//
// The window is the program's, not a browser: the view never leaves its one page (hash changes
// stay in it, and the page may reload itself), its right-click menu only edits and copies, and
// the mouse's back and forward buttons do nothing.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/handles.h"
#include "platform/platform.h"
#include "shell/plugins_internal.h"
#include "shell/quit_paths.h"
#include "shell/shell.h"
#include "util/panic.h"

namespace tarnik::shell {

namespace {

constexpr const char* kScheme = "tarnik";
constexpr const char* kOrigin = "tarnik://localhost/";

using GUriPtr = std::unique_ptr<GUri, platform::FreeWith<g_uri_unref>>;
using ScriptReplyPtr =
    std::unique_ptr<WebKitScriptMessageReply, platform::FreeWith<webkit_script_message_reply_unref>>;

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Set where the display is found gone, maybe by the main thread inside GDK (quit_paths.h).
std::atomic<bool> display_gone{false};

// Runs fn on the main loop; from the main thread itself it runs at once. Once the display is
// gone it is dropped: the process ends without the loop, and an answer to the page run at once
// inside Xlib's handler would reach WebKit there.
void run_on_main(std::function<void()> fn) {
  if (display_gone) return;
  platform::run_on_main_loop([fn = std::move(fn)] {
    if (!display_gone) fn();
  });
}

// What the read-only window queries answer, refreshed on the main thread whenever the window
// changes, so the delivery thread never has to touch GTK.
struct WindowSnapshot {
  std::string title;
  bool maximized = false, minimized = false, fullscreen = false, visible = false, focused = false;
  bool decorated = true, resizable = true, closable = true, enabled = true;
  int scale = 1;
  int inner_x = 0, inner_y = 0, inner_w = 0, inner_h = 0;
  int outer_x = 0, outer_y = 0, outer_w = 0, outer_h = 0;
  int view_w = 0, view_h = 0;
  bool dark = false;
  struct Monitor {
    std::string name;
    GdkRectangle geometry{}, workarea{};
    int scale = 1;
  };
  std::vector<Monitor> monitors;
  int primary = -1, current = -1;
};

class WindowHost final : public Host {
 public:
  std::shared_ptr<AppCore> core;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Read by the quit's bound, and set where the display is found gone, on other threads.
  std::atomic<int> exit_code{0};
  std::atomic<bool> restarting{false};
  bool loop_running = false;
  bool quit_asked = false;  // by a signal, maybe before the loop ran
  std::unique_ptr<CallQueue> delivery;
  std::function<void(const WindowEvent&)> window_event;
  std::string page;  // the address of the one page the view shows, without a fragment

  // Main thread only.
  void notify(const char* kind) const {
    if (window_event) window_event(WindowEvent{"main", kind});
  }

  void deliver_event(const std::string& event, const std::string& payload_json) override {
    run_on_main([this, event, payload_json] {
      if (!view || !core) return;
      std::string name = dump_json(OJson(event));
      for (const auto& l : core->listeners_of(event)) {
        // Both texts are JSON from our writer, so the payload reaches the page as data.
        std::string js = "window.__tarnik_ipc._cb(" + std::to_string(l.handler) + ", {\"event\":" + name +
                         ",\"id\":" + std::to_string(l.event_id) + ",\"payload\":" + payload_json + "})";
        webkit_web_view_evaluate_javascript(view, js.c_str(), static_cast<gssize>(js.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
      }
    });
  }

  void deliver_callback(std::uint32_t callback_id, const std::string& message_json) override {
    run_on_main([this, callback_id, message_json] {
      if (!view) return;
      std::string js = "window.__tarnik_ipc._cb(" + std::to_string(callback_id) + ", " + message_json + ")";
      webkit_web_view_evaluate_javascript(view, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    });
  }

  void exit(int code) override {
    run_on_main([this, code] {
      exit_code = code;
      if (loop_running) gtk_main_quit();
    });
  }

  // The loop ends, and the program is executed anew once the quit has run (run_window).
  void restart() override {
    run_on_main([this] {
      restarting = true;
      if (loop_running) gtk_main_quit();
    });
  }

  void focus_main_window() override {
    run_on_main([this] {
      if (window) gtk_window_present(GTK_WINDOW(window));
    });
  }

  std::optional<OJson> window_query(std::string_view cmd, const Json& args) override;

  void refresh_snapshot();

 private:
  std::mutex snap_mu_;
  WindowSnapshot snap_;
};

void WindowHost::refresh_snapshot() {
  if (!window) return;
  WindowSnapshot s;
  GtkWindow* w = GTK_WINDOW(window);
  const char* title = gtk_window_get_title(w);
  s.title = title ? title : "";
  s.maximized = gtk_window_is_maximized(w);
  s.visible = gtk_widget_is_visible(window);
  s.focused = gtk_window_is_active(w);
  s.decorated = gtk_window_get_decorated(w);
  s.resizable = gtk_window_get_resizable(w);
  s.closable = gtk_window_get_deletable(w);
  s.enabled = gtk_widget_get_sensitive(window);
  s.scale = gtk_widget_get_scale_factor(window);
  if (GdkWindow* gw = gtk_widget_get_window(window)) {
    GdkWindowState st = gdk_window_get_state(gw);
    s.minimized = st & GDK_WINDOW_STATE_ICONIFIED;
    s.fullscreen = st & GDK_WINDOW_STATE_FULLSCREEN;
    gdk_window_get_origin(gw, &s.inner_x, &s.inner_y);
    s.inner_w = gdk_window_get_width(gw);
    s.inner_h = gdk_window_get_height(gw);
    GdkRectangle frame;
    gdk_window_get_frame_extents(gw, &frame);
    s.outer_x = frame.x;
    s.outer_y = frame.y;
    s.outer_w = frame.width;
    s.outer_h = frame.height;
  }
  if (view) {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(view), &a);
    s.view_w = a.width;
    s.view_h = a.height;
  }
  if (GdkDisplay* display = gtk_widget_get_display(window)) {
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    GdkWindow* gw = gtk_widget_get_window(window);
    GdkMonitor* current = gw ? gdk_display_get_monitor_at_window(display, gw) : nullptr;
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      WindowSnapshot::Monitor info;
      const char* model = gdk_monitor_get_model(m);
      info.name = model ? model : "";
      gdk_monitor_get_geometry(m, &info.geometry);
      gdk_monitor_get_workarea(m, &info.workarea);
      info.scale = gdk_monitor_get_scale_factor(m);
      if (m == primary) s.primary = i;
      if (m == current) s.current = i;
      s.monitors.push_back(std::move(info));
    }
  }
  gboolean dark = FALSE;
  if (GtkSettings* gs = gtk_settings_get_default())
    g_object_get(gs, "gtk-application-prefer-dark-theme", &dark, nullptr);
  s.dark = dark;
  std::lock_guard l(snap_mu_);
  snap_ = std::move(s);
}

std::optional<OJson> WindowHost::window_query(std::string_view cmd, const Json& args) {
  WindowSnapshot s;
  {
    std::lock_guard l(snap_mu_);
    s = snap_;
  }
  auto size = [&](int w, int h) { return OJson{{"width", w * s.scale}, {"height", h * s.scale}}; };
  auto pos = [&](int x, int y) { return OJson{{"x", x * s.scale}, {"y", y * s.scale}}; };
  // Window commands.
  if (cmd == "title") return OJson(s.title);
  if (cmd == "is_maximized") return OJson(s.maximized);
  if (cmd == "is_minimized") return OJson(s.minimized);
  if (cmd == "is_fullscreen") return OJson(s.fullscreen);
  if (cmd == "is_visible") return OJson(s.visible);
  if (cmd == "is_focused") return OJson(s.focused);
  if (cmd == "is_decorated") return OJson(s.decorated);
  if (cmd == "is_resizable") return OJson(s.resizable);
  if (cmd == "is_maximizable" || cmd == "is_minimizable") return OJson(s.resizable);
  if (cmd == "is_closable") return OJson(s.closable);
  if (cmd == "is_enabled") return OJson(s.enabled);
  if (cmd == "is_always_on_top") return OJson(false);
  if (cmd == "scale_factor") return OJson(static_cast<double>(s.scale));
  if (cmd == "inner_size") return size(s.inner_w, s.inner_h);
  if (cmd == "outer_size") return size(s.outer_w, s.outer_h);
  if (cmd == "inner_position") return pos(s.inner_x, s.inner_y);
  if (cmd == "outer_position") return pos(s.outer_x, s.outer_y);
  if (cmd == "theme") return OJson(s.dark ? "dark" : "light");
  if (cmd == "get_all_windows") return OJson::array({"main"});
  auto monitor = [&](int i) -> OJson {
    if (i < 0 || i >= static_cast<int>(s.monitors.size())) return nullptr;
    const auto& m = s.monitors[static_cast<std::size_t>(i)];
    auto rect = [&](const GdkRectangle& r) {
      return OJson{{"position", {{"x", r.x * m.scale}, {"y", r.y * m.scale}}},
                   {"size", {{"width", r.width * m.scale}, {"height", r.height * m.scale}}}};
    };
    OJson whole = rect(m.geometry);
    return OJson{{"name", m.name.empty() ? OJson(nullptr) : OJson(m.name)},
                 {"size", whole["size"]},
                 {"position", whole["position"]},
                 {"scaleFactor", static_cast<double>(m.scale)},
                 {"workArea", rect(m.workarea)}};
  };
  if (cmd == "current_monitor") return monitor(s.current);
  if (cmd == "primary_monitor") return monitor(s.primary);
  if (cmd == "available_monitors") {
    OJson all = OJson::array();
    for (int i = 0; i < static_cast<int>(s.monitors.size()); ++i) all.push_back(monitor(i));
    return all;
  }
  if (cmd == "monitor_from_point") {
    double x = args.is_object() && args.contains("x") && args["x"].is_number() ? args["x"].get<double>() : 0;
    double y = args.is_object() && args.contains("y") && args["y"].is_number() ? args["y"].get<double>() : 0;
    for (int i = 0; i < static_cast<int>(s.monitors.size()); ++i) {
      const auto& m = s.monitors[static_cast<std::size_t>(i)];
      const auto& g = m.geometry;
      if (x >= g.x * m.scale && x < (g.x + g.width) * m.scale && y >= g.y * m.scale &&
          y < (g.y + g.height) * m.scale)
        return monitor(i);
    }
    return OJson(nullptr);
  }
  if (cmd == "internal_toggle_maximize") {
    run_on_main([this] {
      if (!window) return;
      if (gtk_window_is_maximized(GTK_WINDOW(window))) {
        gtk_window_unmaximize(GTK_WINDOW(window));
      } else {
        gtk_window_maximize(GTK_WINDOW(window));
      }
    });
    return OJson(nullptr);
  }
  // Web view commands: the one view fills the window.
  if (cmd == "webview_position") return pos(0, 0);
  if (cmd == "webview_size") return size(s.view_w, s.view_h);
  if (cmd == "get_all_webviews") return OJson::array({OJson{{"label", "main"}, {"windowLabel", "main"}}});
  if (cmd == "internal_toggle_devtools") {
#ifndef NDEBUG
    run_on_main([this] {
      if (view) webkit_web_inspector_show(webkit_web_view_get_inspector(view));
    });
#endif
    return OJson(nullptr);
  }
  return std::nullopt;
}

// ---- the custom scheme -------------------------------------------------------------------

void finish_not_found(WebKitURISchemeRequest* request, const char* why) {
  platform::GErrorPtr e(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why));
  webkit_uri_scheme_request_finish_error(request, e.get());
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  if (!host->view || webkit_uri_scheme_request_get_web_view(request) != host->view) {
    return finish_not_found(request, "refused: not our web view");
  }
  GUriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return finish_not_found(request, "refused: malformed address");
  const char* h = g_uri_get_host(uri.get());
  std::string path = g_uri_get_path(uri.get());  // without query and fragment
  bool ours = h && std::strcmp(h, "localhost") == 0;
  uri.reset();
  if (!ours) return finish_not_found(request, "refused: foreign host");
  if (path.empty()) path = "/";

  auto asset = host->core->context().assets ? host->core->context().assets->get(path) : std::nullopt;
  if (!asset) return finish_not_found(request, "not found");
  auto size = static_cast<gint64>(asset->bytes.size());
  auto* copy = new std::string(std::move(asset->bytes));
  platform::GBytesPtr bytes(g_bytes_new_with_free_func(
      copy->data(), copy->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, copy));
  platform::GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  platform::GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), asset->mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// ---- page → native -----------------------------------------------------------------------

void reply_now(WebKitScriptMessageReply* reply, JSCValue* value, const std::string& text) {
  platform::GObjectPtr<JSCValue> v(jsc_value_new_string(jsc_value_get_context(value), text.c_str()));
  webkit_script_message_reply_return_value(reply, v.get());
}

std::string refusal(const std::string& text) {
  return "{\"ok\":false,\"error\":" + dump_json(OJson(text)) + "}";
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  const char* page = host->view ? webkit_web_view_get_uri(host->view) : nullptr;
  if (!page || !starts_with(page, kOrigin)) {
    reply_now(reply, value, refusal("IPC refused: foreign origin"));
    return TRUE;
  }
  std::variant<Invoke, CallFault> parsed = CallFault::malformed;
  if (jsc_value_is_string(value)) {
    platform::GCharPtr raw(jsc_value_to_string(value));
    parsed = parse_call(raw ? raw.get() : "");
  }
  if (auto* fault = std::get_if<CallFault>(&parsed)) {
    reply_now(reply, value,
              refusal(*fault == CallFault::too_deep ? kTooDeepText : "IPC refused: malformed message"));
    return TRUE;
  }
  Invoke call = std::move(std::get<Invoke>(parsed));
  call.window_label = "main";
  call.local_origin = true;
  call.app = host->core->handle();

  webkit_script_message_reply_ref(reply);
  JSCContext* jsc = jsc_value_get_context(value);
  g_object_ref(jsc);
  call.reply = Reply([reply, jsc](bool ok, std::string json_text) {
    std::string text = reply_envelope(ok, json_text);
    run_on_main([reply, jsc, text = std::move(text)] {
      // The references taken above go here, on the main loop, where WebKit's objects live.
      const ScriptReplyPtr owned_reply(reply);
      const platform::GObjectPtr<JSCContext> owned_jsc(jsc);
      const platform::GObjectPtr<JSCValue> v(jsc_value_new_string(jsc, text.c_str()));
      webkit_script_message_reply_return_value(reply, v.get());
    });
  });
  host->delivery->push(std::move(call));
  return TRUE;
}

// ---- navigation --------------------------------------------------------------------------

// The page itself, whatever its fragment. Another document, even one of our own scheme, would
// end the page the user works in, and with it whatever the page was waiting for.
bool is_the_page(std::string_view uri, std::string_view page) { return uri.substr(0, uri.find('#')) == page; }

bool opens_externally(std::string_view uri) {
  return starts_with(uri, "http://") || starts_with(uri, "https://") || starts_with(uri, "mailto:") ||
         starts_with(uri, "tel:");
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = raw ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_the_page(uri, host->page) || uri == "about:blank" || uri == "about:srcdoc")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Anything else stays out of the web view (file drops included); what the user opened as a
  // link, or asked for in a new window, goes to the desktop's handler.
  bool asked = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
               (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                webkit_navigation_action_is_user_gesture(action));
  webkit_policy_decision_ignore(decision);
  if (asked && opens_externally(uri)) {
    auto r = detail::open_external_url(host->core->context().acl.get(), uri);
    if (!r) std::fprintf(stderr, "tarnik: %s\n", r.error().c_str());
  }
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The entries the right-click menu keeps of WebKit's: editing a text field and copying a
// selection. WebKit offers them only where they apply.
bool kept_in_menu(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return true;
    default:
      return false;
  }
}

// Drops every other entry (back, forward, stop, reload, links, images, media, inspecting) and
// the separators left without an entry on both sides; a menu left empty is not shown.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> drop;
  WebKitContextMenuItem* separator = nullptr;  // after a kept entry, waiting for the next one
  bool kept_any = false;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!kept_any || separator) {
        drop.push_back(item);
      } else {
        separator = item;
      }
    } else if (kept_in_menu(webkit_context_menu_item_get_stock_action(item))) {
      kept_any = true;
      separator = nullptr;
    } else {
      drop.push_back(item);
    }
  }
  if (separator) drop.push_back(separator);
  for (auto* item : drop) webkit_context_menu_remove(menu, item);
  return webkit_context_menu_get_n_items(menu) == 0;
}

// The mouse's back and forward buttons do nothing. WebKit would hand them to the page as
// releases of the main button.
gboolean on_view_button(GtkWidget*, GdkEventButton* event, gpointer) {
  return event->button == 8 || event->button == 9;
}

void on_script_dialog_response(GtkDialog* box, gint response, gpointer data) {
  auto* dialog = static_cast<WebKitScriptDialog*>(data);
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
  }
  gtk_widget_destroy(GTK_WIDGET(box));
}

// However the box goes (answered, or with the window), the page's script gets its answer.
void on_script_dialog_gone(GtkWidget*, gpointer data) {
  auto* dialog = static_cast<WebKitScriptDialog*>(data);
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
}

// The page's alert and confirm boxes carry the window's title instead of the engine's
// "JavaScript - <address>". They are answered from the main loop, which keeps running meanwhile;
// the page's script waits for the answer. Other kinds keep the engine's own box.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWindow* parent = host->window ? GTK_WINDOW(host->window) : nullptr;
  GtkWidget* box = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
      "%s", webkit_script_dialog_get_message(dialog));
  const char* title = parent ? gtk_window_get_title(parent) : nullptr;
  gtk_window_set_title(GTK_WINDOW(box), title ? title : "");
  g_signal_connect(box, "response", G_CALLBACK(on_script_dialog_response), dialog);
  g_signal_connect(box, "destroy", G_CALLBACK(on_script_dialog_gone), webkit_script_dialog_ref(dialog));
  gtk_widget_show(box);
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new page has none of the old page's callbacks.
  if (event == WEBKIT_LOAD_STARTED) static_cast<WindowHost*>(data)->core->page_loaded();
}

gboolean on_window_changed(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WindowHost*>(data)->refresh_snapshot();
  return FALSE;
}

gboolean on_window_configured(GtkWidget*, GdkEvent*, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  host->refresh_snapshot();
  host->notify("resized");
  return FALSE;
}

void on_window_notify(GObject*, GParamSpec*, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  host->refresh_snapshot();
  if (host->window && gtk_window_is_active(GTK_WINDOW(host->window))) host->notify("focused");
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WindowHost*>(data)->notify("close-requested");
  return FALSE;  // the window closes
}

void on_view_allocated(GtkWidget*, GdkRectangle*, gpointer data) {
  static_cast<WindowHost*>(data)->refresh_snapshot();
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  host->window = nullptr;
  host->view = nullptr;
  host->notify("destroyed");
  if (host->loop_running) gtk_main_quit();
}

}  // namespace

// A machine without a GPU has no DRM render node; WebKit would then composite every frame with
// a software GL (llvmpipe), which costs far more than drawing the page straight into memory.
bool has_gpu() {
  std::unique_ptr<GDir, platform::FreeWith<g_dir_close>> dir(g_dir_open("/dev/dri", 0, nullptr));
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir.get())) found = found || g_str_has_prefix(name, "renderD");
  return found;
}

// One page of our own: the smallest caches, and the web and network processes told to free
// memory well before the size a browser would let them reach.
WebKitMemoryPressureSettings* memory_pressure_settings() {
  WebKitMemoryPressureSettings* m = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(m, 256);  // MB
  // The conservative threshold must stay below the strict one at every step: strict first.
  webkit_memory_pressure_settings_set_strict_threshold(m, 0.75);
  webkit_memory_pressure_settings_set_conservative_threshold(m, 0.5);
  webkit_memory_pressure_settings_set_poll_interval(m, 5);
  return m;
}

void apply_page_settings(WebKitSettings* settings) {
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (!has_gpu())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The page plays no media, draws no 3D and never goes back to an earlier document.
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
}

Result<int> run_window(const Builder& builder, Context ctx) {
  g_set_prgname(ctx.config.identifier.c_str());
  // No arguments for GTK: the program reads none, and "--autostart" must not stop the start.
  if (!gtk_init_check(nullptr, nullptr)) return err("GTK could not be initialised: no display");
  // GTK has set the desktop's locale for the whole process. TARNIK_LOG=locale says which, for the
  // check that what the native side writes does not follow it.
  if (const char* log = std::getenv("TARNIK_LOG"); log && std::strstr(log, "locale")) {
    std::fprintf(stderr, "[Locale] LC_NUMERIC=%s decimal_point=%s\n", std::setlocale(LC_NUMERIC, nullptr),
                 std::localeconv()->decimal_point);
  }
  if (ctx.config.windows.empty()) return err("no window configured");
  const WindowConfig wc = ctx.config.windows.front();
  const Icon icon = ctx.default_window_icon;

  auto owned_host = std::make_unique<WindowHost>();
  WindowHost* host = owned_host.get();
  // Past the quit's bound the process ends whatever is still at work (a command that holds the
  // store, say); a restart executes the program. No stream is flushed: a thread still at work
  // may hold one.
  detail::QuitBound bound(
      kQuitBound,
      [host] {
        if (host->restarting) (void)detail::exec_program_again();
        std::_Exit(quit_exit_code(host->exit_code.load(), QuitEnd::at_bound, host->restarting));
      },
      detail::QuitBound::Unarmed{});
  // From here on a signal ends the loop, also one that comes while the program is set up.
  detail::QuitPaths ways_out(bound, [host] {
    run_on_main([host] {
      host->quit_asked = true;
      if (host->loop_running) gtk_main_quit();
    });
  });
  host->window_event = builder.window_event_handler();
  host->core = builder.build(std::move(ctx), host);
  if (!host->core) return 0;  // another copy runs and was asked to show its window
  // The host outlives the loop on purpose: threads that never end (a terminal conversation, the
  // scale reader) may still emit while the process ends; what they emit goes nowhere.
  (void)owned_host.release();
  AppCore& core = *host->core;
  detail::EndOnReturn end_on_return{core};
  ways_out.watch_display([host, core = host->core] {
    display_gone = true;
    host->restarting = false;
    host->exit_code = 1;
    core->end_of_program();
  });

  auto data_dir = core.handle().app_data_dir();
  if (!data_dir) return err("app data folder: " + data_dir.error());
  std::string webdata = (*data_dir / "webview").string();
  std::string webcache = (*data_dir / "webview" / "cache").string();

  std::unique_ptr<WebKitMemoryPressureSettings, platform::FreeWith<webkit_memory_pressure_settings_free>>
      pressure(memory_pressure_settings());
  webkit_website_data_manager_set_memory_pressure_settings(pressure.get());  // the network process
  platform::GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", webdata.c_str(), "base-cache-directory", webcache.c_str(), nullptr));
  platform::GObjectPtr<WebKitWebContext> web_context(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager.get(),
                                      "memory-pressure-settings", pressure.get(), nullptr)));
  webkit_web_context_set_cache_model(web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(web_context.get(), kScheme, on_scheme_request, host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  platform::GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  std::string script(page_interface_script());
  const char* allow[] = {"tarnik://localhost/*", nullptr};
  std::unique_ptr<WebKitUserScript, platform::FreeWith<webkit_user_script_unref>> user_script(
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(content.get(), user_script.get());
  g_signal_connect(content.get(), "script-message-with-reply-received::tarnik", G_CALLBACK(on_script_message),
                   host);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "tarnik", nullptr);

  // The view holds its own references to the context and the content manager.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(),
                                            "user-content-manager", content.get(), nullptr));
  apply_page_settings(webkit_web_view_get_settings(view));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), host);
  g_signal_connect(view, "create", G_CALLBACK(on_create), host);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), host);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_button), host);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_view_button), host);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), host);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), host);
  g_signal_connect(view, "size-allocate", G_CALLBACK(on_view_allocated), host);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), wc.width, wc.height);
  gtk_window_set_resizable(GTK_WINDOW(window), wc.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), wc.decorations);
  if (wc.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (icon.width > 0 && icon.height > 0 &&
      icon.rgba.size() == static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    platform::GBytesPtr pixels(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    platform::GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(
        pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
    gtk_window_set_icon(GTK_WINDOW(window), pixbuf.get());
  }
  if (wc.maximized) gtk_window_maximize(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), host);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_window_configured), host);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), host);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_changed), host);
  g_signal_connect(window, "map-event", G_CALLBACK(on_window_changed), host);
  g_signal_connect(window, "unmap-event", G_CALLBACK(on_window_changed), host);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_window_notify), host);
  host->window = window;
  host->view = view;

  host->delivery = std::make_unique<CallQueue>([host, log = detail::ipc_log_enabled()](Invoke&& call) {
    if (log) detail::log_ipc(call.cmd);
    host->core->route(std::move(call));
  });

  std::string url = wc.url;
  while (!url.empty() && url.front() == '/') url.erase(0, 1);
  const std::string address = std::string(kOrigin) + url;
  host->page = address.substr(0, address.find('#'));
  webkit_web_view_load_uri(view, address.c_str());
  if (wc.visible) {
    gtk_widget_show_all(window);
    if (wc.focus) gtk_window_present(GTK_WINDOW(window));
  }
  host->refresh_snapshot();

  // A signal's quit whose loop does not come back (a box is open on the main loop) runs here on
  // the signal's thread instead; none of it needs GTK. A delivery thread that waits for a box
  // (a panic's) is not waited for. The streams are flushed only after an end that finished.
  ways_out.signals().entering_loop([host] {
    host->delivery->stop();
    host->core->end_of_program();
    if (!host->core->end_was_unfinished()) std::fflush(nullptr);
    if (host->restarting) (void)detail::exec_program_again();
    std::_Exit(quit_exit_code(host->exit_code.load(), host->core->end_after_steps(), host->restarting));
  });
  host->loop_running = true;
  if (!host->quit_asked) gtk_main();
  host->loop_running = false;
  ways_out.signals().loop_back();

  // The quit (a signal's bound is armed already, and earlier).
  bound.arm_from(std::chrono::steady_clock::now());
  const int code = host->exit_code;
  const bool restart = host->restarting;
  host->delivery->stop();
  core.end_of_program();
  if (host->window) {
    gtk_widget_destroy(host->window);
    gdk_display_flush(gdk_display_get_default());  // the window goes from the screen now
  }
  if (restart) {
    std::fflush(nullptr);
    return err("restart failed: " + detail::exec_program_again());
  }
  return quit_exit_code(code, core.end_after_steps());
}

}  // namespace tarnik::shell
