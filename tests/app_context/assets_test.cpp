// The asset table: serving by path, the fallbacks, content types, corrupt data, the real
// embedded table and the generator that makes it.
#include "app_context/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "app_context/app_context.h"
#include "support/support.h"
#include "util/panic.h"

namespace tarnik::app_context {
namespace {

namespace fs = std::filesystem;

// Packs the data in one call with quality 5 and a 22-bit window. The size variable goes in as the
// room available and comes back as the bytes written, so the buffer is cut to it afterwards. The
// result is checked with EXPECT because ASSERT would need a function returning void.
std::vector<std::uint8_t> compress(const std::string& data) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  std::size_t n = out.size();
  EXPECT_EQ(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, data.size(),
                                  reinterpret_cast<const std::uint8_t*>(data.data()), &n, out.data()),
            BROTLI_TRUE);
  out.resize(n);
  return out;
}

std::string csp_hash_of(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  // The 32 bytes of a SHA-256 digest encode to 44 characters and EVP_EncodeBlock adds a zero byte,
  // so 64 leaves room. Its return value leaves out that zero byte, and the resize drops it.
  std::string b64(64, '\0');
  b64.resize(
      static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), md, len)));
  return "'sha256-" + b64 + "'";
}

// The window bits a brotli stream declares in its first byte(s) (RFC 7932, 9.1).
int window_bits(std::span<const std::uint8_t> s) {
  // A clear lowest bit alone means 16. Otherwise the next three bits count from 17: a first byte
  // of 0x0B has the low bits 1011, so n is 5 and the window 22. Only when those three bits are
  // zero do the following three decide. The stream must not be empty.
  if ((s[0] & 1) == 0) return 16;
  int n = (s[0] >> 1) & 7;
  if (n != 0) return 17 + n;
  int m = (s[0] >> 4) & 7;
  return m == 0 ? 17 : 8 + m;
}

// A small table made at test time: the files, their streams and the entries over them.
class SmallTable {
 public:
  // The map iterates in key order, so the entries come out in the strictly rising order that the
  // provider demands. Both loops walk the same map, which is what pairs stream i with key i.
  explicit SmallTable(std::map<std::string, std::string> files) : files_(std::move(files)) {
    for (const auto& [key, data] : files_) streams_.push_back(compress(data));
    std::size_t i = 0;
    for (const auto& [key, data] : files_) entries_.push_back({key, streams_[i++]});
  }
  FrontEndAssets assets() const { return {entries_, "'sha256-test'"}; }
  const std::map<std::string, std::string>& files() const { return files_; }
  // This and entries() hand out mutable references so that a test can spoil the table before the
  // provider is made. An entry's brotli is a span over the buffer of its stream: changed bytes
  // show through it, but a stream that changes its length needs its span taken again.
  std::vector<std::vector<std::uint8_t>>& streams() { return streams_; }
  std::vector<AssetEntry>& entries() { return entries_; }

 private:
  std::map<std::string, std::string> files_;
  std::vector<std::vector<std::uint8_t>> streams_;
  std::vector<AssetEntry> entries_;
};

// Since 7 is odd, b * 7 takes all 256 values modulo 256, so each round is a reordering of the full
// byte range, shifted by the round. Forty rounds give 10240 bytes.
std::string all_bytes() {
  std::string s;
  for (int round = 0; round < 40; ++round) {
    for (int b = 0; b < 256; ++b) s += static_cast<char>((b * 7 + round) & 0xff);
  }
  return s;
}

// The corruption test addresses these by position in key order: 0 is about.html, 1 the script, 2
// the style sheet and 3 the logo. A new name that sorts among them shifts these numbers. The set
// includes an empty file and one that starts with a zero byte, whose length is therefore given
// explicitly.
std::map<std::string, std::string> sample_files() {
  return {
      {"/about.html", "<p>Hakkında</p>"},
      {"/assets/index-DtqoI4nv.js", "console.log(\"Satış tamamlandı: ğüşıöç ĞÜŞİÖÇ\");\n"},
      {"/assets/index-MQ60USTv.css", ":root{--color-primary:#3b82f6}"},
      {"/assets/logo-VjbaUGPN.png", "\x89PNG\r\n\x1a\n" + all_bytes()},
      {"/data.bin", std::string("\0\1\2", 3)},
      {"/docs/index.html", "<h1>Belgeler</h1>"},
      {"/emblem.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/empty.css", ""},
      {"/index.html", "<!doctype html><div id=\"root\"></div>"},
  };
}

