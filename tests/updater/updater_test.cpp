// The self-update extension against a loopback update server, with a key pair made here and a
// copy of a program file in a temp folder standing in for the installed program.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "app_context/services.h"
#include "platform/platform.h"
#include "shell/updater_internal.h"
#include "support/support.h"

namespace tarnik {
namespace {

namespace fs = std::filesystem;
using test::Answer;

// Encodes bytes as padded Base64 in the standard alphabet. The length libsodium reports counts the
// closing NUL, so 32 bytes ask for 45 characters and the resize cuts the string back to the 44
// that are text. Without it the NUL would travel inside the key and signature texts.
std::string b64(const unsigned char* data, std::size_t n) {
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, n, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Every object makes its own random key pair, so a signature from one does not verify under the
// key of another.
struct KeyPair {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  KeyPair() { crypto_sign_keypair(pk, sk); }
  std::string pubkey() const { return b64(pk, sizeof pk); }  // Base64 of the 32-byte key file
  // Makes a detached signature over the raw bytes, as Base64. The length output may be null
  // because the signature size is fixed at crypto_sign_BYTES.
  std::string sign(const std::string& bytes) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         sk);
    return b64(sig, sizeof sig);
  }
};

// Serves the manifest at /tarnik/update.json and packages at /pkg (whole) and /cut (its
// Content-Length promises the whole package, the connection ends half way).
class UpdateServer {
 public:
  UpdateServer() {
    // The handlers run on the HTTP library's threads while the test thread changes the answers, so
    // they read the shared fields under mu_.
    server_.Get("/tarnik/update.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard l(mu_);
      ++manifest_requests_;
      res.status = manifest_status_;
      res.set_content(manifest_, "application/json");
    });
    server_.Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard l(mu_);
      res.set_content(package_, "application/octet-stream");
    });
    server_.Get("/cut", [this](const httplib::Request&, httplib::Response& res) {
      // The provider runs after this handler has returned and the lock is gone, so it captures its
      // own copy of the package.
      std::string bytes;
      {
        std::lock_guard l(mu_);
        bytes = package_;
      }
      res.set_content_provider(bytes.size(), "application/octet-stream",
                               [bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset == 0) sink.write(bytes.data(), bytes.size() / 2);
                                 return false;  // ends the connection before the rest
                               });
    });
    // Binding comes before the thread starts, so port_ is settled by the time url() can be called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the loop runs would be lost and the join would hang.
    if (!test::eventually([this] { return server_.is_running(); }))
      ADD_FAILURE() << "the server loop never ran";
    // Bound and listening already: early connections wait in the backlog.
  }
  // listen_after_bind returns only once the server is stopped, so the stop must come before the
  // join. A std::thread destroyed while still joinable would terminate the test program.
  ~UpdateServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The status falls back to 200 whenever it is left out, so an error status set for one answer
  // does not stick to the next.
  void set_manifest(std::string text, int status = 200) {
    std::lock_guard l(mu_);
    manifest_ = std::move(text);
    manifest_status_ = status;
  }
  void set_package(std::string bytes) {
    std::lock_guard l(mu_);
    package_ = std::move(bytes);
  }
  int manifest_requests() {
    std::lock_guard l(mu_);
    return manifest_requests_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  // Guards the manifest, its status, the package and the request count.
  std::mutex mu_;
  std::string manifest_ = "{}";
  int manifest_status_ = 200;
  std::string package_;
  int manifest_requests_ = 0;
};

// Records what the core sends through channels, each message parsed and paired with its channel
// id, in order of arrival. The other host calls do nothing, since these tests do not look at them.
class ChannelHost : public shell::Host {
 public:
  void deliver_event(const std::string&, const std::string&) override {}
  void deliver_callback(std::uint32_t id, const std::string& message) override {
    std::lock_guard l(mu_);
    messages_.emplace_back(id, Json::parse(message));
  }
  void exit(int) override {}
  void restart() override {}
  void focus_main_window() override {}
  std::optional<OJson> window_query(std::string_view, const Json&) override { return std::nullopt; }
  // Hands out a copy, so a test can walk the list without holding the lock.
  std::vector<std::pair<std::uint32_t, Json>> messages() {
    std::lock_guard l(mu_);
    return messages_;
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<std::uint32_t, Json>> messages_;
};

// Builds a manifest with a single package, under the linux-x86_64 key that the check looks up. The
// date and body are fixed, and the offer test compares them word for word.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
  OJson m = OJson::object();
  m["version"] = version;
  m["date"] = "2027-01-10T09:00:00Z";
  m["body"] = "Sürüm notları";
  m["packages"] = {{"linux-x86_64", {{"url", url}, {"signature", signature}}}};
  return dump_json(m);
}

