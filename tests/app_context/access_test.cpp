// The permission catalogue, the access table it resolves to, and the check of the page's calls.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app_context/app_context.h"
#include "app_context/permissions.h"
#include "util/panic.h"

namespace tarnik::app_context {
namespace {

// Resolves the real grants afresh on each call, so a test gets a table of its own.
CommandAccessTable main_table() { return resolve(permission_catalogue(), main_window_grants(), "main"); }

// Builds the checker from the same catalogue and grants as main_table(), so the AccessCheck tests
// judge the table that the AccessTable tests compare with the golden file.
std::shared_ptr<const shell::AccessControl> main_acl() {
  return make_access_control(permission_catalogue(), main_table());
}

// Reads one key per line and skips blank lines and those starting with '#'. Lines are taken whole,
// so a trailing space would become part of the key. A file that cannot be opened yields an empty
// set, which the size assertion of the first test turns into a failure.
std::set<std::string> golden_keys() {
  std::ifstream in(std::string(TARNIK_SOURCE_DIR) + "/tests/fixtures/app_context/allowed_commands.txt");
  std::set<std::string> keys;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') keys.insert(line);
  }
  return keys;
}

// The check answers with this text when it refuses and with an empty optional when it allows, so
// the tests below compare against one of these two.
std::string refusal(const std::string& cmd) { return "Command " + cmd + " not allowed by ACL"; }

// Compares whole sets, so both a key that is missing and a key granted in addition fail. The size
// is asserted first, so a golden file that lost or gained lines is reported as such.
TEST(AccessTable, the_grants_to_main_resolve_to_exactly_the_116_golden_keys) {
  std::set<std::string> golden = golden_keys();
  ASSERT_EQ(golden.size(), 116u);
  CommandAccessTable t = main_table();
  std::set<std::string> resolved;
  for (const auto& [key, grants] : t.allowed) resolved.insert(key);
  EXPECT_EQ(resolved, golden);
  EXPECT_TRUE(t.denied.empty());
  EXPECT_TRUE(t.command_scopes.empty());
  // The table leaves the program's own commands unchecked; the Routing test in context_test.cpp
  // shows one of them reaching its handler without a grant.
  EXPECT_FALSE(t.check_own_commands);
}

TEST(AccessTable, only_the_opener_has_a_global_scope_of_four_url_patterns_in_order) {
  CommandAccessTable t = main_table();
  ASSERT_EQ(t.global_scopes.size(), 1u);
  const AccessScope& s = t.global_scopes.at("opener");
  // JSON arrays compare element by element, so the order of the patterns counts as well as their
  // content.
  Json expected =
      Json::array({{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}});
  EXPECT_EQ(Json(s.allow), expected);
  EXPECT_TRUE(s.deny.empty());
}

// Keys reached by both "core:default" and the repeated core defaults hold two grants.
TEST(AccessTable, keys_reached_twice_hold_two_identical_grants_to_main_in_the_local_context) {
  // Maps the area name as it appears in a command key to the number of grants each of its keys
  // must hold. Here the names lack the "core:" prefix that the catalogue uses.
  const std::map<std::string, std::size_t> grants_per_area = {
      {"app", 2},       {"autostart", 1},    {"event", 2},   {"image", 1},   {"log", 1},
      {"menu", 2},      {"notification", 1}, {"opener", 1},  {"path", 2},    {"process", 1},
      {"resources", 2}, {"tray", 2},         {"updater", 1}, {"webview", 1}, {"window", 2}};
  std::size_t total = 0;
  for (const auto& [key, grants] : main_table().allowed) {
    // "plugin:" is 7 characters long. In "plugin:opener|open_path" the bar is at index 13, so 13 -
    // 7 = 6 characters are taken and the area is "opener".
    std::string area = key.substr(7, key.find('|') - 7);
    ASSERT_TRUE(grants_per_area.count(area)) << key;
    EXPECT_EQ(grants.size(), grants_per_area.at(area)) << key;
    total += grants.size();
    for (const auto& g : grants) {
      EXPECT_FALSE(g.scope_id.has_value()) << key;
      EXPECT_EQ(g.windows, std::vector<std::string>{"main"}) << key;
      EXPECT_TRUE(g.webviews.empty()) << key;
      EXPECT_TRUE(g.local) << key;
    }
  }
  // Each of the 116 keys holds one or two grants, so a total of 195 means that 79 keys hold two
  // and 37 hold one.
  EXPECT_EQ(total, 195u);
}

TEST(PermissionCatalogue, holds_the_sixteen_areas_in_order_with_their_permission_counts) {
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"autostart", 6},     {"core", 0},          {"core:app", 28},     {"core:event", 8},
      {"core:image", 10},   {"core:menu", 44},    {"core:path", 16},    {"core:resources", 2},
      {"core:tray", 22},    {"core:webview", 36}, {"core:window", 152}, {"log", 2},
      {"notification", 32}, {"opener", 7},        {"process", 4},       {"updater", 8}};
  PermissionCatalogue cat = permission_catalogue();
  // An assertion that stops the test, because the loop below indexes both lists by the same
  // position.
  ASSERT_EQ(cat.areas().size(), expected.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(cat.areas()[i].first, expected[i].first);
    EXPECT_EQ(cat.areas()[i].second.permissions.size(), expected[i].second) << expected[i].first;
    total += cat.areas()[i].second.permissions.size();
  }
  // 188 commands with an allow and a deny permission each make 376, and the opener's
  // allow-default-urls, which has no partner, makes 377.
  EXPECT_EQ(total, 377u);
}