// Requests each file by its exact key in both forms, unpacked and packed, and expects the same key
// and type from both. The last check wants the keys listed in the order of the table.
TEST(AssetProvider, every_file_comes_back_byte_for_byte_with_its_key_and_type) {
  SmallTable t(sample_files());
  auto p = make_asset_provider(t.assets());
  const std::map<std::string, std::string> types = {{"/about.html", "text/html"},
                                                    {"/assets/index-DtqoI4nv.js", "text/javascript"},
                                                    {"/assets/index-MQ60USTv.css", "text/css"},
                                                    {"/assets/logo-VjbaUGPN.png", "image/png"},
                                                    {"/data.bin", "application/octet-stream"},
                                                    {"/docs/index.html", "text/html"},
                                                    {"/emblem.svg", "image/svg+xml"},
                                                    {"/empty.css", "text/css"},
                                                    {"/index.html", "text/html"}};
  for (const auto& [key, data] : t.files()) {
    auto a = p->get(key);
    ASSERT_TRUE(a.has_value()) << key;
    EXPECT_EQ(a->key, key);
    EXPECT_EQ(a->bytes, data) << key;
    EXPECT_EQ(a->mime, types.at(key)) << key;
    // The stored stream, as the dev host sends it to a client that unpacks it itself.
    auto packed = p->get_packed(key);
    ASSERT_TRUE(packed.has_value()) << key;
    EXPECT_EQ(packed->key, key);
    EXPECT_EQ(packed->mime, types.at(key)) << key;
    EXPECT_EQ(unpack(packed->brotli), data) << key;
  }
  std::vector<std::string> keys;
  for (const auto& [key, data] : t.files()) keys.push_back(key);
  EXPECT_EQ(p->keys(), keys);
}

