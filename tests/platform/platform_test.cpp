// The platform layer: error boxes as tests see them, known folders, the installation service
// file, and the shell extensions that stand on it (autostart entry, opener scope, single
// instance).
#include "platform/platform.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "app_context/app_context.h"
#include "app_context/services.h"
#include "http/http.h"
#include "shell/shell.h"
#include "support/support.h"

namespace tarnik {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
 public:
  // Name each variable once per guard: a second entry would save the value the first one had just
  // set, and the original would be lost. The environment belongs to the whole process, so guards
  // are set up before a test starts threads.
  explicit EnvGuard(std::initializer_list<std::pair<std::string, std::optional<std::string>>> vars) {
    for (auto& [k, v] : vars) {
      const char* old = std::getenv(k.c_str());
      // The old value is copied before the change, because the pointer from getenv may no longer
      // be valid after setenv. A variable that did not exist is saved as nullopt, so it is removed
      // again later.
      saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
      set(k, v);
    }
  }
  ~EnvGuard() {
    for (auto& [k, v] : saved_) set(k, v);
  }
  // A copy would restore the old values a second time, possibly in the middle of another test.
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  // nullopt removes the variable, while an empty text sets it to empty. The folder tests need
  // both, as "unset" and "empty" are separate cases there.
  static void set(const std::string& k, const std::optional<std::string>& v) {
    if (v) {
      ::setenv(k.c_str(), v->c_str(), 1);
    } else {
      ::unsetenv(k.c_str());
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// Missing parent folders are created and an existing file is replaced. The stream is a temporary,
// so it is flushed and closed before the function returns and the code under test can read the
// file at once.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A newline at the end adds no empty entry: "a\nb\n" gives two lines. The size checks on the log
// therefore count its records exactly.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) out.push_back(line);
  return out;
}

// ---- error boxes -------------------------------------------------------------------------

TEST(ErrorDialog, a_box_appends_one_json_line_to_the_dialog_log_and_writes_title_colon_message_to_stderr) {
  TempDir dir;
  fs::path log = dir.path() / "dialogs.jsonl";
  // The log lies in a fresh folder, so only the boxes of this test can be in it.
  EnvGuard env({{"TARNIK_DIALOG_LOG", log.string()}});

  testing::internal::CaptureStderr();
  platform::show_error_dialog("Tarnik Başlatılamadı", "Sistem başlatılırken bir hata oluştu:\n\n\"ş\" yok");
  platform::show_error_dialog("Kritik Hata (Panic)", "ikinci");
  std::string err = testing::internal::GetCapturedStderr();

  // On stderr the newlines of the message are written as they are, so the first box takes three
  // lines here but a single one in the log.
  EXPECT_EQ(err,
            "Tarnik Başlatılamadı: Sistem başlatılırken bir hata oluştu:\n\n\"ş\" yok\n"
            "Kritik Hata (Panic): ikinci\n");
  auto lines = lines_of(test::read_file(log));
  ASSERT_EQ(lines.size(), 2u);
  // One line per box, keys in the order title, message; the newlines stay inside the JSON text.
  EXPECT_EQ(
      lines[0],
      R"({"title":"Tarnik Başlatılamadı","message":"Sistem başlatılırken bir hata oluştu:\n\n\"ş\" yok"})");
  // The parsed values are compared here, so this line checks the content; the exact text and key
  // order are pinned by the first line only.
  EXPECT_EQ(Json::parse(lines[1]), (Json{{"title", "Kritik Hata (Panic)"}, {"message", "ikinci"}}));
}

TEST(ErrorDialog, boxes_from_many_threads_leave_whole_lines) {
  TempDir dir;
  fs::path log = dir.path() / "dialogs.jsonl";
  EnvGuard env({{"TARNIK_DIALOG_LOG", log.string()}});
  // Captured only to keep 200 boxes out of the test output; the text is thrown away below.
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 25; ++i)
        platform::show_error_dialog("T" + std::to_string(t), std::string(500, 'x'));
    });
  }
  // All writers must be done before the log is read, or the count could be short.
  for (auto& t : threads) t.join();
  testing::internal::GetCapturedStderr();
  auto lines = lines_of(test::read_file(log));
  // 8 threads with 25 boxes each make 200. Two records mixed into each other would change this
  // count, break the JSON or give a message that is not 500 characters long.
  ASSERT_EQ(lines.size(), 200u);
  for (const auto& l : lines) EXPECT_EQ(Json::parse(l)["message"].get<std::string>().size(), 500u);
}