// Checks the rule in both directions: the identifier must follow from the command name, and the
// opposite permission must exist. An area such as "core" with no permissions passes the inner loop
// without a check and is covered by the test of the default sets.
TEST(PermissionCatalogue, every_permission_names_one_command_by_the_naming_rule) {
  PermissionCatalogue cat = permission_catalogue();
  std::size_t commands = 0;
  for (const auto& [name, area] : cat.areas()) {
    EXPECT_EQ(area.default_set.identifier, "default");
    EXPECT_EQ(area.default_set.description, "");
    EXPECT_TRUE(area.sets.empty()) << name;
    EXPECT_FALSE(area.global_scope_schema.has_value()) << name;
    for (const auto& [id, p] : area.permissions) {
      EXPECT_EQ(p.identifier, id);
      EXPECT_FALSE(p.description || p.platforms || p.version) << id;
      // This one carries a scope instead of a command, so the rule cannot hold for it; the next
      // test checks it by itself.
      if (id == "allow-default-urls") continue;
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // prefix test.
      bool allow = id.rfind("allow-", 0) == 0;
      const auto& named = allow ? p.allowed : p.denied;
      const auto& other = allow ? p.denied : p.allowed;
      ASSERT_EQ(named.size(), 1u) << name << " " << id;
      EXPECT_TRUE(other.empty()) << id;
      EXPECT_FALSE(p.scope_allow || p.scope_deny) << id;
      std::string tail = named[0];
      // Commands use underscores and identifiers hyphens: "open_path" becomes "open-path", giving
      // "allow-open-path" and "deny-open-path".
      std::replace(tail.begin(), tail.end(), '_', '-');
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + tail);
      // Its partner exists and names the same command.
      std::string partner = (allow ? "deny-" : "allow-") + tail;
      ASSERT_TRUE(area.permissions.count(partner)) << partner;
      // Counting the allow side alone counts each command once, since the partner was just found.
      if (allow) ++commands;
    }
  }
  EXPECT_EQ(commands, 188u);
  const AccessPermission& help = cat.area("core:menu")->permissions.at("allow-set-as-help-menu-for-nsapp");
  EXPECT_EQ(help.allowed, std::vector<std::string>{"set_as_help_menu_for_nsapp"});
}

