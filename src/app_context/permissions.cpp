// The permission catalogue as data, its resolution into the command access table, and the
// check of the page's calls against that table.
#include "app_context/permissions.h"

#include <algorithm>

#include "util/panic.h"

namespace tarnik::app_context {

namespace {

// One row per area: every command (snake_case) and the default set's members in their order.
struct AreaRow {
  // Doubles as the prefix of set names and, through command_key, as part of each command's table
  // key.
  const char* name;
  // Separated by spaces. permission_catalogue turns each name into a pair of permissions, so
  // "is_enabled" yields "allow-is-enabled" and "deny-is-enabled". An area with an empty string
  // here gets no command permissions and can only bundle sets of other areas.
  const char* commands;
  // Permission ids with dashes, looked up in the same area, or "area:set" names that lead to
  // another area. A name that matches nothing is not noticed while the catalogue is built; it
  // panics in resolve once a grant reaches it.
  const char* defaults;
};

// Long lists are split over adjacent literals that the language joins without a separator, so each
// piece but the last must end in a space. Without it two names would fuse into one unknown name.
constexpr AreaRow kAreas[] = {
    {"autostart", "disable enable is_enabled", "allow-enable allow-disable allow-is-enabled"},
    {"core", "",
     "core:path:default core:event:default core:window:default core:webview:default core:app:default "
     "core:image:default core:resources:default core:menu:default core:tray:default"},
    {"core:app",
     "app_hide app_show bundle_type default_window_icon fetch_data_store_identifiers identifier name "
     "register_listener remove_data_store remove_listener set_app_theme set_dock_visibility zelmar_version "
     "version",
     "allow-version allow-name allow-zelmar-version allow-identifier allow-bundle-type "
     "allow-register-listener "
     "allow-remove-listener"},
    {"core:event", "emit emit_to listen unlisten", "allow-listen allow-unlisten allow-emit allow-emit-to"},
    {"core:image", "from_bytes from_path new rgba size",
     "allow-new allow-from-bytes allow-from-path allow-rgba allow-size"},
    {"core:menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
     "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
     "set_as_windows_menu_for_nsapp "
     "set_checked set_enabled set_icon set_text text",
     "allow-new allow-append allow-prepend allow-insert allow-remove allow-remove-at allow-items allow-get "
     "allow-popup allow-create-default allow-set-as-app-menu allow-set-as-window-menu allow-text "
     "allow-set-text "
     "allow-is-enabled allow-set-enabled allow-set-accelerator allow-set-as-windows-menu-for-nsapp "
     "allow-set-as-help-menu-for-nsapp allow-is-checked allow-set-checked allow-set-icon"},
    {"core:path", "basename dirname extname is_absolute join normalize resolve resolve_directory",
     "allow-resolve-directory allow-resolve allow-normalize allow-join allow-dirname allow-extname "
     "allow-basename allow-is-absolute"},
    {"core:resources", "close", "allow-close"},
    {"core:tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_menu set_show_menu_on_left_click "
     "set_temp_dir_path set_title set_tooltip set_visible",
     "allow-new allow-get-by-id allow-remove-by-id allow-set-icon allow-set-menu allow-set-tooltip "
     "allow-set-title allow-set-visible allow-set-temp-dir-path allow-set-icon-as-template "
     "allow-set-show-menu-on-left-click"},
    {"core:webview",
     "clear_all_browsing_data create_webview create_webview_window get_all_webviews internal_toggle_devtools "
     "print reparent set_webview_auto_resize set_webview_background_color set_webview_focus "
     "set_webview_position set_webview_size set_webview_zoom webview_close webview_hide webview_position "
     "webview_show webview_size",
     "allow-get-all-webviews allow-webview-position allow-webview-size allow-internal-toggle-devtools"},
    {"core:window",
     "available_monitors center close create current_monitor cursor_position destroy get_all_windows hide "
     "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable is_decorated "
     "is_enabled "
     "is_focused is_fullscreen is_maximizable is_maximized is_minimizable is_minimized is_resizable "
     "is_visible "
     "maximize minimize monitor_from_point outer_position outer_size primary_monitor request_user_attention "
     "scale_factor set_always_on_bottom set_always_on_top set_background_color set_badge_count "
     "set_badge_label set_closable set_content_protected set_cursor_grab set_cursor_icon set_cursor_position "
     "set_cursor_visible set_decorations set_effects set_enabled set_focus set_focusable set_fullscreen "
     "set_icon set_ignore_cursor_events set_max_size set_maximizable set_min_size set_minimizable "
     "set_overlay_icon set_position set_progress_bar set_resizable set_shadow set_simple_fullscreen set_size "
     "set_size_constraints set_skip_taskbar set_theme set_title set_title_bar_style "
     "set_visible_on_all_workspaces show start_dragging start_resize_dragging theme title toggle_maximize "
     "unmaximize unminimize",
     "allow-get-all-windows allow-scale-factor allow-inner-position allow-outer-position allow-inner-size "
     "allow-outer-size allow-is-fullscreen allow-is-minimized allow-is-maximized allow-is-focused "
     "allow-is-decorated allow-is-resizable allow-is-maximizable allow-is-minimizable allow-is-closable "
     "allow-is-visible allow-is-enabled allow-title allow-current-monitor allow-primary-monitor "
     "allow-monitor-from-point allow-available-monitors allow-cursor-position allow-theme "
     "allow-is-always-on-top allow-internal-toggle-maximize"},
    {"log", "log", "allow-log"},
    {"notification",
     "batch cancel check_permissions create_channel delete_channel get_active get_pending "
     "is_permission_granted list_channels notify permission_state register_action_types register_listener "
     "remove_active request_permission show",
     "allow-is-permission-granted allow-request-permission allow-notify allow-register-action-types "
     "allow-register-listener allow-cancel allow-get-pending allow-remove-active allow-get-active "
     "allow-check-permissions allow-show allow-batch allow-list-channels allow-delete-channel "
     "allow-create-channel allow-permission-state"},
    {"opener", "open_path open_url reveal_item_in_dir",
     "allow-open-url allow-reveal-item-in-dir allow-default-urls"},
    {"process", "exit restart", "allow-exit allow-restart"},
    {"updater", "check download download_and_install install",
     "allow-check allow-download allow-install allow-download-and-install"},
};

// The URL patterns the opener may open; the one permission that carries a scope.
constexpr const char* kOpenerUrls[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// Splits at spaces. Empty pieces are dropped, so leading, trailing or doubled spaces add no words,
// and an empty string gives an empty list.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = s.find(' ', i);
    if (j == std::string_view::npos) j = s.size();
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Commands are spelled with underscores and permission ids with dashes; this makes the second from
// the first, "emit_to" becoming "emit-to".
std::string dashed(std::string s) {
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// Bounds the recursion, so that a set which reaches itself through its members ends in a panic and
// not in an exhausted stack. The built-in data stays far below it: "core:default" is depth 0, its
// member "core:path:default" depth 1 and that set's "allow-join" depth 2.
constexpr std::size_t kMaxSetDepth = 8;

// Walks from set names down to single permissions and enters the same grant in the table for every
// command they name. grant_set and grant_member call each other until a member is a plain
// permission, which grant_permission then records.
class Resolver {
 public:
  // Catalogue and table are held by reference and must outlive the resolver; the grant is its own
  // copy, so later changes to the caller's object have no effect.
  Resolver(const PermissionCatalogue& catalogue, CommandAccessTable& table, CommandGrant grant)
      : catalogue_(catalogue), table_(table), grant_(std::move(grant)) {}

  // A set named "area:set" (split at the last colon).
  void grant_set(std::string_view qualified, std::size_t depth = 0) {
    // The last colon is the right one because area names may contain colons themselves:
    // "core:path:default" is the set "default" of the area "core:path", not "path:default" of
    // "core".
    auto colon = qualified.rfind(':');
    if (colon == std::string_view::npos) panic("permission set without an area: " + std::string(qualified));
    grant_member(qualified.substr(0, colon), qualified.substr(colon + 1), depth);
  }

 private:
  // Resolves one id within one area. Sets are tried before permissions, so a set hides a
  // permission of the same name. An unknown area or id panics: a misspelt grant stops the start
  // instead of silently leaving a command refused.
  void grant_member(std::string_view area_name, std::string_view id, std::size_t depth) {
    if (depth > kMaxSetDepth) panic("permission sets nest too deeply at " + std::string(id));
    const AreaPermissions* area = catalogue_.area(area_name);
    if (!area) panic("unknown permission area " + std::string(area_name));
    const PermissionGroup* set = nullptr;
    if (id == area->default_set.identifier) {
      set = &area->default_set;
    } else if (auto it = area->sets.find(id); it != area->sets.end()) {
      set = &it->second;
    }
    if (set) {
      for (const auto& m : set->members) {
        // A colon marks a set that brings its own area, as in "core:event:default"; a bare id such
        // as "allow-listen" stays in the area at hand. Both ways count one level deeper.
        if (m.find(':') != std::string::npos) {
          grant_set(m, depth + 1);
        } else {
          grant_member(area_name, m, depth + 1);
        }
      }
      return;
    }
    auto it = area->permissions.find(id);
    if (it == area->permissions.end()) {
      panic("unknown permission " + std::string(area_name) + ":" + std::string(id));
    }
    grant_permission(area_name, it->second);
  }

  void grant_permission(std::string_view area_name, const AccessPermission& p) {
    // The table maps a command key to a list of grants, and repeats are not filtered. The main
    // window is granted both "core:default" and "core:path:default", so each default path command
    // gets the same grant twice; the checks ask only whether one grant matches, so the answer is
    // the same.
    for (const auto& c : p.allowed) table_.allowed[command_key(area_name, c)].push_back(grant_);
    for (const auto& c : p.denied) table_.denied[command_key(area_name, c)].push_back(grant_);
    // A scope on a permission that names no command applies to its whole area.
    if (p.allowed.empty() && p.denied.empty() && (p.scope_allow || p.scope_deny)) {
      // Creates the area's entry on first use, and further scoped permissions of that area add to
      // it.
      AccessScope& scope = table_.global_scopes[std::string(area_name)];
      // Values already present are skipped, so reaching a permission by two routes does not
      // lengthen the scope.
      auto merge = [](std::vector<Json>& into, const std::optional<std::vector<Json>>& from) {
        if (!from) return;
        for (const auto& v : *from) {
          if (std::find(into.begin(), into.end(), v) == into.end()) into.push_back(v);
        }
      };
      merge(scope.allow, p.scope_allow);
      merge(scope.deny, p.scope_deny);
    }
  }

  const PermissionCatalogue& catalogue_;
  CommandAccessTable& table_;
  CommandGrant grant_;
};

bool grant_matches(const CommandGrant& g, std::string_view window_label, bool local_origin) {
  // Every grant is local; remote grants (with URL patterns) do not exist here.
  if (!g.local || !local_origin) return false;
  // A pattern that glob_match rejects counts as no match. resolve refuses such a pattern
  // beforehand, so grants made there do not depend on this.
  return std::any_of(g.windows.begin(), g.windows.end(),
                     [&](const std::string& p) { return glob_match(p, window_label).value_or(false); });
}

// An empty list matches nothing.
bool any_grant_matches(const std::vector<CommandGrant>& grants, std::string_view window_label, bool local) {
  return std::any_of(grants.begin(), grants.end(),
                     [&](const CommandGrant& g) { return grant_matches(g, window_label, local); });
}

// '*' is any text; every other character stands for itself.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  // Greedy matching with one point of return: star is the position of the latest '*', mark the
  // text position where its run currently ends. For "a*bc" on "abbc", the star first takes
  // nothing, 'b' matches and 'c' meets the second 'b'; the star then takes one character and "bc"
  // fits the rest. Going back to the latest star is enough, so there is no recursion.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Let the latest star swallow one more character and try the rest of the pattern again from
      // there.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The whole text is used up here, so leftover pattern other than stars means a mismatch: "tel:*"
  // accepts "tel:" but not "tel".
  return p == pattern.size();
}

// Values that are not objects, or have no text under "url", are passed over and match nothing.
bool scope_has_url(const std::vector<Json>& values, std::string_view url) {
  return std::any_of(values.begin(), values.end(), [&](const Json& v) {
    if (!v.is_object()) return false;
    auto it = v.find("url");
    return it != v.end() && it->is_string() && wildcard_match(it->get_ref<const std::string&>(), url);
  });
}

// Answers from the resolved table alone and changes nothing after construction.
class Acl final : public shell::AccessControl {
 public:
  Acl(PermissionCatalogue catalogue, CommandAccessTable table)
      : catalogue_(std::move(catalogue)), table_(std::move(table)) {}

  // The command must come in the form command_key builds, such as "plugin:path|join", since it is
  // looked up as it stands. The order of the two lookups matters: a matching denial refuses even
  // where a grant allows the command too.
  std::optional<std::string> check(std::string_view command, std::string_view window_label,
                                   bool local_origin) const override {
    static constexpr std::string_view kPrefix = "plugin:";
    // The program's own commands are outside the table (routing never asks for them).
    if (command.substr(0, kPrefix.size()) != kPrefix && !table_.check_own_commands) return std::nullopt;
    auto refused = [&] { return "Command " + std::string(command) + " not allowed by ACL"; };
    if (auto it = table_.denied.find(command);
        it != table_.denied.end() && any_grant_matches(it->second, window_label, local_origin)) {
      return refused();
    }
    // A command without an entry is refused like one whose grants do not fit, so a new command
    // stays closed until a permission for it is granted.
    auto it = table_.allowed.find(command);
    if (it == table_.allowed.end() || !any_grant_matches(it->second, window_label, local_origin)) {
      return refused();
    }
    return std::nullopt;
  }

  // Without an "opener" scope no URL may be opened, and a deny pattern outweighs an allow pattern.
  bool url_in_opener_scope(std::string_view url) const override {
    auto it = table_.global_scopes.find("opener");
    if (it == table_.global_scopes.end()) return false;
    return scope_has_url(it->second.allow, url) && !scope_has_url(it->second.deny, url);
  }

 private:
  PermissionCatalogue catalogue_;  // kept beside the table it was resolved from
  CommandAccessTable table_;
};

}  // namespace

// Does not look for an existing area of that name; of two equal names, area() finds the one added
// first.
void PermissionCatalogue::add(std::string area, AreaPermissions permissions) {
  areas_.emplace_back(std::move(area), std::move(permissions));
}

// The pointer leads into the catalogue and must not outlive it; null means that there is no such
// area.
const AreaPermissions* PermissionCatalogue::area(std::string_view name) const {
  for (const auto& [n, a] : areas_) {
    if (n == name) return &a;
  }
  return nullptr;
}

// Expands kAreas into permissions. Ids use dashes, while the allowed and denied lists keep the
// command's own spelling, because command_key needs the name as the page calls it.
PermissionCatalogue permission_catalogue() {
  PermissionCatalogue cat;
  for (const AreaRow& row : kAreas) {
    AreaPermissions area;
    area.default_set = {"default", "", words(row.defaults)};
    for (const auto& cmd : words(row.commands)) {
      std::string tail = dashed(cmd);
      AccessPermission allow;
      allow.identifier = "allow-" + tail;
      allow.allowed = {cmd};
      AccessPermission deny;
      deny.identifier = "deny-" + tail;
      deny.denied = {cmd};
      area.permissions.emplace(allow.identifier, std::move(allow));
      area.permissions.emplace(deny.identifier, std::move(deny));
    }
    // This permission names no command, which is what makes grant_permission store its patterns as
    // the scope of the whole area, where url_in_opener_scope looks for them. With a command in its
    // lists the scope would not be recorded.
    if (std::string_view(row.name) == "opener") {
      AccessPermission urls;
      urls.identifier = "allow-default-urls";
      urls.scope_allow.emplace();
      for (const char* u : kOpenerUrls) urls.scope_allow->push_back(Json{{"url", u}});
      area.permissions.emplace(urls.identifier, std::move(urls));
    }
    cat.add(row.name, std::move(area));
  }
  return cat;
}

// Drops a leading "core:", so ("core:path", "join") gives "plugin:path|join" and ("log", "log")
// gives "plugin:log|log". Building the table and checking calls rest on this one form.
std::string command_key(std::string_view area, std::string_view command) {
  static constexpr std::string_view kCore = "core:";
  if (area.substr(0, kCore.size()) == kCore) area.remove_prefix(kCore.size());
  return "plugin:" + std::string(area) + "|" + std::string(command);
}

// Each entry must be a set name with its area. Several core areas are listed again although
// "core:default" already contains them; "core:image" and "core:webview" come in only through it.
std::vector<std::string> main_window_grants() {
  return {"core:default",       "autostart:default",   "log:default",      "notification:default",
          "opener:default",     "process:default",     "updater:default",  "core:path:default",
          "core:event:default", "core:window:default", "core:app:default", "core:resources:default",
          "core:menu:default",  "core:tray:default"};
}

// Every grant in the list applies to the same window pattern and to local pages only. The result
// is complete on return and keeps no reference to the catalogue.
CommandAccessTable resolve(const PermissionCatalogue& catalogue, const std::vector<std::string>& grants,
                           std::string_view window_pattern) {
  // The empty text serves only to test the syntax: glob_match gives nullopt for a malformed
  // pattern whatever the text, while true and false are both fine here.
  if (!glob_match(window_pattern, "").has_value())
    panic("window pattern is no glob: " + std::string(window_pattern));
  CommandAccessTable table;
  CommandGrant grant;
  grant.windows = {std::string(window_pattern)};
  grant.local = true;
  Resolver r(catalogue, table, grant);
  for (const auto& g : grants) r.grant_set(g);
  return table;
}

// Matches the whole text against '*', '?', classes such as "[a-c]" and negated ones such as
// "[!a]". Nullopt means a class that is never closed, which is kept apart from false, a valid
// pattern that does not match.
std::optional<bool> glob_match(std::string_view pattern, std::string_view text) {
  // Match one class at pattern[p] == '['; answers the index after ']' or npos when unclosed.
  auto match_class = [&](std::size_t p, char c, bool& hit) -> std::size_t {
    std::size_t i = p + 1;
    bool negate = i < pattern.size() && pattern[i] == '!';
    if (negate) ++i;
    bool first = true;
    hit = false;
    // A ']' in first place is a member and not the end, so "[]a]" matches ']' or 'a', and "[]" is
    // unclosed.
    while (i < pattern.size() && (first || pattern[i] != ']')) {
      first = false;
      char lo = pattern[i];
      // A range needs a character after the dash that is not the closing bracket. In "[a-c]" the
      // three characters are taken at once; in "[a-]" both 'a' and '-' stand for themselves.
      if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
        if (lo <= c && c <= pattern[i + 2]) hit = true;
        i += 3;
      } else {
        if (lo == c) hit = true;
        ++i;
      }
    }
    if (i >= pattern.size()) return std::string_view::npos;
    // Inverts the result for a negated class: for "[!a]", 'a' gives false and 'b' gives true.
    hit = hit != negate;
    return i + 1;
  };
  // Validate first, so that a malformed pattern fails whatever the text.
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    if (pattern[p] == '[') {
      bool hit = false;
      std::size_t end = match_class(p, '\0', hit);
      if (end == std::string_view::npos) return std::nullopt;
      // Steps to the closing bracket, and the loop's increment moves past it: for "[ab]x" end is
      // 4, p becomes 3 and the next round looks at 'x'. Members of a class are thus not taken for
      // the start of another.
      p = end - 1;
    }
  }
  // The same star and mark scheme as in wildcard_match, with '?' and classes each taking one
  // character.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
      continue;
    }
    if (p < pattern.size()) {
      if (pattern[p] == '?') {
        ++p;
        ++t;
        continue;
      }
      if (pattern[p] == '[') {
        bool hit = false;
        // The end is valid here because the pass above has rejected unclosed classes. On a miss p
        // stays put and control falls through to the retry below.
        std::size_t end = match_class(p, text[t], hit);
        if (hit) {
          p = end;
          ++t;
          continue;
        }
      } else if (pattern[p] == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    // With no star behind, nothing can be shifted and the mismatch is final.
    if (star == std::string_view::npos) return false;
    p = star + 1;
    t = ++mark;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Takes both objects over by value and stores them as given; the table is not compared with the
// catalogue.
std::shared_ptr<const shell::AccessControl> make_access_control(PermissionCatalogue catalogue,
                                                                CommandAccessTable table) {
  return std::make_shared<const Acl>(std::move(catalogue), std::move(table));
}

}  // namespace tarnik::app_context