// ---- known folders -----------------------------------------------------------------------

struct FolderCase {
  const char* name;
  // nullopt leaves the variable unset, "" sets it to nothing. The same holds for home.
  std::optional<std::string> xdg;
  std::optional<std::string> home;
  std::string expected;  // a path, or "!" + the error text
};

// The resolver is passed as a function so that it runs anew under the environment of each case. An
// ASSERT in here ends only this helper: the remaining cases are dropped, but the calling test goes
// on.
void check_folders(const char* variable, Result<fs::path> (*resolve)(),
                   const std::vector<FolderCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one round of the loop, so the real environment is back before the next case sets
    // its own.
    EnvGuard env({{variable, c.xdg}, {"HOME", c.home}});
    auto r = resolve();
    // The expected text must not be empty, as its first character decides the branch. "!HOME is
    // not set" asks for a failure with the error "HOME is not set".
    if (c.expected.front() == '!') {
      ASSERT_FALSE(r) << r->string();
      EXPECT_EQ(r.error(), c.expected.substr(1));
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->string(), c.expected);
    }
  }
}

TEST(KnownFolders, the_data_folder_follows_the_xdg_rules_and_names_the_cause_when_it_cannot) {
  // A relative XDG_DATA_HOME is passed over silently while HOME can serve. Only when HOME is
  // missing too does the error name both causes, as in the last case.
  check_folders("XDG_DATA_HOME", platform::user_data_dir,
                {
                    {"absolute XDG_DATA_HOME wins", "/srv/data", "/home/kasa", "/srv/data"},
                    {"unset falls back to HOME", std::nullopt, "/home/kasa", "/home/kasa/.local/share"},
                    {"empty counts as unset", "", "/home/kasa", "/home/kasa/.local/share"},
                    {"relative is ignored", "data", "/home/kasa", "/home/kasa/.local/share"},
                    {"absolute without HOME", "/srv/data", std::nullopt, "/srv/data"},
                    {"nothing usable", std::nullopt, std::nullopt, "!HOME is not set"},
                    {"empty HOME", std::nullopt, "", "!HOME is not set"},
                    {"relative HOME", std::nullopt, "home/kasa", "!HOME is not an absolute path"},
                    {"relative both", "data", std::nullopt,
                     "!XDG_DATA_HOME is not an absolute path and HOME is not set"},
                });
}

TEST(KnownFolders, the_config_folder_follows_the_same_rules) {
  check_folders("XDG_CONFIG_HOME", platform::user_config_dir,
                {
                    {"absolute wins", "/srv/conf", "/home/kasa", "/srv/conf"},
                    {"unset falls back to HOME", std::nullopt, "/home/kasa", "/home/kasa/.config"},
                    {"relative is ignored", "conf", "/home/kasa", "/home/kasa/.config"},
                    {"relative HOME", std::nullopt, "kasa", "!HOME is not an absolute path"},
                });
}

TEST(KnownFolders, the_documents_folder_comes_from_user_dirs_else_home_documents) {
  TempDir dir;
  fs::path conf = dir.path() / "conf";
  struct Case {
    const char* name;
    std::optional<std::string> user_dirs;  // content of user-dirs.dirs; nullopt: no file
    std::string expected;
  };
  // The texts are what the file holds after C++ escaping. In the "escaped quote" case the file has
  // a\"b between its quotes, and the folder must come out as a"b. A relative value is treated like
  // a missing line.
  std::vector<Case> cases = {
      {"no file", std::nullopt, "/home/kasa/Documents"},
      {"home relative",
       "# comment\nXDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\nXDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"\n",
       "/home/kasa/Belgeler"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/belgeler\"\n", "/srv/belgeler"},
      {"escaped quote", "XDG_DOCUMENTS_DIR=\"$HOME/a\\\"b\"\n", "/home/kasa/a\"b"},
      {"relative value ignored", "XDG_DOCUMENTS_DIR=\"belgeler\"\n", "/home/kasa/Documents"},
      {"no documents line", "XDG_MUSIC_DIR=\"$HOME/Müzik\"\n", "/home/kasa/Documents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the folder, so one that writes no file cannot pick up the file of
    // the case before it.
    fs::remove_all(conf);
    if (c.user_dirs) write_file(conf / "user-dirs.dirs", *c.user_dirs);
    EnvGuard env({{"XDG_CONFIG_HOME", conf.string()}, {"HOME", "/home/kasa"}});
    auto r = platform::documents_dir();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->string(), c.expected);
  }
  // With neither a user-dirs file nor HOME there is nothing to build the fallback from, so this is
  // an error and not a guess. The folder is removed first because the last case left a file there.
  EnvGuard env({{"XDG_CONFIG_HOME", conf.string()}, {"HOME", std::nullopt}});
  fs::remove_all(conf);
  auto r = platform::documents_dir();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HOME is not set");
}

