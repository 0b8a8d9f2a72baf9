// The background commands through the dispatcher, as the page calls them, and the key file.
#include "lib/commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "backup/fakes.h"
#include "lib/core_state.h"
#include "lib/runtime.h"
#include "services/services.h"

namespace tarnik::test {
namespace {

// An environment variable set for one test and put back afterwards.
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv runs, since the pointer getenv returned
  // may not survive the change.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    setenv(name, value.c_str(), 1);
  }
  // An empty old_ means the variable did not exist before, so it is removed again; setting it to
  // "" would leave a different environment behind.
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests here pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// The members are built in the order they are declared, and that order matters: dir needs the
// store, data points XDG_DATA_HOME at dir, and core is made with the variable already set. They
// are destroyed in reverse, so the variable is put back after core and state have let go.
struct CommandRig {
  Store store;
  std::filesystem::path dir = store.dir();
  ScopedEnv data{"XDG_DATA_HOME", dir.string()};
  std::shared_ptr<shell::AppCore> core = make_core();
  // handle_of takes the database out of store, so from here on tests reach it through state->db.
  // The rig shares this object with the core, which lets a test inspect or poison what the
  // commands use.
  std::shared_ptr<CoreState> state = [this] {
    auto s = std::make_shared<CoreState>();
    s->app_data_dir = dir;
    s->db = handle_of(store);
    core->handle().manage(s);
    return s;
  }();
  void save(const AppSettings& s) {
    auto g = state->db->lock();
    ASSERT_TRUE((*g)->save_app_settings(s));
  }
};

TEST(BackupCommands, the_quick_and_manual_back_ups_answer_their_texts_and_store_nothing) {
  CommandRig rig;
  auto quick = call(*rig.core, "run_quick_backup");
  ASSERT_TRUE(quick.ok) << quick.json;
  const std::string text = quick.value().get<std::string>();
  // The prefix stops just before the time stamp, which the test cannot know; rfind with position 0
  // matches at the start of the text alone.
  const std::string prefix =
      "Hızlı yedekleme başarılı: " + (rig.dir / "backups").string() + "/tarnik_backup_";
  EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;

  AppSettings s = AppSettings::built_in_default();
  // The target is lower-case "ftp", not "FTP", so the run makes a local copy and attempts no
  // upload. The job is also inactive, which does not stop a manual run.
  BackupConfig inactive = job_with("a1", "ftp");
  inactive.is_active = false;
  s.backup_configs = {inactive};
  rig.save(s);
  auto manual = call(*rig.core, "run_manual_backup", {{"configId", "a1"}});
  ASSERT_TRUE(manual.ok) << manual.json;
  EXPECT_EQ(manual.value().get<std::string>().rfind("Yedekleme başarıyla tamamlandı: " + rig.dir.string(), 0),
            0u);
  {
    // The inner block frees the lock before the next command is called, because the commands lock
    // the same mutex.
    auto g = rig.state->db->lock();
    EXPECT_EQ((*g)->get_app_settings()->backup_configs[0].last_run, std::nullopt);
  }
  EXPECT_EQ(copies_in(rig.dir).size(), 2u);

  // Ids are compared by case: "A1" does not find the job "a1". Neither this call nor the one with
  // a number as its id may add a copy, so the count below stays at 2.
  auto missing = call(*rig.core, "run_manual_backup", {{"configId", "A1"}});
  EXPECT_EQ(missing.error(), "Yedekleme yapılandırması bulunamadı.");
  auto bad = call(*rig.core, "run_manual_backup", {{"configId", 5}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error().rfind("invalid args `configId` for command `run_manual_backup`: ", 0), 0u)
      << bad.error();
  EXPECT_EQ(copies_in(rig.dir).size(), 2u);

  auto off = call(*rig.core, "sync_marketplaces");
  ASSERT_TRUE(off.ok) << off.json;  // the built-in modules include "marketplace"; nothing configured
  s.enabled_modules = {"pos"};
  rig.save(s);
  EXPECT_EQ(call(*rig.core, "sync_marketplaces").error(), "Pazaryeri modülü aktif değil.");
  EXPECT_EQ(call(*rig.core, "authenticate_cloud", {{"provider", "x"}}).error(), "Bilinmeyen bulut sağlayıcı");
  EXPECT_EQ(call(*rig.core, "exchange_code_for_token", {{"provider", "x"}, {"code", "c"}}).error(),
            "Bilinmeyen sağlayıcı");

  try {
    // The exception leaves while the guard is alive, so the guard is destroyed during unwinding
    // and the mutex counts as poisoned. This comes last because both back-up commands then answer
    // with the lock error.
    auto g = rig.state->db->lock();
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(call(*rig.core, "run_quick_backup").error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(call(*rig.core, "run_manual_backup", {{"configId", "a1"}}).error(),
            "poisoned lock: another task failed inside");
}

TEST(KeyFile, the_key_file_has_five_lines_is_private_and_is_replaced_by_the_next_key) {
  TempDir home;
  std::filesystem::create_directories(home.path() / "config");
  std::filesystem::create_directories(home.path() / "Belgeler");
  {
    std::ofstream dirs(home.path() / "config" / "user-dirs.dirs");
    // $HOME is written literally and must be resolved by the code under test. The folder name
    // differs from the usual "Documents", so a path that ignored this file would be noticed.
    dirs << "XDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"\n";
  }
  ScopedEnv h("HOME", home.path().string());
  ScopedEnv c("XDG_CONFIG_HOME", (home.path() / "config").string());
  auto core = make_core();

  auto first = call(*core, "save_reset_token_to_file", {{"token", "ABCD-EFGH-JKLM-NPQR"}});
  ASSERT_TRUE(first.ok) << first.json;
  const std::filesystem::path file = home.path() / "Belgeler" / "Tarnik_Kurtarma_Anahtari.txt";
  EXPECT_EQ(first.value().get<std::string>(), file.string());
  EXPECT_EQ(read_file(file),
            "Tarnik Şifre Sıfırlama Anahtarınız:\n\nABCD-EFGH-JKLM-NPQR\n\nBu anahtarı güvenli bir yerde "
            "saklayın.");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // An empty key is accepted and keeps the five-line layout: heading, blank, empty key, blank,
  // note. The exact comparison also proves that the first key was overwritten, not appended to.
  auto second = services::save_reset_token_to_file("");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(read_file(file),
            "Tarnik Şifre Sıfırlama Anahtarınız:\n\n\n\nBu anahtarı güvenli bir yerde saklayın.");
}

TEST(KeyFile, a_missing_documents_folder_is_made_and_one_that_cannot_be_made_is_reported) {
  TempDir home;
  std::filesystem::create_directories(home.path() / "config");
  ScopedEnv h("HOME", home.path().string());
  ScopedEnv c("XDG_CONFIG_HOME", (home.path() / "config").string());
  {
    // A fresh account: neither the folder nor its parent exists yet.
    std::ofstream dirs(home.path() / "config" / "user-dirs.dirs");
    dirs << "XDG_DOCUMENTS_DIR=\"$HOME/yeni/Belgeler\"\n";
  }
  auto saved = services::save_reset_token_to_file("ABCD-EFGH-JKLM-NPQR");
  ASSERT_TRUE(saved) << saved.error();
  const std::filesystem::path file = home.path() / "yeni" / "Belgeler" / "Tarnik_Kurtarma_Anahtari.txt";
  EXPECT_EQ(*saved, file.string());
  EXPECT_EQ(read_file(file),
            "Tarnik Şifre Sıfırlama Anahtarınız:\n\nABCD-EFGH-JKLM-NPQR\n\nBu anahtarı güvenli bir yerde "
            "saklayın.");

  // A plain file stands where the folder's parent would be: nothing can be made there.
  {
    // Both streams close at the end of the block, so their text is on disk before the command
    // reads it. Opening user-dirs.dirs again truncates it, which replaces the earlier folder.
    std::ofstream blocker(home.path() / "dosya");
    blocker << "x";
    std::ofstream dirs(home.path() / "config" / "user-dirs.dirs");
    dirs << "XDG_DOCUMENTS_DIR=\"$HOME/dosya/Belgeler\"\n";
  }
  auto failed = call(*make_core(), "save_reset_token_to_file", {{"token", "X"}});
  ASSERT_FALSE(failed.ok);
  EXPECT_EQ(failed.error(), "Dosya oluşturulamadı: Not a directory");
  EXPECT_FALSE(std::filesystem::exists(home.path() / "dosya" / "Belgeler"));
}

TEST(BackgroundLoops, a_periodic_pass_waits_its_period_first_and_then_repeats) {
  std::atomic<int> passes{0};
  auto started = std::chrono::steady_clock::now();
  std::atomic<long long> first_ms{-1};
  // The clock was read before this call, so the measured time cannot be shorter than the wait. The
  // counter goes up before first_ms is stored; waiting for a second pass gives the first one time
  // to finish storing it.
  commands::run_periodic(std::chrono::milliseconds(300), [&] {
    if (passes++ == 0)
      first_ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
              .count();
  });
  // The first pass came one period after the start, not at once; then it repeats.
  EXPECT_TRUE(eventually([&] { return passes.load() >= 2; }));
  EXPECT_GE(first_ms.load(), 300);
  runtime::shutdown();  // ends the loop before its captures go away
}

}  // namespace
}  // namespace tarnik::test
