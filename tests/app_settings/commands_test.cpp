// The settings commands through the real dispatcher, and the device set-up at start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include "app_context/services.h"
#include "hardware/pos_service.h"
#include "hardware/scale_service.h"
#include "lib/app.h"
#include "lib/core_state.h"
#include "lib/dispatcher.h"
#include "lib/runtime.h"
#include "settings_fixture.h"
#include "shell/shell.h"

namespace tarnik::test {
namespace {

using hardware::PosConfig;

// The answer to one command, filled in by the callback that call() installs. An unanswered command
// keeps answered false, which sets it apart from a refusal, where answered is true and ok is
// false.
struct Reply {
  bool answered = false;
  bool ok = false;
  Json value;
  // Gives the text only for a refusal whose value is a JSON string. A success or a missing answer
  // yields "", so comparing with a non-empty expected text also fails when the command went
  // through.
  std::string error() const { return !ok && value.is_string() ? value.get<std::string>() : ""; }
};

class SettingsCommands : public testing::Test {
 protected:
  // The hook that maps stored settings onto the devices is not run here, so both start on their
  // own built-in configurations. state_ is shared with the core: the tests read through it what
  // the commands changed.
  SettingsCommands() {
    state_ = std::make_shared<CoreState>();
    state_->app_data_dir = store_.dir();
    state_->db = std::make_shared<DbMutex>(store_.take());
    core_ = std::make_shared<shell::AppCore>(
        shell::Context{}, std::vector<shell::Plugin>{},
        [](shell::Invoke&& c) { return tarnik::invoke_handler(std::move(c)); });
    core_->handle().manage(state_);
  }

  // Sends one command through the real handler and returns its answer. The callback writes to the
  // local out by reference, which works only because the answer arrives before this function
  // returns.
  Reply call(const std::string& cmd, Json args = Json::object()) {
    Reply out;
    shell::Invoke inv;
    inv.cmd = cmd;
    inv.args = std::move(args);
    inv.app = core_->handle();
    inv.reply = shell::Reply([&out](bool ok, std::string json) {
      out.answered = true;
      out.ok = ok;
      // Both outcomes arrive as JSON text, so a refusal is a quoted string until it is parsed
      // here.
      out.value = Json::parse(json);
    });
    EXPECT_TRUE(tarnik::invoke_handler(std::move(inv))) << cmd;
    EXPECT_TRUE(out.answered) << cmd;  // synchronous commands answer inline
    return out;
  }

  ScaleConfig scale() { return *state_->scale.config(); }
  PosConfig pos() { return *state_->pos.config(); }

  // Leaves the Database lock poisoned: the exception unwinds past the guard while the lock is
  // held, and later commands that take the lock get an error text. Catching it here lets the test
  // go on.
  void poison_db() {
    try {
      auto g = state_->db->lock();
      throw std::runtime_error("a task failed inside");
    } catch (const std::runtime_error&) {
    }
  }

