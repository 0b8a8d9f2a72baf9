// Serving the embedded front end. Every lookup unpacks its stream anew into the caller's
// buffer: the table is constant and small, and nothing is kept between requests, so any thread
// may look up at any time without a lock.
#include "app_context/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "util/panic.h"

namespace tarnik::app_context {

std::optional<std::string> unpack(std::span<const std::uint8_t> brotli) {
  BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!s) std::abort();  // out of memory: end at once, as for the buffer below
  std::string out;
  std::size_t avail_in = brotli.size();
  const std::uint8_t* next_in = brotli.data();
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t have = out.size();
    std::size_t want = have + 65536;
    try {
      out.resize(want);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "memory allocation of %zu bytes failed\n", want);
      std::abort();
    }
    std::size_t avail_out = want - have;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + have);
    r = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.resize(want - avail_out);
  }
  BrotliDecoderDestroyInstance(s);
  // NEEDS_MORE_INPUT here means the stream was cut short; bytes after the end are not ours.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

std::string_view mime_type(std::string_view key) {
  auto slash = key.rfind('/');
  auto dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string_view ext = key.substr(dot);
  if (ext == ".html") return "text/html";
  if (ext == ".js") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  return "application/octet-stream";
}

namespace {

class BrotliAssets final : public shell::AssetProvider {
 public:
  explicit BrotliAssets(const FrontEndAssets& assets) : assets_(assets) {}

  std::optional<shell::Asset> get(std::string_view path) const override {
    const AssetEntry* e = lookup(path);
    if (!e) return std::nullopt;
    auto bytes = unpack(e->brotli);
    if (!bytes) return std::nullopt;  // cannot happen: the table was checked at start
    return shell::Asset{std::string(e->key), std::string(mime_type(e->key)), std::move(*bytes)};
  }

  std::optional<shell::PackedAsset> get_packed(std::string_view path) const override {
    const AssetEntry* e = lookup(path);
    if (!e) return std::nullopt;
    return shell::PackedAsset{std::string(e->key), std::string(mime_type(e->key)), e->brotli};
  }

  std::vector<std::string> keys() const override {
    std::vector<std::string> out;
    for (const auto& e : assets_.entries) out.emplace_back(e.key);
    return out;
  }

  // The one global hash; no page has hashes of its own.
  std::vector<std::string> csp_hashes(std::string_view) const override {
    if (assets_.csp_hash.empty()) return {};
    return {std::string(assets_.csp_hash)};
  }

 private:
  const AssetEntry* lookup(std::string_view path) const {
    path = path.substr(0, path.find_first_of("?#"));
    const AssetEntry* e = find(path);
    if (!e) e = find(std::string(path) + ".html");
    if (!e) e = find(std::string(path) + "/index.html");
    if (!e) e = find("/index.html");
    return e;
  }

  const AssetEntry* find(std::string_view key) const {
    auto it = std::lower_bound(assets_.entries.begin(), assets_.entries.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.key < k; });
    return it != assets_.entries.end() && it->key == key ? &*it : nullptr;
  }

  FrontEndAssets assets_;
};

}  // namespace

std::shared_ptr<const shell::AssetProvider> make_asset_provider(const FrontEndAssets& assets) {
  for (std::size_t i = 0; i < assets.entries.size(); ++i) {
    const AssetEntry& e = assets.entries[i];
    if (i > 0 && !(assets.entries[i - 1].key < e.key)) {
      panic("asset table keys are not sorted and unique at " + std::string(e.key));
    }
    if (!unpack(e.brotli)) panic("corrupt brotli data in the asset table entry " + std::string(e.key));
  }
  return std::make_shared<const BrotliAssets>(assets);
}

}  // namespace tarnik::app_context
