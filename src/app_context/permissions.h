// The permission catalogue of the shell's command areas and the command access table made
// from it. Private to app_context (and its tests); the shell sees only shell::AccessControl.
//
// The catalogue is data: each area lists its commands and its default set; the allow-/deny-
// permission pair of every command follows from the naming rule. The access table is what the
// grants to window "main" resolve to through the catalogue.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_context/context.h"
#include "util/json.h"

namespace tarnik::app_context {

struct PermissionGroup {
  std::string identifier;
  std::string description;           // empty in every set, never absent
  std::vector<std::string> members;  // "allow-x" of the same area, or "area:set" of another
};

struct AccessPermission {
  std::string identifier;
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
  std::optional<std::string> description;
  std::optional<std::vector<Json>> scope_allow;
  std::optional<std::vector<Json>> scope_deny;
  std::optional<std::vector<std::string>> platforms;  // absent: every platform
  std::optional<std::string> version;
};

struct AreaPermissions {
  PermissionGroup default_set;
  std::map<std::string, AccessPermission, std::less<>> permissions;
  std::map<std::string, PermissionGroup, std::less<>> sets;  // named sets
  std::optional<Json> global_scope_schema;
};

// Areas in insertion order.
class PermissionCatalogue {
 public:
  void add(std::string area, AreaPermissions permissions);
  const AreaPermissions* area(std::string_view name) const;
  const std::vector<std::pair<std::string, AreaPermissions>>& areas() const { return areas_; }

 private:
  std::vector<std::pair<std::string, AreaPermissions>> areas_;
};

// The sixteen areas of the shell and its extensions.
PermissionCatalogue permission_catalogue();

struct AccessScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct CommandGrant {
  std::optional<std::string> scope_id;
  std::vector<std::string> windows;   // window-label glob patterns
  std::vector<std::string> webviews;  // web-view-label glob patterns
  bool local = true;                  // only the page served from our own origin
};

struct CommandAccessTable {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::string, AccessScope, std::less<>> command_scopes;
  std::map<std::string, AccessScope, std::less<>> global_scopes;  // by area name
  bool check_own_commands = false;
};

// "plugin:" + the area without "core:" + "|" + the command.
std::string command_key(std::string_view area, std::string_view command);

// The permission sets granted to window "main" ("area:set", split at the last colon).
std::vector<std::string> main_window_grants();

// Resolves granted sets through the catalogue into the access table, each reached command
// getting one grant to the window pattern, local context. An identifier the catalogue lacks, or
// a window pattern that is no glob, is a panic.
CommandAccessTable resolve(const PermissionCatalogue& catalogue, const std::vector<std::string>& grants,
                           std::string_view window_pattern);

// Glob match: '*' any run of characters, '?' one character, "[...]" a class ("[!...]" negated,
// "a-z" ranges). Answers nullopt for a malformed pattern (an unclosed class).
std::optional<bool> glob_match(std::string_view pattern, std::string_view text);

// The check of the page's "plugin:" calls over the catalogue and its table.
std::shared_ptr<const shell::AccessControl> make_access_control(PermissionCatalogue catalogue,
                                                                CommandAccessTable table);

}  // namespace tarnik::app_context
