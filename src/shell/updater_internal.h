// The self-update extension's inner parts, exposed for the window (restart) and for tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "util/json.h"
#include "util/result.h"

namespace tarnik::shell {

namespace detail {

// The program file as it was when this process started (/proc/self/exe, resolved once before
// main). After an update has been renamed over it, /proc/self/exe names the old, deleted file;
// this path names the new one.
const std::filesystem::path& installed_program_path();

// Semantic-version precedence: <0, 0 or >0; nullopt when either text is not a version.
// A leading "v" is accepted, build metadata ignored.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// What a manifest offers when its version is newer than the running one. (The check follows
// the JSON members into the library, whose moves are noexcept.)
struct ManifestOffer {  // NOLINT(bugprone-exception-escape)
  std::string version;
  std::string url;
  std::string signature;
  OJson date;  // the text, or null
  OJson body;  // the text, or null
  OJson raw;   // the whole manifest
};

// Reads a manifest's text: nullopt when it offers nothing newer than `current`, else the offer
// (its package address already checked), or the failure text.
Result<std::optional<ManifestOffer>> read_manifest(std::string_view body, std::string_view current);

// The Ed25519 key and the package's signature, decoded from their Base64.
struct UpdateKeys {
  std::vector<unsigned char> key;
  std::vector<unsigned char> signature;
};
Result<UpdateKeys> read_update_keys(std::string_view pubkey, std::string_view signature);
// Whether the package's bytes carry the signature; the failure text otherwise.
Status verify_package(std::span<const unsigned char> bytes, const UpdateKeys& keys);

}  // namespace detail

}  // namespace tarnik::shell
