// The built-in application configuration, the embedded front end and the command access
// table, assembled into the shell's Context. Built from constants only.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app_context/context.h"

namespace tarnik::app_context {

// One brotli-compressed front-end file of the generated asset table.
struct AssetEntry {
  std::string_view key;  // application path, e.g. "/index.html"
  std::span<const std::uint8_t> brotli;
};

struct FrontEndAssets {
  std::span<const AssetEntry> entries;  // sorted by key
  std::string_view csp_hash;            // "'sha256-…'" of the script bundle
};

// The generated table compiled into this executable.
FrontEndAssets embedded_assets();

// Builds the complete context. Runs on the 8 MiB context thread; a corrupt table is fatal.
shell::Context build_context(FrontEndAssets assets);

}  // namespace tarnik::app_context