TEST(KnownFolders, the_temp_folder_is_an_absolute_tmpdir_else_tmp) {
  {
    EnvGuard env({{"TMPDIR", "/var/tmp/x"}});
    EXPECT_EQ(platform::temp_dir(), "/var/tmp/x");
  }
  {
    // A relative TMPDIR is no error: it is treated as if it were unset.
    EnvGuard env({{"TMPDIR", "rel"}});
    EXPECT_EQ(platform::temp_dir(), "/tmp");
  }
  {
    EnvGuard env({{"TMPDIR", std::nullopt}});
    EXPECT_EQ(platform::temp_dir(), "/tmp");
  }
}

// ---- the installation service file -------------------------------------------------------

class ServiceFile : public testing::Test {
 protected:
  // The tests control only the user's file. A system file could supply values of its own and spoil
  // the comparison with the built-in ones, so the test body is skipped where one exists.
  void SetUp() override {
    if (fs::exists("/etc/tarnik/services.json")) GTEST_SKIP() << "this machine has a system service file";
  }
  fs::path user_file() const { return dir_.path() / "tarnik" / "services.json"; }
  TempDir dir_;
  // Must stay below dir_: members are initialized in the order of declaration, and this one reads
  // dir_.path(). On the way out the environment is restored before the folder goes.
  EnvGuard env_{{{"XDG_CONFIG_HOME", dir_.path().string()}}};
};

TEST_F(ServiceFile, without_a_file_every_value_is_the_built_in_one) {
  auto cfg = app_context::load_service_config();
  // A default-constructed config serves as the reference, so the origins need not be repeated in
  // the test.
  app_context::ServiceConfig builtin;
  EXPECT_EQ(cfg.initial_admin_password, "plover58");
  EXPECT_EQ(cfg.oauth_client_id, "");
  EXPECT_EQ(cfg.trendyol_origin, builtin.trendyol_origin);
  EXPECT_EQ(cfg.update_endpoint, "");
}

TEST_F(ServiceFile, the_user_file_overrides_only_the_keys_it_names) {
  // The file mixes loopback origins over plain http, which are accepted, with a key the loader
  // does not know. That key costs only a note on stderr, and the others still take effect.
  write_file(user_file(), R"({"oauth_client_id":"abc","trendyol_origin":"http://127.0.0.7:8080",
                              "drive_upload_origin":"http://[::1]:9000","ca_file":"/tmp/ca.pem",
                              "some_future_key":"x"})");
  testing::internal::CaptureStderr();
  auto cfg = app_context::load_service_config();
  std::string err = testing::internal::GetCapturedStderr();
  app_context::ServiceConfig builtin;
  EXPECT_EQ(cfg.oauth_client_id, "abc");
  EXPECT_EQ(cfg.trendyol_origin, "http://127.0.0.7:8080");
  EXPECT_EQ(cfg.drive_upload_origin, "http://[::1]:9000");
  EXPECT_EQ(cfg.ca_file, "/tmp/ca.pem");
  EXPECT_EQ(cfg.initial_admin_password, "plover58");
  // This key is not in the file, so its built-in value must survive next to the overridden ones.
  EXPECT_EQ(cfg.hepsiburada_origin, builtin.hepsiburada_origin);
  EXPECT_NE(err.find("unknown key `some_future_key` skipped"), std::string::npos) << err;
}

