// The self-update extension's inner parts, exposed for the window (restart) and for tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace tarnik::shell {

// What the updater works with. Unset values come from the installation service file, then
// from the context's build settings; the target is the installed program.
struct UpdaterOptions {
  std::optional<std::filesystem::path> target;  // the file an update replaces
  std::optional<std::string> endpoint;          // full URL of the manifest; empty: no update check
  std::optional<std::string> pubkey;            // Base64 of the public-key file
  std::optional<std::string> ca_file;           // extra CA bundle for HTTPS
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds check_timeout{30'000};
  std::chrono::milliseconds download_timeout{30 * 60'000};
  std::uint64_t max_package_bytes = std::uint64_t{512} << 20;
};

Plugin updater_plugin(UpdaterOptions options);

namespace detail {

// The program file as it was when this process started (/proc/self/exe, resolved once before
// main). After an update has been renamed over it, /proc/self/exe names the old, deleted file;
// this path names the new one.
const std::filesystem::path& installed_program_path();

// Semantic-version precedence: <0, 0 or >0; nullopt when either text is not a version.
// A leading "v" is accepted, build metadata ignored.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace detail

}  // namespace tarnik::shell
