// The run-time side of the embedded front end: unpacking the brotli streams and serving them
// by request path. Private to app_context (and its tests).
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app_context/app_context.h"

namespace tarnik::app_context {

// Unpacks one complete brotli stream into a new buffer; nullopt when the data is not exactly
// one valid stream (corrupt, truncated or followed by extra bytes).
std::optional<std::string> unpack(std::span<const std::uint8_t> brotli);

// The content type served for a table key, by its extension.
std::string_view mime_type(std::string_view key);

// The provider over a copy of the record. Checks the table first: keys sorted and unique and
// every stream unpacking; a broken table is a panic (fatal on the context thread).
std::shared_ptr<const shell::AssetProvider> make_asset_provider(const FrontEndAssets& assets);

}  // namespace tarnik::app_context