TEST_F(ServiceFile, a_malformed_file_leaves_the_built_in_values_and_says_so_on_stderr) {
  struct Case {
    const char* name;
    std::string content;
    std::string cause;
  };
  // Every content carries the same marker text, which serves two checks: it must not reach the
  // config, even where its own entry is well formed, and it must not show up on stderr.
  std::vector<Case> cases = {
      {"not JSON", R"({"oauth_client_secret":"s3cr3t", )", "not valid JSON"},
      {"not an object", R"(["s3cr3t"])", "not a JSON object"},
      {"a number for a text", R"({"oauth_client_secret":"s3cr3t","oauth_client_id":5})",
       "`oauth_client_id` is not a string"},
      {"plain http to the world", R"({"oauth_client_secret":"s3cr3t","n11_origin":"http://example.com"})",
       "`n11_origin` is not an https origin"},
      {"an origin with a path",
       R"({"oauth_client_secret":"s3cr3t","oauth_token_origin":"https://x.test/token"})",
       "`oauth_token_origin` is not an https origin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(user_file(), c.content);
    testing::internal::CaptureStderr();
    auto cfg = app_context::load_service_config();
    std::string err = testing::internal::GetCapturedStderr();
    // One bad entry rejects the whole file. In the "a number for a text" case the client secret is
    // a proper string and comes first, yet it stays empty.
    EXPECT_EQ(cfg.oauth_client_secret, "");
    EXPECT_EQ(cfg.oauth_client_id, "");
    EXPECT_EQ(cfg.initial_admin_password, "plover58");
    EXPECT_NE(err.find("ignoring service file " + user_file().string() + ": " + c.cause), std::string::npos)
        << err;
    EXPECT_EQ(err.find("s3cr3t"), std::string::npos) << "the note must not quote the file";
  }
}

TEST(OriginAllowed, https_anywhere_and_plain_http_only_on_loopback_and_never_a_path) {
  struct Case {
    const char* origin;
    bool allowed;
  };
  const Case cases[] = {
      {"https://api.trendyol.com", true},
      {"https://api.n11.com:8443", true},
      {"HTTPS://Example.COM", true},
      {"https://[2001:db8::1]", true},
      {"http://127.0.0.1", true},
      {"http://127.0.0.9:8080", true},
      {"http://127.255.255.254:1", true},
      {"http://localhost:5000", true},
      {"http://LOCALHOST", true},
      {"http://[::1]:9000", true},
      {"http://[::1]", true},
      {"http://example.com", false},
      {"http://128.0.0.1", false},
      {"http://10.0.0.1", false},
      {"http://127.0.0", false},
      {"http://127.0.0.1.example.com", false},
      {"http://localhost.example.com", false},
      {"http://[::2]", false},
      {"http://[2001:db8::1]", false},
      {"https://example.com/", false},
      {"https://example.com/path", false},
      {"https://example.com?x=1", false},
      {"https://example.com#f", false},
      {"https://user@example.com", false},
      {"https://example.com:", false},
      {"https://example.com:0", false},
      {"https://example.com:65536", false},
      {"https://example.com:80a", false},
      {"https://", false},
      {"https://exa mple.com", false},
      {"ftp://example.com", false},
      {"example.com", false},
      {"", false},
  };
  // EXPECT and not ASSERT, so one wrong origin does not hide the others.
  for (const auto& c : cases) EXPECT_EQ(http::origin_allowed(c.origin), c.allowed) << c.origin;
}

// ---- shell extensions on the platform ----------------------------------------------------

std::shared_ptr<shell::AppCore> core_with(std::vector<shell::Plugin> plugins) {
  shell::Context ctx = app_context::build_context(app_context::embedded_assets());
  // The command handler answers false to every call, so whatever reply a test gets comes from the
  // plugins or the core and not from an application command.
  return std::make_shared<shell::AppCore>(std::move(ctx), std::move(plugins),
                                          [](shell::Invoke&&) { return false; });
}

TEST(AutostartExtension, enable_writes_the_autostart_entry_with_the_launch_arguments_and_disable_removes_it) {
  TempDir dir;
  // Redirects the entry into the temporary folder; without it the test would write to the
  // autostart folder of whoever runs it.
  EnvGuard env({{"XDG_CONFIG_HOME", dir.path().string()}});
  auto core = core_with({shell::autostart_plugin({"--autostart"})});
  fs::path entry = dir.path() / "autostart" / "com.tarnik.quorvex.desktop";

  EXPECT_EQ(test::call(*core, "plugin:autostart|is_enabled").json, "false");
  auto enabled = test::call(*core, "plugin:autostart|enable");
  ASSERT_TRUE(enabled.ok) << enabled.json;
  std::string text = test::read_file(entry);
  // The entry must start the running program, which here is the test binary, so the expected path
  // is read from the same process.
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  // The newline in front ties each key to the start of a line, so "Exec=" cannot be found inside a
  // longer key such as "TryExec=".
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=Tarnik\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=" + exe + " --autostart\n"), std::string::npos) << text;
  EXPECT_EQ(test::call(*core, "plugin:autostart|is_enabled").json, "true");

  ASSERT_TRUE(test::call(*core, "plugin:autostart|disable").ok);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(test::call(*core, "plugin:autostart|is_enabled").json, "false");
  // The entry is already gone at this point, so removing it must accept a missing file.
  EXPECT_TRUE(test::call(*core, "plugin:autostart|disable").ok) << "disabling twice is no error";
}

TEST(OpenerExtension, urls_outside_the_opener_scope_are_refused_before_anything_is_launched) {
  auto core = core_with({shell::opener_plugin()});
  // One address for each kind of refusal: a local file, a script and a network scheme that is not
  // on the list. All three must give the same message.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x"}) {
    auto a = test::call(*core, "plugin:opener|open_url", {{"url", url}});
    EXPECT_FALSE(a.ok) << url;
    EXPECT_EQ(a.error(), "Bu adres açılamaz: izin verilen bağlantı türlerinden değil") << url;
  }
  // A missing url is reported as an argument error that names the key, not as an address outside
  // the scope.
  EXPECT_EQ(test::call(*core, "plugin:opener|open_url").error(),
            "invalid args `url` for command `open_url`: command open_url missing required key url");
}