TEST(AssetProvider, query_and_fragment_are_cut_and_misses_fall_back_to_html_index_then_the_page) {
  SmallTable t(sample_files());
  auto p = make_asset_provider(t.assets());
  // The path is cut at whichever of '?' and '#' comes first. "/about" then finds "/about.html" and
  // "/docs" finds "/docs/index.html", while "/docs/" gains nothing from either ending and gets the
  // root page. "/ABOUT.html" does the same, because keys respect case.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/assets/logo-VjbaUGPN.png?v=2#x", "/assets/logo-VjbaUGPN.png"},
      {"/assets/logo-VjbaUGPN.png#x?v=2", "/assets/logo-VjbaUGPN.png"},
      {"/index.html?", "/index.html"},
      {"/about", "/about.html"},
      {"/about?lang=tr", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs#part", "/docs/index.html"},
      {"/docs/", "/index.html"},
      {"/nothing/here.js", "/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"?x", "/index.html"},
      {"/ABOUT.html", "/index.html"},
  };
  for (const auto& [path, key] : cases) {
    auto a = p->get(path);
    ASSERT_TRUE(a.has_value()) << path;
    EXPECT_EQ(a->key, key) << path;
    EXPECT_EQ(a->bytes, t.files().at(key)) << path;
    // The type follows the key that was served, not the path that was asked for:
    // "/nothing/here.js" comes back as text/html.
    EXPECT_EQ(a->mime, mime_type(key)) << path;
    auto packed = p->get_packed(path);
    ASSERT_TRUE(packed.has_value()) << path;
    EXPECT_EQ(packed->key, key) << path;
  }
}

// The last fallback is an ordinary entry of the table, so a table without "/index.html" has none.
// A caller must therefore be ready for an empty result.
TEST(AssetProvider, without_a_page_an_unknown_path_finds_nothing) {
  SmallTable t(std::map<std::string, std::string>{{"/a.js", "1"}});
  auto p = make_asset_provider(t.assets());
  EXPECT_FALSE(p->get("/index.html").has_value());
  EXPECT_FALSE(p->get("/b.js").has_value());
  EXPECT_FALSE(p->get_packed("/b.js").has_value());
  EXPECT_TRUE(p->get("/a.js?x").has_value());
}

TEST(AssetProvider, every_page_gets_the_one_global_hash) {
  SmallTable t(sample_files());
  auto p = make_asset_provider(t.assets());
  EXPECT_EQ(p->csp_hashes("/index.html"), std::vector<std::string>{"'sha256-test'"});
  EXPECT_EQ(p->csp_hashes("/about.html"), std::vector<std::string>{"'sha256-test'"});
}

TEST(AssetProvider, content_types_follow_the_extension_of_the_last_path_part) {
  // Only the text after the last dot of the last part counts, in lower case: "/a.js.map" is not a
  // script, and the dot in "/a.b/c" belongs to a folder. Unlisted extensions get the general
  // binary type.
  const std::vector<std::pair<std::string, std::string>> cases = {{"/a.html", "text/html"},
                                                                  {"/a.js", "text/javascript"},
                                                                  {"/a.css", "text/css"},
                                                                  {"/a.svg", "image/svg+xml"},
                                                                  {"/a.png", "image/png"},
                                                                  {"/a.json", "application/octet-stream"},
                                                                  {"/a.HTML", "application/octet-stream"},
                                                                  {"/a.b/c", "application/octet-stream"},
                                                                  {"/noext", "application/octet-stream"},
                                                                  {"/a.js.map", "application/octet-stream"}};
  for (const auto& [key, type] : cases) EXPECT_EQ(mime_type(key), type) << key;
}

// The provider checks streams and key order when it is made, so a bad table shows at once and not
// on the first request for the damaged file.
TEST(AssetProvider, a_corrupt_or_unordered_table_is_fatal_when_the_provider_is_made) {
  struct Case {
    const char* name;
    std::function<void(SmallTable&)> spoil;
  };
  const std::vector<Case> cases = {
      {"truncated stream",
       [](SmallTable& t) {
         // Shortens only the span; the stream behind it stays whole.
         t.entries()[3].brotli = t.entries()[3].brotli.first(t.entries()[3].brotli.size() / 2);
       }},
      {"garbage bytes",
       [](SmallTable& t) {
         auto& s = t.streams()[3];
         // The first byte stays, so the stream still declares the window it was packed with and
         // the damage lies behind that.
         std::fill(s.begin() + 1, s.end(), std::uint8_t{0xff});
       }},
      {"bytes after the end",
       [](SmallTable& t) {
         auto& s = t.streams()[0];
         s.push_back(0);
         // The span is taken again because push_back can move the buffer, and the old span would
         // end before the added byte.
         t.entries()[0].brotli = s;
       }},
      {"no bytes at all", [](SmallTable& t) { t.entries()[1].brotli = {}; }},
      {"keys out of order", [](SmallTable& t) { std::swap(t.entries()[1], t.entries()[2]); }},
      {"a repeated key", [](SmallTable& t) { t.entries()[2].key = t.entries()[1].key; }},
  };
  for (const auto& c : cases) {
    // A fresh table for each case, so that the damage of one does not carry over to the next.
    SmallTable t(sample_files());
    c.spoil(t);
    EXPECT_THROW(make_asset_provider(t.assets()), Panic) << c.name;
    EXPECT_THROW(build_context(t.assets()), Panic) << c.name;
  }
  // By itself unpack reports bad data as an empty optional; it is the making of the provider that
  // turns this into a panic.
  EXPECT_FALSE(unpack(std::vector<std::uint8_t>{0x0b, 0xff, 0xff, 0xff}).has_value());
}

// The length is 8 for the opening quote and "sha256-", 44 for the base 64 digest and 1 for the
// closing quote, 53 in all. The digest covers the script as the page receives it, after unpacking,
// not the stored stream.
TEST(EmbeddedAssets, the_bundle_hash_is_53_characters_and_matches_the_unpacked_bundle) {
  FrontEndAssets a = embedded_assets();
  auto p = make_asset_provider(a);
  auto bundle = p->get("/assets/index-DtqoI4nv.js");
  ASSERT_TRUE(bundle.has_value());
  EXPECT_EQ(bundle->mime, "text/javascript");
  EXPECT_EQ(a.csp_hash.size(), 53u);
  EXPECT_EQ(a.csp_hash, csp_hash_of(bundle->bytes));
  EXPECT_EQ(p->csp_hashes("/index.html"), std::vector<std::string>{std::string(a.csp_hash)});
}

TEST(EmbeddedAssets, every_entry_is_one_stream_with_a_22_bit_window_in_key_order) {
  FrontEndAssets a = embedded_assets();
  ASSERT_FALSE(a.entries.empty());
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const AssetEntry& e = a.entries[i];
    // window_bits reads the first byte without a check, so an empty stream has to stop the test
    // here.
    ASSERT_FALSE(e.brotli.empty()) << e.key;
    EXPECT_EQ(window_bits(e.brotli), 22) << e.key;
    EXPECT_TRUE(unpack(e.brotli).has_value()) << e.key;
    EXPECT_EQ(e.key.substr(0, 1), "/");
    if (i > 0) {
      // Strictly less, so a repeated key fails as well as a wrong order.
      EXPECT_LT(a.entries[i - 1].key, e.key);
    }
  }
}

