// Desktop hand-offs: notifications through libnotify, addresses through GIO's default handler.
#include <gio/gio.h>
#include <libnotify/notify.h>

#include <algorithm>
#include <mutex>

#include "platform/handles.h"
#include "platform/platform.h"

namespace tarnik::platform {

namespace {

// Held for the whole of notify(), so the notify_is_initted check and the notify_init after it are
// one step when several threads notify at once.
std::mutex g_notify_mu;

// Servers that announce "body-markup" read "<" and "&" in the body as markup.
bool server_reads_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* c = caps; c; c = c->next)
    if (c->data && std::string_view(static_cast<const char*>(c->data)) == "body-markup") markup = true;
  // The list and the strings in it both belong to the caller, hence the freeing of each element
  // too.
  g_list_free_full(caps, g_free);
  return markup;
}

}  // namespace

bool notify(const std::string& title, const std::string& body) {
  std::lock_guard l(g_notify_mu);
  if (!notify_is_initted() && !notify_init("Tarnik")) return false;
  std::string text = body;
  if (server_reads_markup()) {
    // The GCharPtr temporary lives to the end of this statement, so text has its own copy before
    // the escaped string is freed.
    text = GCharPtr(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size()))).get();
  }
  GObjectPtr<NotifyNotification> n(notify_notification_new(title.c_str(), text.c_str(), nullptr));
  if (!n) return false;
  GError* error = nullptr;
  bool shown = notify_notification_show(n.get(), &error);
  // Takes ownership of the GError that a failed show leaves behind; after a success the pointer is
  // still null.
  GErrorPtr ignored(error);  // the answer says enough
  return shown;
}

Status open_uri(const std::string& url) {
  GError* raw_error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return err(std::string("Bağlantı açılamadı: ") + (error ? error->message : "bilinmeyen hata"));
  }
  return {};
}

}  // namespace tarnik::platform
