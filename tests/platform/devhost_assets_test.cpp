// The dev host serves the front end as the asset table stores it: a client that takes brotli
// gets the table's own stream, any other the unpacked bytes, and the page, which the host
// changes, goes unpacked to both. The library compresses none of it. Plain requests over
// loopback, read to the host's close, so every header and byte is the one sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "app_context/app_context.h"
#include "app_context/assets.h"
#include "shell/shell.h"
#include "support/loopback.h"
#include "support/processes.h"
#include "support/support.h"
#include "util/ascii.h"

namespace tarnik {
namespace {

// An answer that could not be read as HTTP/1.1 keeps status 0, so the caller's check on the status
// fails rather than comparing empty texts.
struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

Answer get(int port, const std::string& path, const std::string& accept_encoding,
           const std::string& host = "127.0.0.1") {
  Answer a;
  // The connection must not be kept alive, because the end of the body is found by the host's
  // close and not by Content-Length.
  std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) + "\r\nConnection: close\r\n";
  // An empty argument leaves the header out altogether, which is a different request from one with
  // an empty Accept-Encoding value.
  if (!accept_encoding.empty()) request += "Accept-Encoding: " + accept_encoding + "\r\n";
  const std::string got = test::raw_exchange(port, request + "\r\n");
  const auto end_of_head = got.find("\r\n\r\n");
  // The prefix is 9 characters long, so the number read below starts right at the status code:
  // "HTTP/1.1 200 OK" gives 200, and atoi stops at the space.
  if (end_of_head == std::string::npos || got.compare(0, 9, "HTTP/1.1 ") != 0) return a;
  a.status = std::atoi(got.c_str() + 9);
  // Starts behind the status line. The last header's line end is end_of_head itself, so the step
  // past it makes the position end_of_head + 2 and ends the loop before the blank line.
  for (auto at = got.find("\r\n") + 2; at < end_of_head;) {
    const auto eol = got.find("\r\n", at);
    const std::string line = got.substr(at, eol - at);
    const auto colon = line.find(':');
    // Only the first colon splits name from value, so a value may hold colons. A repeated header
    // keeps its last value.
    a.headers[util::ascii_lower(line.substr(0, colon))] = line.substr(line.find_first_not_of(' ', colon + 1));
    at = eol + 2;
  }
  // The body is taken raw, with no chunk decoding, which is why the cases also insist that no
  // Transfer-Encoding was sent.
  a.body = got.substr(end_of_head + 4);
  return a;
}

// The marker lets one equality check cover both a wrong value and a missing header, and shows
// which it was when it fails.
std::string header(const Answer& a, const std::string& name) {
  auto it = a.headers.find(name);
  return it == a.headers.end() ? "<none>" : it->second;
}

TEST(DevhostAssets, a_client_that_takes_brotli_gets_the_tables_stream_others_and_the_page_get_the_bytes) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the dev host's own run under ThreadSanitizer is not what this checks";
#endif
  test::TempDir dir;
  test::private_dir(dir.path() / "run");
  // The child gets its own data, config and runtime folders below the temporary one. The TempDir
  // is declared first, so it is destroyed after the child that uses it.
  test::Child child({TARNIK_DEVHOST_EXE, "--token", "varlik"},
                    test::environment_with({"XDG_DATA_HOME=" + (dir.path() / "data").string(),
                                            "XDG_CONFIG_HOME=" + (dir.path() / "config").string(),
                                            "XDG_RUNTIME_DIR=" + (dir.path() / "run").string(),
                                            "ASAN_OPTIONS=detect_leaks=0"}));
  ASSERT_GT(child.pid(), 0);
  const int port = test::devhost_port(child);
  ASSERT_GT(port, 0) << child.output();