// The updater's own commands are covered by the updater tests.
TEST(NotificationExtension, granted_commands_without_a_handler_are_not_found) {
  // The plugin is registered, yet the call still ends as an unknown command, and the error gives
  // the full name with the plugin prefix.
  auto core = core_with({shell::notification_plugin()});
  EXPECT_EQ(test::call(*core, "plugin:notification|notify").error(),
            "Command plugin:notification|notify not found");
}

// Runs the default main context until done() or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  // The steady clock keeps the limit right even if the system time is changed during the wait.
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // FALSE makes this return at once when nothing is pending. A blocking call could wait for an
    // event that never comes, and the deadline would not be looked at again.
    g_main_context_iteration(nullptr, FALSE);
    // The short pause keeps the loop from using a whole processor while it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(SingleInstance, a_second_start_hands_its_command_line_to_the_first_and_does_not_start) {
  TempDir dir;
  // The data folder decides which copies belong together, as the end of the test shows, so a fresh
  // one keeps a running copy on the same machine out of the test.
  EnvGuard env({{"XDG_DATA_HOME", (dir.path() / "data").string()}});
  // The callback fills these lists by reference, so they are declared before the core that holds
  // it. They need no lock, because the callback is expected on this very thread, which is checked
  // below.
  std::vector<std::vector<std::string>> seen_argv;
  std::vector<std::string> seen_cwd;
  std::vector<std::thread::id> seen_thread;
  auto first = core_with({shell::single_instance_plugin(
      [&](const shell::AppHandle&, std::vector<std::string> argv, std::string cwd) {
        seen_thread.push_back(std::this_thread::get_id());
        seen_argv.push_back(std::move(argv));
        seen_cwd.push_back(std::move(cwd));
      })});
  // The callback belongs to the copy that was there first. If the second copy's own were called,
  // the test fails on the spot.
  auto second =
      core_with({shell::single_instance_plugin([](auto&&...) { ADD_FAILURE() << "wrong copy called"; })});

  // The order matters: whichever copy starts first becomes the one that receives the command
  // lines. Each core has a single plugin, hence index 0.
  ASSERT_TRUE(first->plugins()[0].on_start(first->handle())) << "the first copy starts";
  EXPECT_FALSE(second->plugins()[0].on_start(second->handle())) << "the second copy does not";
  // No main loop runs in this test, so the default context is driven by hand until the first copy
  // has been told.
  ASSERT_TRUE(pump_until([&] { return !seen_argv.empty(); }));
  ASSERT_EQ(seen_argv.size(), 1u);
  EXPECT_FALSE(seen_argv[0].empty());
  // Both copies live in this one process, so the folder handed over is the test's own current one.
  EXPECT_EQ(seen_cwd[0], fs::current_path().string());
  EXPECT_EQ(seen_thread[0], std::this_thread::get_id()) << "the thread that runs the main loop";

  // Another data folder is another instance.
  EnvGuard other({{"XDG_DATA_HOME", (dir.path() / "other").string()}});
  auto third = core_with({shell::single_instance_plugin([](auto&&...) {})});
  // The first core still exists here, so the start can only succeed because the folder differs.
  EXPECT_TRUE(third->plugins()[0].on_start(third->handle()));
}

}  // namespace
}  // namespace tarnik
