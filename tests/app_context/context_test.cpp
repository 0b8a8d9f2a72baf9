// The built-in application context, and the access check as the shell's routing applies it.
#include <gtest/gtest.h>

#include "app_context/app_context.h"
#include "app_context/context_parts.h"
#include "app_context/window_icon.h"
#include "shell/shell.h"

namespace tarnik::app_context {
namespace {

// Pins the built-in values one by one, so a change to the version or the window settings has to be
// made here too.
TEST(Context, holds_the_built_in_identity_window_and_package) {
  shell::Context c = build_context(embedded_assets());
  EXPECT_EQ(c.config.product_name, "Tarnik");
  EXPECT_EQ(c.config.version, "1.5.9");
  EXPECT_EQ(c.config.identifier, "com.tarnik.quorvex");
  ASSERT_EQ(c.config.windows.size(), 1u);
  const shell::WindowConfig& w = c.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Tarnik");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 720);
  EXPECT_TRUE(w.maximized);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.decorations);
  EXPECT_FALSE(w.center);
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.focus);
  EXPECT_EQ(c.package.name, "Tarnik");
  EXPECT_EQ(c.package.version, "1.5.9");
  EXPECT_EQ(c.package.authors, "Quorvex");
  EXPECT_EQ(c.package.description, "Tarnik Enterprise");
  EXPECT_EQ(c.package.crate_name, "tarnik");
  EXPECT_FALSE(c.app_icon.has_value());
  // Stops the test if either pointer is null, since the asset provider is used right below.
  ASSERT_TRUE(c.acl && c.assets);
  // The page the window opens is served.
  auto page = c.assets->get("/" + w.url);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->key, "/index.html");
  EXPECT_EQ(page->mime, "text/html");
}

// Compares the parts that are put together at build time. For the icon the addresses of the pixels
// are compared, not their values, so both contexts must refer to one shared buffer; a copy per
// context would fail.
TEST(Context, two_builds_are_identical) {
  shell::Context a = build_context(embedded_assets());
  shell::Context b = build_context(embedded_assets());
  EXPECT_EQ(a.config.updater.endpoints, b.config.updater.endpoints);
  EXPECT_EQ(a.config.updater.pubkey, b.config.updater.pubkey);
  EXPECT_EQ(a.assets->keys(), b.assets->keys());
  EXPECT_EQ(a.assets->csp_hashes("/index.html"), b.assets->csp_hashes("/index.html"));
  EXPECT_EQ(a.default_window_icon.rgba.data(), b.default_window_icon.rgba.data());
}

// An empty host yields no endpoint at all, not an address with a hole in it. A given host is
// placed between a fixed scheme and a fixed path, and the key is passed on unchanged.
TEST(Context, the_update_manifest_lives_at_a_fixed_path_of_the_configured_host) {
  shell::UpdaterConfig none = updater_config("", "");
  EXPECT_TRUE(none.endpoints.empty());
  EXPECT_EQ(none.pubkey, "");
  shell::UpdaterConfig u = updater_config("updates.example.com", "UFVCS0VZ");
  EXPECT_EQ(u.endpoints, std::vector<std::string>{"https://updates.example.com/tarnik/update.json"});
  EXPECT_EQ(u.pubkey, "UFVCS0VZ");
}

// The expected size is 29 * 32 pixels at 4 bytes each, 3712 bytes.
TEST(WindowIcon, is_29_by_32_straight_rgba_with_a_transparent_border_and_an_opaque_mark) {
  shell::Icon icon = build_context(embedded_assets()).default_window_icon;
  ASSERT_EQ(icon.width, 29);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 3712u);
  // Pixels lie row by row with alpha as the fourth byte. For the last one, x 28 and y 31, the
  // index is (31 * 29 + 28) * 4 + 3 = 3711, the end of the buffer.
  auto alpha = [&](int x, int y) { return icon.rgba[static_cast<std::size_t>((y * 29 + x) * 4 + 3)]; };
  // Samples the four corners and the middle of the top and bottom edges.
  for (auto [x, y] : {std::pair{0, 0}, {28, 0}, {0, 31}, {28, 31}, {14, 0}, {14, 31}}) {
    EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  }
  int opaque = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 29; ++x) opaque += alpha(x, y) == 255;
  }
  EXPECT_GT(opaque, 100);
  // The opaque pixels must stay below half of the area, 464, so a filled square would not pass as
  // the mark.
  EXPECT_LT(opaque, 29 * 32 / 2);
  // The frame's top edge is the product blue.
  std::size_t i = static_cast<std::size_t>((3 * 29 + 14) * 4);
  // Column 14 of row 3 starts at byte (3 * 29 + 14) * 4 = 404, and the four checks read red,
  // green, blue and alpha from there.
  EXPECT_EQ(icon.rgba[i + 0], 59);
  EXPECT_EQ(icon.rgba[i + 1], 130);
  EXPECT_EQ(icon.rgba[i + 2], 246);
  EXPECT_EQ(icon.rgba[i + 3], 255);
}

// Routing through the shell with the real context: the access check sits in front of the
// shell's own commands only.
struct Routed {
  bool ok = false;
  std::string json;
};

// Sends one call through the core and returns its answer. The reply writes to local variables
// through references, so this works only for commands answered before route() returns; a later
// answer would write to variables that are gone.
Routed route(shell::AppCore& core, const std::string& cmd, std::string label = "main", bool local = true) {
  Routed r;
  bool answered = false;
  shell::Invoke call;
  call.cmd = cmd;
  call.window_label = std::move(label);
  call.local_origin = local;
  call.app = core.handle();
  call.reply = shell::Reply([&](bool ok, std::string json) {
    r = {ok, std::move(json)};
    answered = true;
  });
  core.route(std::move(call));
  EXPECT_TRUE(answered) << cmd;  // these calls are all answered inline
  return r;
}

// The core gets no plugins and a handler that records what reaches it. "plugin:log|log" is granted
// and so gets past the check, but finds nobody to run it, which gives "not found" instead of a
// refusal. Answers are JSON texts, hence the inner quotes.
TEST(Routing, shell_commands_pass_the_table_and_the_program_own_commands_skip_it) {
  std::vector<std::string> own;
  auto core = std::make_shared<shell::AppCore>(build_context(embedded_assets()), std::vector<shell::Plugin>{},
                                               [&](shell::Invoke&& call) {
                                                 own.push_back(call.cmd);
                                                 call.reply.resolve("settings");
                                                 return true;
                                               });
  Routed r = route(*core, "plugin:app|name");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.json, "\"Tarnik\"");
  r = route(*core, "plugin:window|set_size");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.json, "\"Command plugin:window|set_size not allowed by ACL\"");
  r = route(*core, "plugin:window");
  EXPECT_EQ(r.json, "\"Command plugin:window not allowed by ACL\"");
  r = route(*core, "plugin:log|log");
  EXPECT_EQ(r.json, "\"Command plugin:log|log not found\"");
  r = route(*core, "plugin:app|name", "settings");
  EXPECT_EQ(r.json, "\"Command plugin:app|name not allowed by ACL\"");
  r = route(*core, "plugin:app|name", "main", false);
  EXPECT_EQ(r.json, "\"Command plugin:app|name not allowed by ACL\"");
  r = route(*core, "get_app_settings");
  EXPECT_TRUE(r.ok);
  // Of the seven calls only the last reached the handler: shell commands do not fall through to
  // it, whether they are refused or not found.
  EXPECT_EQ(own, std::vector<std::string>{"get_app_settings"});
}

}  // namespace
}  // namespace tarnik::app_context