TEST(PermissionCatalogue, the_opener_default_urls_names_no_command_and_carries_the_scope) {
  PermissionCatalogue cat = permission_catalogue();
  const AreaPermissions* opener = cat.area("opener");
  ASSERT_NE(opener, nullptr);
  const AccessPermission& p = opener->permissions.at("allow-default-urls");
  EXPECT_TRUE(p.allowed.empty());
  EXPECT_TRUE(p.denied.empty());
  ASSERT_TRUE(p.scope_allow.has_value());
  EXPECT_EQ(p.scope_allow->size(), 4u);
  EXPECT_FALSE(p.scope_deny.has_value());
  EXPECT_EQ(opener->default_set.members,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
}

// Outside the four listed areas, the default set must be as large as the number of allow
// permissions. The opener has four of these but lists three: allow-open-path is left out, which is
// why "plugin:opener|open_path" is among the refused commands further down.
TEST(PermissionCatalogue, default_sets_are_partial_only_for_webview_app_window_and_opener) {
  PermissionCatalogue cat = permission_catalogue();
  const std::map<std::string, std::size_t> partial = {
      {"core:webview", 4}, {"core:app", 7}, {"core:window", 26}, {"opener", 3}};
  for (const auto& [name, area] : cat.areas()) {
    // The set of "core" names the default sets of other areas instead of permissions of its own,
    // so the count does not apply; it is checked after the loop.
    if (name == "core") continue;
    std::size_t allows = 0;
    for (const auto& [id, p] : area.permissions) allows += id.rfind("allow-", 0) == 0;
    std::size_t members = area.default_set.members.size();
    if (partial.count(name)) {
      EXPECT_EQ(members, partial.at(name)) << name;
    } else {
      EXPECT_EQ(members, allows) << name;
    }
  }
  const AreaPermissions* core = cat.area("core");
  EXPECT_TRUE(core->permissions.empty());
  EXPECT_EQ(core->default_set.members.size(), 9u);
  EXPECT_EQ(core->default_set.members.front(), "core:path:default");
  // The updater lists install before download-and-install.
  EXPECT_EQ(cat.area("updater")->default_set.members,
            (std::vector<std::string>{"allow-check", "allow-download", "allow-install",
                                      "allow-download-and-install"}));
}

// Covers an unknown permission, an unknown area, a name without an area and a window pattern whose
// class is not closed. Each panics while the table is resolved, so a mistyped grant cannot pass as
// a command that is merely refused later.
TEST(AccessTable, a_grant_naming_what_the_catalogue_lacks_or_a_broken_window_pattern_fails_the_build) {
  PermissionCatalogue cat = permission_catalogue();
  EXPECT_THROW(resolve(cat, {"opener:allow-nothing"}, "main"), Panic);
  EXPECT_THROW(resolve(cat, {"nowhere:default"}, "main"), Panic);
  EXPECT_THROW(resolve(cat, {"default"}, "main"), Panic);
  EXPECT_THROW(resolve(cat, {"core:default"}, "ma[in"), Panic);
  // A single permission can be granted by its own identifier.
  CommandAccessTable t = resolve(cat, {"opener:allow-open-path"}, "main");
  ASSERT_EQ(t.allowed.size(), 1u);
  EXPECT_EQ(t.allowed.begin()->first, "plugin:opener|open_path");
}

// Varies one condition at a time, first the window label and then the origin flag. The refusal
// reads the same in both cases and does not tell which condition failed.
TEST(AccessCheck, every_granted_key_is_allowed_from_main_with_our_origin_and_refused_otherwise) {
  auto acl = main_acl();
  for (const auto& key : golden_keys()) {
    EXPECT_EQ(acl->check(key, "main", true), std::nullopt) << key;
    EXPECT_EQ(acl->check(key, "settings", true), refusal(key)) << key;
    EXPECT_EQ(acl->check(key, "main", false), refusal(key)) << key;
  }
}

TEST(AccessCheck, refuses_every_other_shell_command_with_the_exact_text) {
  // The list mixes existing commands that were not granted with malformed keys: no bar, empty
  // names, a trailing space, a capital letter, a second bar. "plugin:core:window|title" fails
  // because keys carry the area without "core:".
  auto acl = main_acl();
  for (const std::string cmd : {"plugin:window|set_size",
                                "plugin:window|close",
                                "plugin:window|create",
                                "plugin:window|destroy",
                                "plugin:window|start_dragging",
                                "plugin:window|toggle_maximize",
                                "plugin:webview|print",
                                "plugin:webview|create_webview_window",
                                "plugin:webview|set_webview_zoom",
                                "plugin:app|app_hide",
                                "plugin:app|app_show",
                                "plugin:app|default_window_icon",
                                "plugin:app|remove_data_store",
                                "plugin:opener|open_path",
                                "plugin:foo|bar",
                                "plugin:window",
                                "plugin:",
                                "plugin:|",
                                "plugin:core:window|title",
                                "plugin:window|title ",
                                "plugin:Window|title",
                                "plugin:log|log|x"}) {
    EXPECT_EQ(acl->check(cmd, "main", true), refusal(cmd)) << cmd;
  }
}

TEST(AccessCheck, the_window_label_must_match_main_exactly) {
  auto acl = main_acl();
  // Covers an empty label, another case, a longer label, a prefix, a leading space and an
  // unrelated name.
  for (const std::string label : {"", "Main", "main2", "mai", " main", "settings"}) {
    EXPECT_EQ(acl->check("plugin:window|title", label, true), refusal("plugin:window|title")) << label;
  }
  // Shell commands without a handler still pass the check; routing answers "not found".
  EXPECT_EQ(acl->check("plugin:log|log", "main", true), std::nullopt);
}

TEST(AccessCheck, the_opener_opens_only_mail_phone_and_web_links) {
  auto acl = main_acl();
  // The patterns apply from the first character and respect case, so a leading space or a
  // capitalised scheme is refused. The star also matches nothing, so a scheme with an empty rest
  // passes.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"mailto:a@b.c", true},
      {"tel:+905551112233", true},
      {"https://x", true},
      {"http://127.0.0.1:8080/a?b=c#d", true},
      {"https://", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://x", false},
      {"HTTPS://x", false},
      {" https://x", false},
      {"data:text/html,<b>x</b>", false},
      {"", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(acl->url_in_opener_scope(url), ok) << url;
}

TEST(Glob, matches_stars_marks_and_classes_and_rejects_an_unclosed_class) {
  // An empty optional marks a pattern that is itself invalid, as opposed to false for a valid one
  // that does not match. In "[]]" the first closing bracket directly follows the opening one and
  // so counts as a member of the class, not as its end.
  const std::vector<std::tuple<std::string, std::string, std::optional<bool>>> cases = {
      {"main", "main", true},     {"main", "mainx", false},
      {"main", "", false},        {"*", "", true},
      {"m*", "main", true},       {"*n", "main", true},
      {"m*x", "main", false},     {"ma?n", "main", true},
      {"ma?n", "man", false},     {"[lm]ain", "main", true},
      {"[!m]ain", "main", false}, {"[a-z]ain", "main", true},
      {"[]]", "]", true},         {"ma[in", "main", std::nullopt},
      {"[", "", std::nullopt},
  };
  for (const auto& [pattern, text, expected] : cases) {
    EXPECT_EQ(glob_match(pattern, text), expected) << pattern << " ~ " << text;
  }
}

}  // namespace
}  // namespace tarnik::app_context