// A small program that tells its version, padded so the download comes in many pieces.
std::string program(const std::string& version) {
  // The script exits before the padding line, so the shell has nothing to run there. With a
  // five-character version the whole is 307230 bytes, the same for 1.5.9 and 1.6.0, so only the
  // content tells the old program from the new one.
  return "#!/bin/sh\necho " + version + "\nexit 0\n#" + std::string(300 * 1024, 'x') + "\n";
}

// The unnamed stream is closed at the end of its statement, so all bytes are on disk before the
// permissions are set. They are replaced outright, which keeps the result independent of the
// umask.
void write_file(const fs::path& p, const std::string& bytes, fs::perms perms) {
  std::ofstream(p, std::ios::binary) << bytes;
  fs::permissions(p, perms);
}

// Holds everything a core points at: the host, the server and the target file. A test keeps its
// core in a local variable, so the core is released before these members are destroyed.
class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    // sodium_init gives 1 when the library is already initialised, which is the case from the
    // second test on when they share a process; only a negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    target = dir.path() / "tarnik";
    write_file(target, old_program, fs::perms(0755));
    // The default package is the 1.6.0 program, so most tests need to set only a manifest whose
    // signature fits it or deliberately does not.
    server.set_package(program("1.6.0"));
  }

  // A core with only the updater, running version 1.5.9, pointed at the test server.
  std::shared_ptr<shell::AppCore> make_core(shell::UpdaterOptions o = {}) {
    // Fills in only the options that hold no value. An option holding an empty text counts as set
    // and goes through unchanged, which is how the tests ask for no endpoint or no key.
    if (!o.target) o.target = target;
    if (!o.endpoint) o.endpoint = server.url("/tarnik/update.json");
    if (!o.pubkey) o.pubkey = keys.pubkey();
    o.ca_file = "";
    shell::Context ctx;
    ctx.package.version = "1.5.9";
    ctx.config.version = "1.5.9";
    shell::Builder b;
    b.plugin(shell::updater_plugin(std::move(o)));
    return b.build(std::move(ctx), &host, /*run_start_hooks=*/false);
  }

  // Checks, then installs the offered update through a channel with id 7.
  Answer check_and_install(shell::AppCore& core) {
    Answer offer = test::call(core, "plugin:updater|check");
    EXPECT_TRUE(offer.ok) << offer.json;
    // A refused check or a null offer is returned as it is, without an install. A null offer has
    // ok set, so a caller that must know the program was replaced has to look at the target file
    // too.
    if (!offer.ok || offer.value().is_null()) return offer;
    return test::call(core, "plugin:updater|download_and_install",
                      {{"onEvent", "__CHANNEL__:7"}, {"rid", offer.value()["rid"]}});
  }

  // Checks the bytes, the mode and the folder. The folder must list exactly one name, so a
  // download left beside the program fails the test even when the program itself is intact.
  void expect_target_untouched() {
    EXPECT_EQ(test::read_file(target), old_program);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"tarnik"}) << "a temp file was left behind";
  }

  test::TempDir dir;
  fs::path target;
  std::string old_program = program("1.5.9");
  UpdateServer server;
  KeyPair keys;
  ChannelHost host;
};

