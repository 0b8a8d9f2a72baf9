// Known folders, after the XDG base-directory rules: a variable that is unset, empty or not an
// absolute path is ignored and the folder falls back to one under $HOME. Nothing is cached, so
// tests can move every folder by changing the environment.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace tarnik::platform {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  fs::path p(v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

Result<fs::path> home_dir() {
  const char* v = std::getenv("HOME");
  if (!v || !*v) return err("HOME is not set");
  fs::path p(v);
  if (!p.is_absolute()) return err("HOME is not an absolute path");
  return p;
}

Result<fs::path> xdg_dir(const char* variable, const char* under_home) {
  if (auto p = absolute_env(variable)) return *p;
  auto home = home_dir();
  if (!home) {
    const char* v = std::getenv(variable);
    if (v && *v) return err(std::string(variable) + " is not an absolute path and " + home.error());
    return std::move(home).take_error();
  }
  return *home / under_home;
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: "$HOME/rest" or an absolute path.
std::optional<fs::path> documents_from_user_dirs(const std::optional<fs::path>& home) {
  auto config = user_config_dir();
  if (!config) return std::nullopt;
  std::ifstream in(*config / "user-dirs.dirs");
  std::string line;
  static constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    std::string_view s = line;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    if (s.substr(0, kKey.size()) != kKey) continue;
    s.remove_prefix(kKey.size());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
    s = s.substr(1, s.size() - 2);
    std::string value;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size()) ++i;  // the file escapes '"', '\\', '$' and '`'
      value += s[i];
    }
    static constexpr std::string_view kHome = "$HOME";
    if (std::string_view(value).substr(0, kHome.size()) == kHome &&
        (value.size() == kHome.size() || value[kHome.size()] == '/')) {
      if (!home) return std::nullopt;
      std::string rest = value.substr(kHome.size());
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      return rest.empty() ? *home : *home / rest;
    }
    fs::path p(value);
    if (p.is_absolute()) return p;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Result<fs::path> user_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

Result<fs::path> user_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

Result<fs::path> documents_dir() {
  auto home = home_dir();
  std::optional<fs::path> home_path;
  if (home) home_path = *home;
  if (auto p = documents_from_user_dirs(home_path)) return *p;
  if (!home) return std::move(home).take_error();
  return *home / "Documents";
}

fs::path temp_dir() {
  if (auto p = absolute_env("TMPDIR")) return *p;
  return "/tmp";
}

Result<PrivateTempDir> PrivateTempDir::create(std::string_view prefix) {
  std::string name = (temp_dir() / (std::string(prefix) + "XXXXXX")).string();
  if (!::mkdtemp(name.data())) return err(std::strerror(errno));
  // mkdtemp makes a new folder or fails, but the temporary folder is shared: what is there by
  // the time we look must still be a folder of ours that no one else may enter.
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) return err(std::strerror(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::rmdir(name.c_str());
    return err(name + ": bu kullanıcıya ait özel bir klasör değil");
  }
  return PrivateTempDir(fs::path(name));
}

PrivateTempDir::~PrivateTempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace tarnik::platform