  const auto table = app_context::build_context(app_context::embedded_assets()).assets;
  std::string script, style;
  // The part of these names between the prefix and the extension is not fixed here, so the keys
  // are searched instead of spelled out.
  for (const auto& key : table->keys()) {
    if (key.rfind("/assets/index-", 0) == 0 && key.ends_with(".js")) script = key;
    if (key.rfind("/assets/index-", 0) == 0 && key.ends_with(".css")) style = key;
  }
  ASSERT_FALSE(script.empty());
  ASSERT_FALSE(style.empty());
  const std::string page = table->get("/index.html")->bytes;
  const std::string head = "<head>";
  const auto head_at = page.find(head);
  ASSERT_NE(head_at, std::string::npos);
  // The script goes directly behind the first head tag: "<head><title>" becomes
  // "<head><script>...</script><title>". All other bytes of the page must stay as stored.
  const std::string served_page = page.substr(0, head_at + head.size()) + "<script>" +
                                  std::string(shell::page_interface_script()) + "</script>" +
                                  page.substr(head_at + head.size());

  struct Case {
    std::string path;
    std::string accept_encoding;
    bool packed;  // the table's own stream, with Content-Encoding: br
  };
  // The encoding lists cover the parsing rules: q=0 refuses brotli although it is named, while "BR
  // ; q=0.5" accepts it despite the capitals, the spaces and a lower weight than gzip.
  const std::vector<Case> cases = {
      {script, "gzip, deflate, br", true},
      {script, "", false},
      {script, "gzip, deflate", false},
      {script, "br;q=0, gzip", false},
      {script, "gzip;q=1.0, BR ; q=0.5", true},
      {style, "br", true},
      {"/tarnik-icon.svg", "br", true},
      // The page is the host's own: unpacked, whoever asks, and not compressed again.
      {"/index.html", "gzip, deflate, br", false},
      {"/", "br", false},
      {"/no/such/screen", "br", false},
      {"/index.html", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " with Accept-Encoding \"" + c.accept_encoding + "\"");
    const auto asset = table->get(c.path);
    ASSERT_TRUE(asset);
    // Decided by the key the table found and not by the path asked for, since "/" and an unknown
    // screen path can lead to the page as well.
    const bool is_page = asset->key == "/index.html";
    const std::string expected = is_page ? served_page : asset->bytes;
    const Answer a = get(port, c.path, c.accept_encoding);
    ASSERT_EQ(a.status, 200) << child.output();
    EXPECT_EQ(header(a, "content-type"), asset->mime);
    EXPECT_EQ(header(a, "content-length"), std::to_string(a.body.size()));
    EXPECT_EQ(header(a, "transfer-encoding"), "<none>");
    // Vary is expected on the unpacked answers too: a cache must know that the same address can
    // yield another encoding for another client.
    EXPECT_EQ(header(a, "vary"), is_page ? "<none>" : "Accept-Encoding");
    if (c.packed) {
      EXPECT_EQ(header(a, "content-encoding"), "br");
      const auto stored = table->get_packed(c.path);
      ASSERT_TRUE(stored);
      // Unpacking to the right text would not be enough, since a stream compressed afresh would do
      // that too. Equal bytes show it is the stored stream.
      EXPECT_EQ(a.body,
                std::string(reinterpret_cast<const char*>(stored->brotli.data()), stored->brotli.size()));
      const auto body = std::span(reinterpret_cast<const std::uint8_t*>(a.body.data()), a.body.size());
      EXPECT_TRUE(app_context::unpack(body) == expected) << "the stream does not unpack to the file";
    } else {
      EXPECT_EQ(header(a, "content-encoding"), "<none>");
      // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the whole file
      // twice.
      EXPECT_TRUE(a.body == expected) << a.body.size() << " bytes, expected " << expected.size();
    }
  }

  // The host's own texts go out as they are too.
  const Answer refused = get(port, script, "br", "example.com");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(header(refused, "content-encoding"), "<none>");
  EXPECT_EQ(refused.body, "Forbidden\n");
}

}  // namespace
}  // namespace tarnik