TEST(UpdaterVersions, versions_compare_by_semantic_version_precedence) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  // Numbers compare as numbers, so 1.5.10 is above 1.5.9. A leading v and build metadata do not
  // count. A pre-release ranks below its release; among pre-releases a shorter list ranks below a
  // longer one that starts with it, a numeric part ranks below a word, and beta.2 comes before
  // beta.11.
  const Case cases[] = {
      {"1.5.10", "1.5.9", 1},
      {"1.10.0", "1.9.9", 1},
      {"2.0.0", "1.99.99", 1},
      {"1.5.9", "1.5.9", 0},
      {"v1.5.9", "1.5.9", 0},
      {"1.5.9+build.3", "1.5.9", 0},
      {"1.4.99", "1.5.9", -1},
      {"1.5.9-rc.1", "1.5.9", -1},
      {"1.6.0-rc.1", "1.5.9", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
  };
  for (const auto& c : cases) {
    auto got = shell::detail::compare_versions(c.a, c.b);
    ASSERT_TRUE(got) << c.a << " vs " << c.b;
    // Only the sign is compared: a result of 5 would become 1 - 0 = 1, and -5 would become 0 - 1 =
    // -1.
    EXPECT_EQ((*got > 0) - (*got < 0), c.want) << c.a << " vs " << c.b;
    // Swapping the arguments must give the exact opposite number, not just the opposite sign.
    EXPECT_EQ(shell::detail::compare_versions(c.b, c.a).value(), -*got) << c.b << " vs " << c.a;
  }
  // Malformed versions give no result at all rather than some order: too few or too many numbers,
  // a leading zero, letters or a minus sign where a number belongs, and empty pre-release parts.
  for (const char* bad : {"", "1.5", "1.5.9.1", "01.5.9", "1.5.x", "1.5.9-", "1.5.9-rc..1", "yeni", "1.5.-1"})
    EXPECT_FALSE(shell::detail::compare_versions(bad, "1.5.9")) << bad;
}

// Fault: an empty signature text reached libsodium's Base64 decoder with a null buffer.
TEST(UpdaterKeys, the_key_and_signature_texts_are_refused_before_anything_is_verified) {
  KeyPair k;
  const std::string good_sig = k.sign("paket");
  // The first three rows pair a bad key with a good signature and the last two do the reverse, so
  // each message can have only one cause. Four Base64 characters carry three bytes, far short of a
  // 32-byte key or a 64-byte signature, so QUJD decodes but has the wrong length.
  struct Case {
    std::string pubkey, signature, expected;
  } cases[] = {
      {"", good_sig, "Güncelleme kurulamadı: güncelleme doğrulama anahtarı ayarlanmamış"},
      {"@@@@", good_sig, "Güncelleme kurulamadı: güncelleme doğrulama anahtarı geçersiz"},
      {"QUJD", good_sig, "Güncelleme kurulamadı: güncelleme doğrulama anahtarı geçersiz"},
      {k.pubkey(), "", "Güncelleme doğrulanamadı: paket imzası okunamadı"},
      {k.pubkey(), "QUJD", "Güncelleme doğrulanamadı: paket imzası okunamadı"},
  };
  for (const auto& c : cases) {
    auto keys = shell::detail::read_update_keys(c.pubkey, c.signature);
    ASSERT_FALSE(keys.ok()) << c.pubkey << " / " << c.signature;
    EXPECT_EQ(keys.error(), c.expected) << c.pubkey << " / " << c.signature;
  }
  auto keys = shell::detail::read_update_keys(k.pubkey(), good_sig);
  ASSERT_TRUE(keys.ok()) << keys.error();
  // The span only views the string's memory. A temporary string made from a literal lives until
  // the end of the full statement, so the view may be passed straight to verify_package but must
  // not be kept.
  auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  EXPECT_TRUE(shell::detail::verify_package(bytes("paket"), *keys).ok());
  // One added byte is enough for the same key and signature to be refused.
  EXPECT_EQ(shell::detail::verify_package(bytes("paketx"), *keys).error(),
            "Güncelleme doğrulanamadı: paketin imzası geçersiz; program değiştirilmedi");
}