  Store store_;
  std::shared_ptr<CoreState> state_;
  std::shared_ptr<shell::AppCore> core_;
};

// COM3 is the mark to look for: settings without a port map to COM1, so a scale still on COM3 has
// had no settings applied. The terminal's built-in values equal its mapping fallbacks, so they
// cannot show this difference.
const ScaleConfig kScaleBuiltIn{"SERIAL", "COM3", 9600, "GENERIC", "192.168.1.50", 5000};
const PosConfig kPosBuiltIn{"192.168.1.100", 4000, "GENERIC"};

TEST_F(SettingsCommands, get_answers_the_built_in_record_with_its_keys_in_order) {
  Reply r = call("get_app_settings");
  ASSERT_TRUE(r.ok) << r.value;
  EXPECT_EQ(r.value, Json::parse(AppSettings::built_in_default().to_json()));
  // What the page receives is the written form itself, keys in declaration order.
  shell::Invoke inv;
  // The parsed comparison above does not prove the order of the keys, so this second request keeps
  // the raw reply, which call() would have parsed.
  std::string text;
  inv.cmd = "get_app_settings";
  inv.app = core_->handle();
  inv.reply = shell::Reply([&text](bool, std::string json) { text = std::move(json); });
  tarnik::invoke_handler(std::move(inv));
  EXPECT_EQ(text, AppSettings::built_in_default().to_json());
}

TEST_F(SettingsCommands, a_save_stores_the_record_and_reconfigures_both_devices_at_once) {
  // Zero and empty are values, not gaps: scale_port 0 and pos_ip "" must reach the devices as they
  // are instead of becoming 5000 and 192.168.1.100. The terminal is configured even though
  // pos_enabled is false.
  Json s = minimal_json_with({{"company_name", "Dükkan"},
                              {"scale_mode", "ETHERNET"},
                              {"scale_com_port", "COM5"},
                              {"scale_baud_rate", 19200},
                              {"scale_protocol", "CAS"},
                              {"scale_ip", "10.0.0.5"},
                              {"scale_port", 0},
                              {"pos_ip", ""},
                              {"pos_port", 4100},
                              {"pos_brand", "BEKO"},
                              {"pos_enabled", false},
                              {"smtp_password", "SECRET-cmd"},
                              {"onedrive_refresh_token", nullptr}});
  Reply r = call("save_app_settings", {{"settings", s}});
  ASSERT_TRUE(r.ok) << r.value;
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(scale(), (ScaleConfig{"ETHERNET", "COM5", 19200, "CAS", "10.0.0.5", 0}));
  EXPECT_EQ(pos(), (PosConfig{"", 4100, "BEKO"}));

  Reply got = call("get_app_settings");
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.value["company_name"], "Dükkan");
  EXPECT_EQ(got.value["smtp_password"], "SECRET-cmd");  // plain for the page
  // The record has 49 keys. onedrive_refresh_token is not one of them, so it is accepted on input
  // and dropped, and the count stays the same.
  EXPECT_EQ(got.value.size(), 49u);
  EXPECT_FALSE(got.value.contains("onedrive_refresh_token"));
  EXPECT_EQ(got.value["enabled_modules"], Json::array({"organization"}));
}

TEST_F(SettingsCommands, absent_device_keys_take_the_mapping_fallbacks) {
  // A null port counts as absent. The result is the mapping's COM1, not the COM3 the scale had
  // before, so a save replaces the configuration and does not merge into it.
  Reply r = call("save_app_settings", {{"settings", minimal_json_with({{"scale_com_port", nullptr}})}});
  ASSERT_TRUE(r.ok) << r.value;
  EXPECT_EQ(scale(), (ScaleConfig{"SERIAL", "COM1", 9600, "GENERIC", "192.168.1.50", 5000}));
  EXPECT_EQ(pos(), (PosConfig{"192.168.1.100", 4000, "GENERIC"}));
}

TEST_F(SettingsCommands, a_bad_record_is_refused_and_changes_nothing) {
  ASSERT_TRUE(call("save_app_settings", {{"settings", minimal_json_with({{"company_name", "Eski"}})}}).ok);
  // Moves the devices away from what the good save gave them. A refused save that still
  // reconfigured the scale would turn COM3 back into COM1, and one that wrote a row would replace
  // "Eski".
  state_->scale.update_config(kScaleBuiltIn);
  state_->pos.update_config(kPosBuiltIn);
  // A settings value of null is a present argument and is refused by the record's reader, unlike a
  // missing key. The texts carry no line or column because the argument is already a parsed value.
  const std::vector<std::pair<Json, std::string>> cases = {
      {nullptr, "Veri Format Hatası: invalid type: null, expected struct AppSettings"},
      {5, "Veri Format Hatası: invalid type: integer `5`, expected struct AppSettings"},
      {"x", R"(Veri Format Hatası: invalid type: string "x", expected struct AppSettings)"},
      {Json::object(), "Veri Format Hatası: missing field `company_name`"},
      {minimal_json_with({{"scale_port", 65536}}),
       "Veri Format Hatası: invalid value: integer `65536`, expected u16"},
  };
  for (const auto& [settings, text] : cases) {
    Reply r = call("save_app_settings", {{"settings", settings}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error(), text);
  }
  EXPECT_EQ(scale(), kScaleBuiltIn);
  EXPECT_EQ(pos(), kPosBuiltIn);
  EXPECT_EQ(call("get_app_settings").value["company_name"], "Eski");
}

TEST_F(SettingsCommands, a_save_without_settings_is_rejected_before_the_body) {
  const std::string text =
      "invalid args `settings` for command `save_app_settings`: command save_app_settings missing required "
      "key "
      "settings";
  EXPECT_EQ(call("save_app_settings").error(), text);
  // With the lock poisoned the answer is still about the missing key, so that check comes before
  // the lock is taken.
  poison_db();
  EXPECT_EQ(call("save_app_settings").error(), text);
}

TEST_F(SettingsCommands, a_poisoned_lock_answers_its_text_before_the_argument_is_read) {
  poison_db();
  EXPECT_EQ(call("get_app_settings").error(), "poisoned lock: another task failed inside");
  // The value 5 would be refused as a record, but the lock's text comes back: a save takes the
  // lock first and reads the record after it.
  EXPECT_EQ(call("save_app_settings", {{"settings", 5}}).error(),
            "poisoned lock: another task failed inside");
  EXPECT_EQ(scale(), kScaleBuiltIn);
}

TEST_F(SettingsCommands, a_save_the_store_refuses_leaves_row_and_devices_as_they_were) {
  {
    // The inner block releases this guard before the save below, which needs the same lock. The
    // trigger makes each insert into settings fail with its own message, and the command passes
    // that message on without a prefix.
    auto g = state_->db->lock();
    sqlite3_exec(
        (*g)->conn(),
        "CREATE TRIGGER refuse BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'kayıt reddedildi'); END",
        nullptr, nullptr, nullptr);
  }
  Reply r = call("save_app_settings", {{"settings", minimal_json_with({{"scale_com_port", "COM9"}})}});
  EXPECT_EQ(r.error(), "kayıt reddedildi");
  // COM9 never reached the scale, so the devices are reconfigured only after the store has
  // accepted the row. The name read back below, "Tarnik", is the built-in record's, which shows
  // that no row was left behind.
  EXPECT_EQ(scale(), kScaleBuiltIn);
  EXPECT_EQ(pos(), kPosBuiltIn);
  EXPECT_EQ(call("get_app_settings").value["company_name"], "Tarnik");
}

TEST_F(SettingsCommands, set_hardware_port_changes_only_the_port_until_the_next_save) {
  Reply r = call("set_hardware_port", {{"port", "COM7"}});
  ASSERT_TRUE(r.ok) << r.value;
  // Only com_port may differ: COM3 becomes COM7 while mode, baud rate, protocol, address and port
  // keep their values.
  ScaleConfig expected = kScaleBuiltIn;
  expected.com_port = "COM7";
  EXPECT_EQ(scale(), expected);
  EXPECT_EQ(call("get_app_settings").value["scale_com_port"], "COM1");  // nothing stored
  ASSERT_TRUE(call("set_hardware_port", {{"port", ""}}).ok);
  EXPECT_EQ(scale().com_port, "");
  ASSERT_TRUE(call("save_app_settings", {{"settings", kMinimal}}).ok == false);  // a text, not a record
  ASSERT_TRUE(call("save_app_settings", {{"settings", Json::parse(kMinimal)}}).ok);
  EXPECT_EQ(scale().com_port, "COM1");
  // A port of the wrong type is refused as an invalid argument, whereas a wrong settings value
  // gets the record reader's text behind the save's own prefix.
  EXPECT_EQ(
      call("set_hardware_port", {{"port", 5}}).error(),
      "invalid args `port` for command `set_hardware_port`: invalid type: integer `5`, expected a string");
}

TEST_F(SettingsCommands, set_hardware_port_answers_the_poisoned_text_of_the_scale_lock) {
  try {
    // The same poisoning as in poison_db(), on the scale's configuration lock: the guard is
    // unwound by the exception.
    auto g = state_->scale.config_mutex()->lock();
    throw std::runtime_error("the reader failed inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(call("set_hardware_port", {{"port", "COM2"}}).error(),
            "poisoned lock: another task failed inside");
  EXPECT_TRUE(call("get_app_settings").ok);  // the Database lock is not involved
}

TEST_F(SettingsCommands, get_answers_the_reader_text_of_an_unreadable_row_unchanged) {
  {
    auto g = state_->db->lock();
    // The row is valid JSON but lacks the required keys. The get passes on the reader's text with
    // its position, column 2 being the closing brace of {}, and does not fall back to the built-in
    // record.
    sqlite3_exec((*g)->conn(), "INSERT INTO settings (key, value) VALUES ('app_config', '{}')", nullptr,
                 nullptr, nullptr);
  }
  EXPECT_EQ(call("get_app_settings").error(), "missing field `company_name` at line 1 column 2");
}

// A save holds the Database lock until both devices are reconfigured, taking the scale's lock
// before the terminal's: with the terminal's lock held elsewhere, the save has stored its row
// and updated the scale, and a reader of the settings waits for it to finish.
TEST_F(SettingsCommands, a_save_is_one_step_for_other_holders_and_takes_scale_before_terminal) {
  // Taken before the thread starts, so the save is sure to stop at the terminal. The optional lets
  // the test release the lock at a chosen point with reset().
  auto pos_lock = std::make_optional(state_->pos.config_mutex()->lock());
  ASSERT_TRUE(*pos_lock);

  std::thread saver([this] {
    call("save_app_settings",
         {{"settings", minimal_json_with(
                           {{"company_name", "Yeni"}, {"scale_com_port", "COM4"}, {"pos_ip", "10.1.1.1"}})}});
  });
  // Watch the file from a connection of our own until the new row is committed.
  sqlite3* watcher = nullptr;
  // A settings command from this thread would wait for the Database lock, which the saver keeps
  // while it waits for the terminal's lock held here, and neither would move. A separate SQLite
  // connection avoids that and sees only committed rows.
  ASSERT_EQ(sqlite3_open(store_.file().c_str(), &watcher), SQLITE_OK);
  const bool stored = eventually([&] {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(watcher, "SELECT value FROM settings WHERE key = 'app_config'", -1, &st, nullptr);
    // A failed prepare leaves st null and counts as "not yet", so the poll goes on. Finalizing a
    // null statement does nothing.
    const bool row = st && sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return row;
  });
  sqlite3_close(watcher);
  ASSERT_TRUE(stored);
  // The scale is already reconfigured while the saver waits for the terminal, and the saver
  // still holds the Database lock, which every reader of the settings waits for.
  EXPECT_TRUE(eventually([&] { return scale().com_port == "COM4"; }));
  EXPECT_TRUE(state_->db->held());

  // Releasing the terminal's lock lets the save finish. The join must come before the checks
  // below, which expect the completed save and a free Database lock.
  pos_lock.reset();
  saver.join();
  EXPECT_FALSE(state_->db->held());
  EXPECT_EQ(call("get_app_settings").value["company_name"], "Yeni");
  EXPECT_EQ(pos(), (PosConfig{"10.1.1.1", 4000, "GENERIC"}));
}

// The start-up hook on a real data folder: the stored settings decide the devices'
// configurations, and an unreadable row leaves their built-in ones.
class DeviceSetUp : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied at once, because setenv may invalidate the pointer that getenv returned. An unset
    // variable leaves saved_ empty, and TearDown then unsets it instead of setting it to "".
    if (old) saved_ = old;
    ::setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    // Done before the variable is restored and dir_ is destroyed, so that work begun by the hook
    // does not outlive its folder.
    runtime::shutdown();  // ends whatever the hook started on the run-time
    if (saved_) {
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  // The folder the hook resolves with an empty context, with a row already stored there.
  void store_row(const std::optional<std::string>& value) {
    auto opened =
        db::Database::init_database(dir_.path(), app_context::service_config().initial_admin_password);
    ASSERT_TRUE(opened) << opened.error();
    // Without a value the folder holds an initialised database and no settings row, which is the
    // "no row" case.
    if (!value) return;
    // Makes the insert below work whether or not the initialisation has created the table.
    sqlite3_exec(opened->conn(),
                 "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT, "
                 "updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(opened->conn(),
                       "INSERT OR REPLACE INTO settings (key, value) VALUES ('app_config', ?)", -1, &st,
                       nullptr);
    sqlite3_bind_text(st, 1, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
  }

  // Runs the hook on a fresh core with its stderr captured and returns the state the hook
  // registered. The shared pointer keeps that state alive after the local core is gone.
  std::shared_ptr<CoreState> start(std::string* err_out = nullptr) {
    auto core = std::make_shared<shell::AppCore>(shell::Context{}, std::vector<shell::Plugin>{},
                                                 [](shell::Invoke&&) { return false; });
    testing::internal::CaptureStderr();
    setup_app(core->handle());
    std::string err = testing::internal::GetCapturedStderr();
    if (err_out) *err_out = err;
    return core->handle().state<CoreState>();
  }

  TempDir dir_;
  std::optional<std::string> saved_;
};

TEST_F(DeviceSetUp, the_stored_settings_map_onto_the_devices_with_their_fallbacks) {
  struct Row {
    const char* name;
    std::optional<std::string> stored;
    ScaleConfig scale;
    PosConfig pos;
  };
  const std::vector<Row> rows = {
      {"no row: the built-in record",
       std::nullopt,
       {"SERIAL", "COM1", 9600, "GENERIC", "192.168.1.50", 5000},
       {"192.168.1.100", 4000, "GENERIC"}},
      {"absent keys take the fallbacks",
       kMinimal,
       {"SERIAL", "COM1", 9600, "GENERIC", "192.168.1.50", 5000},
       {"192.168.1.100", 4000, "GENERIC"}},
      {"empty texts and zeros are kept",
       minimal_with(R"("scale_com_port":"","scale_baud_rate":0,"scale_port":0,"pos_ip":"","pos_port":0,)"
                    R"("pos_brand":"")"),
       {"SERIAL", "", 0, "GENERIC", "192.168.1.50", 0},
       {"", 0, ""}},
      {"unreadable row keeps the built-in configurations",
       R"({"company_name":"x","smtp_password":"SECRET-x"} x)", kScaleBuiltIn, kPosBuiltIn},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each case starts from an empty folder; otherwise the row of the case before would still be
    // there for "no row".
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    store_row(row.stored);
    std::string err;
    auto state = start(&err);
    ASSERT_TRUE(state);
    EXPECT_EQ(*state->scale.config(), row.scale);
    EXPECT_EQ(*state->pos.config(), row.pos);
    EXPECT_EQ(err.find("SECRET"), std::string::npos) << err;
  }
}

TEST_F(DeviceSetUp, a_failed_read_writes_one_line_that_quotes_no_stored_text) {
  // minimal_with puts the member in place of the closing brace of the 218-byte minimal record. The
  // key and colon take 13 bytes and the quoted text 27, so the fault is reported at column 258,
  // the closing quote.
  store_row(minimal_with(R"("scale_port":"SECRET-in-the-wrong-place")"));
  std::string err;
  auto state = start(&err);
  ASSERT_TRUE(state);
  EXPECT_EQ(*state->scale.config(), kScaleBuiltIn);
  EXPECT_EQ(err,
            "[Settings] stored settings could not be read, devices keep built-in values: invalid type: "
            "string \"…\", "
            "expected u16 at line 1 column " +
                std::to_string(218 + 13 + 27) + "\n");
}

class StartUpHook : public DeviceSetUp {};

// A key file copied in from another computer kept the mode it came with, 0644.
TEST_F(StartUpHook, a_key_file_others_may_read_is_made_the_users_alone_and_nothing_else_is_touched) {
  namespace fs = std::filesystem;
  const fs::path key = dir_.path() / "settings.key";
  const fs::path elsewhere = dir_.path() / "elsewhere.key";
  // Known content, so a key that was rewritten and not just given another mode would show in the
  // last check.
  const std::string bytes(32, 'k');
  struct Case {
    const char* name;
    std::function<void()> make;
    fs::perms after;  // of settings.key itself (of the file it names, for the link)
  } cases[] = {
      {"a copied key at 0644",
       [&] {
         std::ofstream(key) << bytes;
         fs::permissions(key, fs::perms(0644));
       },
       fs::perms(0600)},
      {"a key readable by its group",
       [&] {
         std::ofstream(key) << bytes;
         fs::permissions(key, fs::perms(0640));
       },
       fs::perms(0600)},
      {"a key that is private already",
       [&] {
         // The bytes go in before the mode is set, since a file at 0400 can no longer be opened
         // for writing by an ordinary user. It must stay 0400: the hook narrows a mode and does
         // not widen it to 0600.
         std::ofstream(key) << bytes;
         fs::permissions(key, fs::perms(0400));
       },
       fs::perms(0400)},
      {"a link to a key elsewhere",
       [&] {
         std::ofstream(elsewhere) << bytes;
         fs::permissions(elsewhere, fs::perms(0644));
         // Permissions are read through the link, so the expected 0644 says the hook did not
         // change the file behind it.
         fs::create_symlink(elsewhere, key);
       },
       fs::perms(0644)},
      {"a folder in the key's place",
       [&] {
         fs::create_directory(key);
         fs::permissions(key, fs::perms(0755));
       },
       fs::perms(0755)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    c.make();
    // Taken without following links, so a link or folder replaced by a regular file is noticed
    // after the hook has run.
    const fs::file_type type = fs::symlink_status(key).type();
    ASSERT_TRUE(start());
    EXPECT_EQ(fs::symlink_status(key).type(), type);
    EXPECT_EQ(fs::status(key).permissions(), c.after);
    if (type == fs::file_type::regular) {
      EXPECT_EQ(read_file(key), bytes);
    }
  }
}

}  // namespace
}  // namespace tarnik::test