TEST(EmbeddedAssets, the_table_holds_exactly_the_files_of_the_front_end_build) {
  fs::path dist = fs::path(TARNIK_SOURCE_DIR) / "frontend" / "dist";
  // The embedded table can only be compared where the front end has been built, so elsewhere the
  // test is skipped, not failed.
  if (!fs::is_directory(dist)) GTEST_SKIP() << "no front-end build at " << dist;
  std::map<std::string, std::string> on_disk;
  for (const auto& f : fs::recursive_directory_iterator(dist)) {
    // Directories are passed over. The relative path in its generic form uses forward slashes,
    // which with the leading one gives the form of the table's keys.
    if (f.is_regular_file())
      on_disk["/" + f.path().lexically_relative(dist).generic_string()] = test::read_file(f);
  }
  auto p = make_asset_provider(embedded_assets());
  std::map<std::string, std::string> embedded;
  for (const auto& key : p->keys()) {
    auto a = p->get(key);
    ASSERT_TRUE(a.has_value()) << key;
    // Without this a key that is not found could come back as a fallback page and be compared
    // under the wrong name.
    ASSERT_EQ(a->key, key);
    embedded[key] = a->bytes;
  }
  // Equal counts, together with the check that each file on disk is embedded, leave no room for an
  // extra entry.
  EXPECT_EQ(embedded.size(), on_disk.size());
  for (const auto& [key, data] : on_disk) {
    ASSERT_TRUE(embedded.count(key)) << key;
    // Compared as a plain truth value so that a failure prints the key and not the whole content
    // of both files.
    EXPECT_TRUE(embedded[key] == data) << key << " differs from the file on disk";
  }
  for (const char* key : {"/index.html", "/assets/index-DtqoI4nv.js", "/assets/index-MQ60USTv.css",
                          "/assets/logo-VjbaUGPN.png"}) {
    EXPECT_TRUE(embedded.count(key)) << key;
  }
  EXPECT_EQ(embedded_assets().csp_hash, csp_hash_of(on_disk.at("/assets/index-DtqoI4nv.js")));
}

// The generator, run as the build runs it.
std::string embedder() { return std::string(TARNIK_BINARY_DIR) + "/tools/embed_assets/tarnik_embed_assets"; }

// The stream is a temporary and closes at the end of the statement, so the data is on disk before
// the generator is started.
void write(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

// Goes through two stages, first no build directory at all and then one that has the page but
// lacks the script. Both must exit with 1, name the command to run and leave no output file
// behind.
TEST(AssetEmbedder, a_missing_build_or_bundle_fails_with_the_way_to_make_it) {
  test::TempDir dir;
  fs::path out = dir.path() / "out.cpp";
  auto r = test::run_process({embedder(), (dir.path() / "dist").string(), out.string()}, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("run `make frontend` first"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out));

  write(dir.path() / "dist" / "index.html", "<html></html>");
  r = test::run_process({embedder(), (dir.path() / "dist").string(), out.string()}, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("index-DtqoI4nv.js is missing: run `make frontend` first"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST(AssetEmbedder, the_same_input_gives_the_same_output_with_every_file_keyed_by_its_path) {
  test::TempDir dir;
  fs::path dist = dir.path() / "dist";
  std::string bundle = "export const a = \"ğüş\";\n";
  write(dist / "assets" / "index-DtqoI4nv.js", bundle);
  write(dist / "index.html", "<html></html>");
  write(dist / "deep" / "er" / "x\"y.svg", "<svg/>");
  // Nothing here creates the folder "a", so the generator has to make the parent folder of its
  // output itself.
  fs::path out1 = dir.path() / "a" / "one.cpp", out2 = dir.path() / "two.cpp";
  ASSERT_EQ(test::run_process({embedder(), dist.string(), out1.string()}, {}).exit_code, 0);
  ASSERT_EQ(test::run_process({embedder(), dist.string(), out2.string()}, {}).exit_code, 0);
  std::string text = test::read_file(out1);
  EXPECT_EQ(text, test::read_file(out2));
  EXPECT_NE(text.find(csp_hash_of(bundle)), std::string::npos);
  // Gives the position of a text in the output. The assertions that follow rule out npos before
  // the positions are compared for order.
  auto at = [&](const std::string& s) { return text.find(s); };
  // Keys are sorted and escaped as C++ literals.
  ASSERT_NE(at("\"/assets/index-DtqoI4nv.js\", 25"), std::string::npos);
  // The number after a key is its length in bytes, with the escaped quote counted as one:
  // "/deep/er/x" has 10, the quote 1 and "y.svg" 5, which makes 16.
  ASSERT_NE(at("\"/deep/er/x\\042y.svg\", 16"), std::string::npos);
  ASSERT_NE(at("\"/index.html\", 11"), std::string::npos);
  EXPECT_LT(at("\"/assets/index-DtqoI4nv.js\", 25"), at("\"/deep/er/x\\042y.svg\", 16"));
  EXPECT_LT(at("\"/deep/er/x\\042y.svg\", 16"), at("\"/index.html\", 11"));
  // The output must not contain the input directory, or the same files built in another place
  // would give another text.
  EXPECT_EQ(text.find(dist.string()), std::string::npos);
}

}  // namespace
}  // namespace tarnik::app_context