TEST_F(Updater, a_newer_version_is_offered_with_its_record) {
  auto core = make_core();
  // 1.6.0-rc.1 is offered although it is a pre-release, because it still ranks above the running
  // 1.5.9.
  for (const char* version : {"1.5.10", "1.6.0", "v2.0.0", "1.6.0-rc.1"}) {
    std::string m = manifest(version, server.url("/pkg"), keys.sign(program("1.6.0")));
    server.set_manifest(m);
    Answer a = test::call(*core, "plugin:updater|check");
    ASSERT_TRUE(a.ok) << version << ": " << a.json;
    Json r = a.value();
    ASSERT_TRUE(r.is_object()) << version << ": " << a.json;
    EXPECT_TRUE(r["rid"].is_number_integer());
    EXPECT_EQ(r["currentVersion"], "1.5.9");
    // The version comes back as the manifest writes it, so v2.0.0 keeps its v.
    EXPECT_EQ(r["version"], version);
    EXPECT_EQ(r["date"], "2027-01-10T09:00:00Z");
    EXPECT_EQ(r["body"], "Sürüm notları");
    EXPECT_EQ(r["rawJson"], Json::parse(m));
  }

  // Optional members absent: null in the record.
  server.set_manifest(R"({"version":"1.6.0","packages":{"linux-x86_64":{"url":")" + server.url("/pkg") +
                      R"(","signature":"c2ln"}}})");
  // The signature in this manifest is far too short to be a real one, yet the update is offered:
  // the check reads the signature but leaves its verification to the install.
  Answer a = test::call(*core, "plugin:updater|check");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_TRUE(a.value()["date"].is_null());
  EXPECT_TRUE(a.value()["body"].is_null());
}

TEST_F(Updater, an_equal_or_older_version_is_not_offered) {
  auto core = make_core();
  for (const char* version : {"1.5.9", "v1.5.9", "1.5.9+build.7", "1.5.9-rc.2", "1.4.99", "0.9.0"}) {
    server.set_manifest(manifest(version, server.url("/pkg"), keys.sign(program("1.6.0"))));
    Answer a = test::call(*core, "plugin:updater|check");
    ASSERT_TRUE(a.ok) << version << ": " << a.json;
    // Having nothing newer is a successful answer of null, not an error.
    EXPECT_EQ(a.json, "null") << version;
  }
}

TEST_F(Updater, an_empty_endpoint_answers_null_without_asking_any_server) {
  shell::UpdaterOptions o;
  o.endpoint = "";
  auto core = make_core(o);
  // The manifest offers a much newer version, so a check that did ask the server would answer with
  // a record instead of null.
  server.set_manifest(manifest("9.0.0", server.url("/pkg"), keys.sign(program("9.0.0"))));
  Answer a = test::call(*core, "plugin:updater|check");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "null");
  EXPECT_EQ(server.manifest_requests(), 0);
}

TEST_F(Updater, the_build_setting_endpoint_is_used_when_nothing_overrides_it) {
  // An endpoint from the service file would take the place of the context's own, and the test
  // would then ask a server other than its own.
  if (!app_context::service_config().update_endpoint.empty())
    GTEST_SKIP() << "the machine's service file sets one";
  // The context's own endpoint and key, as the build puts them there.
  shell::Context ctx;
  ctx.package.version = "1.5.9";
  ctx.config.updater.endpoints = {server.url("/tarnik/update.json")};
  ctx.config.updater.pubkey = keys.pubkey();
  // The endpoint and key stay unset here. make_core is not used because it would fill them in and
  // hide where the updater takes them from.
  shell::UpdaterOptions o;
  o.target = target;
  o.ca_file = "";
  shell::Builder b;
  b.plugin(shell::updater_plugin(std::move(o)));
  auto core = b.build(std::move(ctx), &host, false);
  server.set_manifest(manifest("1.6.0", server.url("/pkg"), keys.sign(program("1.6.0"))));
  // Running the whole install, not just the check, shows that the context's key is used as well,
  // since the package is verified with it.
  Answer a = check_and_install(*core);
  EXPECT_TRUE(a.ok) << a.json;
  EXPECT_EQ(test::read_file(target), program("1.6.0"));
}

