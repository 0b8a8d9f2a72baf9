// The application context: everything the shell needs to know about the application, built
// once from constants before the shell starts (build_context). The types keep the shell's
// namespace: they are what the shell is given.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tarnik::shell {

struct WindowConfig {
  std::string label;  // "main"
  std::string url;    // app path, e.g. "index.html"
  std::string title;
  int width = 800;
  int height = 600;
  bool maximized = false;
  bool resizable = true;
  bool decorations = true;
  bool center = false;
  bool visible = true;
  bool focus = true;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // empty: no update check
  std::string pubkey;                  // Base64 of the public-key file; empty: updates refused
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  UpdaterConfig updater;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// Straight-alpha RGBA, rows top to bottom.
struct Icon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

struct Asset {
  std::string key;    // the table key that was found, e.g. "/index.html"
  std::string mime;   // from the key's extension
  std::string bytes;  // decompressed content
};

// An asset as the table stores it: one brotli stream, which lives as long as its provider.
struct PackedAsset {
  std::string key;
  std::string mime;
  std::span<const std::uint8_t> brotli;
};

// Serves the embedded front end. Thread-safe; lookups decompress anew every time.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // Looks up a request path; query and fragment are ignored; misses fall back to
  // path + ".html", path + "/index.html", then "/index.html".
  virtual std::optional<Asset> get(std::string_view path) const = 0;
  // The same lookup, its stream as stored; nullopt also where the provider keeps no streams.
  virtual std::optional<PackedAsset> get_packed(std::string_view /*path*/) const { return std::nullopt; }
  virtual std::vector<std::string> keys() const = 0;
  virtual std::vector<std::string> csp_hashes(std::string_view page) const = 0;
};

// The check of the page's calls to the shell's own "plugin:" commands.
class AccessControl {
 public:
  virtual ~AccessControl() = default;
  // Empty optional: allowed. Otherwise the refusal text ("Command N not allowed by ACL").
  virtual std::optional<std::string> check(std::string_view command, std::string_view window_label,
                                           bool local_origin) const = 0;
  // Whether a URL may be opened by the opener (its global scope).
  virtual bool url_in_opener_scope(std::string_view url) const = 0;
};

struct Context {
  AppConfig config;
  PackageInfo package;
  std::optional<Icon> app_icon;
  Icon default_window_icon;
  std::shared_ptr<const AccessControl> acl;
  std::shared_ptr<const AssetProvider> assets;
};

}  // namespace tarnik::shell