TEST_F(Updater, a_manifest_or_address_the_updater_cannot_use_is_refused) {
  std::string pkg = server.url("/pkg");
  std::string sig = keys.sign(program("1.6.0"));
  struct Case {
    std::string endpoint;
    std::string manifest;
    int status;
    std::string error;
  };
  std::string ep = server.url("/tarnik/update.json");
  const Case cases[] = {
      {ep, "<html>", 200, "Güncelleme bilgisi okunamadı: geçerli bir JSON nesnesi değil"},
      {ep, "[1,2]", 200, "Güncelleme bilgisi okunamadı: geçerli bir JSON nesnesi değil"},
      {ep, R"({"packages":{}})", 200, "Güncelleme bilgisi okunamadı: sürüm numarası yok"},
      {ep, manifest("1.6", pkg, sig), 200, "Güncelleme bilgisi okunamadı: sürüm numarası geçersiz (1.6)"},
      {ep, R"({"version":"1.6.0","packages":{"windows-x86_64":{"url":")" + pkg + R"(","signature":"eA=="}}})",
       200, "Güncelleme bilgisi okunamadı: bu platform için paket yok (linux-x86_64)"},
      {ep, R"({"version":"1.6.0","packages":{"linux-x86_64":{"url":")" + pkg + R"("}}})", 200,
       "Güncelleme bilgisi okunamadı: paket adresi veya imzası eksik"},
      {ep, manifest("1.6.0", "http://updates.example.com/pkg", sig), 200,
       "Güncelleme paketi adresi kabul edilmiyor: yalnızca HTTPS kullanılabilir"},
      {ep, manifest("1.6.0", "file:///bin/sh", sig), 200,
       "Güncelleme paketi adresi kabul edilmiyor: yalnızca HTTPS kullanılabilir"},
      {ep, "bulunamadı", 404, "Güncelleme sunucusu beklenmeyen bir yanıt verdi: HTTP 404"},
      {"http://updates.example.com/tarnik/update.json", "", 200,
       "Güncelleme adresi kabul edilmiyor: yalnızca HTTPS kullanılabilir (HTTP yalnızca bu bilgisayarda)"},
  };
  for (const auto& c : cases) {
    shell::UpdaterOptions o;
    o.endpoint = c.endpoint;
    // The endpoint is fixed when a core is built, so every row needs a new one.
    auto core = make_core(o);
    server.set_manifest(c.manifest, c.status);
    Answer a = test::call(*core, "plugin:updater|check");
    // Tells a command that gave no answer apart from one that answered with an error.
    ASSERT_TRUE(a.answered) << c.manifest;
    EXPECT_FALSE(a.ok) << c.manifest << ": " << a.json;
    EXPECT_EQ(a.error(), c.error) << c.manifest;
  }
}

TEST_F(Updater, a_verified_package_replaces_the_program_and_reports_its_progress_in_order) {
  auto core = make_core();
  std::string fresh = program("1.6.0");
  server.set_manifest(manifest("1.6.0", server.url("/pkg"), keys.sign(fresh)));
  Answer done = check_and_install(*core);
  ASSERT_TRUE(done.ok) << done.json;
  EXPECT_EQ(done.json, "null");

  EXPECT_EQ(test::read_file(target), fresh);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "a temp file was left behind";
  // The installed file runs as a program.
  auto run = test::run_process({target.string()}, {});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "1.6.0\n");

  // Read once the install has answered, so the last message must have been delivered by then.
  auto messages = host.messages();
  ASSERT_GE(messages.size(), 4u);  // Started, at least two pieces, Finished
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const auto& [id, m] = messages[i];
    EXPECT_EQ(id, 7u);
    // The expected event follows from the position alone: with four messages, index 0 is Started,
    // 1 and 2 are Progress and 3 is Finished.
    const char* want = i == 0 ? "Started" : (i + 1 == messages.size() ? "Finished" : "Progress");
    ASSERT_EQ(m["event"], want) << i << ": " << m.dump();
    if (i == 0) {
      EXPECT_EQ(m["data"]["contentLength"], fresh.size());
    } else if (std::string(want) == "Progress") {
      // Each chunkLength is the size of that piece and not a running total, so the pieces must add
      // up to the whole package.
      sum += m["data"]["chunkLength"].get<std::uint64_t>();
    }
  }
  EXPECT_EQ(sum, fresh.size());

  // The same record cannot be installed twice; an unknown one is refused.
  Answer again =
      test::call(*core, "plugin:updater|download_and_install", {{"onEvent", "__CHANNEL__:7"}, {"rid", 1}});
  // An install uses up its record, so a second attempt needs a new check first.
  EXPECT_EQ(again.error(), "Güncelleme kaydı bulunamadı: önce güncelleme denetlenmeli");
}

TEST_F(Updater, a_record_checked_by_the_page_before_a_reload_is_gone_after_it) {
  auto core = make_core();
  std::string fresh = program("1.6.0");
  server.set_manifest(manifest("1.6.0", server.url("/pkg"), keys.sign(fresh)));
  Answer offer = test::call(*core, "plugin:updater|check");
  ASSERT_TRUE(offer.ok) << offer.json;
  // The page load has to fall between the check and the install, so check_and_install cannot be
  // used here. The id was valid a moment before, which leaves the load as the reason for the
  // refusal.
  core->page_loaded();
  Answer late = test::call(*core, "plugin:updater|download_and_install",
                           {{"onEvent", "__CHANNEL__:7"}, {"rid", offer.value()["rid"]}});
  EXPECT_EQ(late.error(), "Güncelleme kaydı bulunamadı: önce güncelleme denetlenmeli");
  expect_target_untouched();
}

TEST_F(Updater, a_package_that_does_not_verify_leaves_the_program_byte_for_byte_unchanged) {
  std::string fresh = program("1.6.0");
  // Signs the right bytes with the wrong key, so only the choice of key can cause that refusal.
  KeyPair other;
  struct Case {
    const char* what;
    std::string path;
    std::string signature;
    // No value lets make_core supply the right key, while an empty text reaches the updater as a
    // missing key.
    std::optional<std::string> pubkey;
    std::string error;
  };
  const std::string refused = "Güncelleme doğrulanamadı: paketin imzası geçersiz; program değiştirilmedi";
  // Each row spoils one thing only. The cut download carries the right signature for the whole
  // package, so its error comes from the transfer and not from verification.
  const Case cases[] = {
      {"bad signature", "/pkg", keys.sign(fresh + "x"), std::nullopt, refused},
      {"wrong key", "/pkg", other.sign(fresh), std::nullopt, refused},
      {"truncated download", "/cut", keys.sign(fresh), std::nullopt,
       "Güncelleme indirilemedi: bağlantı aktarım bitmeden kesildi"},
      {"signature not Base64", "/pkg", "***", std::nullopt,
       "Güncelleme doğrulanamadı: paket imzası okunamadı"},
      {"no key configured", "/pkg", keys.sign(fresh), std::string(),
       "Güncelleme kurulamadı: güncelleme doğrulama anahtarı ayarlanmamış"},
      {"key of the wrong length", "/pkg", keys.sign(fresh), std::string("a2V5"),
       "Güncelleme kurulamadı: güncelleme doğrulama anahtarı geçersiz"},
  };
  for (const auto& c : cases) {
    shell::UpdaterOptions o;
    o.pubkey = c.pubkey;
    auto core = make_core(o);
    server.set_manifest(manifest("1.6.0", server.url(c.path), c.signature));
    Answer a = check_and_install(*core);
    ASSERT_TRUE(a.answered) << c.what;
    EXPECT_FALSE(a.ok) << c.what;
    EXPECT_EQ(a.error(), c.error) << c.what;
    // Checked after every row, because they share one target and a leftover should be blamed on
    // the row that made it.
    expect_target_untouched();
  }
}

TEST_F(Updater, a_server_that_never_answers_gets_an_answer_within_the_time_out) {
  // A socket that listens but never accepts: the connection is made, no reply ever comes.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  // The zeroed port makes bind pick a free one; getsockname then writes it back into addr, and
  // ntohs turns it into host order for the address.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes connections for a listening socket by itself, so the connect succeeds and
  // it is the wait for a reply that has to run out.
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);

  shell::UpdaterOptions o;
  o.endpoint = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/tarnik/update.json";
  o.connect_timeout = std::chrono::milliseconds(500);
  o.check_timeout = std::chrono::milliseconds(1000);
  auto core = make_core(o);
  // The 20 seconds are far above the updater's own limits of 500 and 1000 ms, so only a real hang
  // leaves the call unanswered.
  Answer a = test::call(*core, "plugin:updater|check", Json::object(), /*timeout_s=*/20);
  ::close(fd);
  // The socket is closed before this point, so a failed assertion, which leaves the test at once,
  // does not leak it.
  ASSERT_TRUE(a.answered) << "the check hung";
  EXPECT_EQ(a.error(), "Güncelleme sunucusuna ulaşılamadı: zaman aşımı");
}

}  // namespace
}  // namespace tarnik
