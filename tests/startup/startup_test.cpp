// Start-up failures of the real program: the box the user sees and the exit code. The boxes
// are read from TARNIK_DIALOG_LOG; the program runs under a private Xvfb.
#include <gtest/gtest.h>

#include <fstream>

#include "support/support.h"
#include "util/json.h"

namespace tarnik {
namespace {

struct Outcome {
  test::ProcessResult proc;
  std::vector<Json> dialogs;
};

Outcome start_program(const test::TempDir& dir, const std::string& data_home,
                      std::vector<std::string> extra_env = {}) {
  const auto log = dir.path() / "dialogs.jsonl";
  std::vector<std::string> env = {
      "XDG_DATA_HOME=" + data_home, "XDG_CONFIG_HOME=" + (dir.path() / "config").string(),
      "XDG_RUNTIME_DIR=" + dir.path().string(), "TARNIK_DIALOG_LOG=" + log.string()};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  Outcome r;
  r.proc = test::run_process({"xvfb-run", "-a", TARNIK_EXE}, env, 90);
  std::ifstream f(log);
  for (std::string line; std::getline(f, line);) r.dialogs.push_back(Json::parse(line));
  return r;
}

TEST(Startup, a_data_folder_that_cannot_be_created_shows_the_startup_box_and_exits_1) {
  test::TempDir dir;
  const auto blocker = dir.path() / "not-a-folder";
  std::ofstream(blocker) << "x";
  Outcome r = start_program(dir, blocker.string());
  EXPECT_EQ(r.proc.exit_code, 1) << r.proc.err;
  ASSERT_EQ(r.dialogs.size(), 1u) << r.proc.err;
  EXPECT_EQ(r.dialogs[0]["title"], "Tarnik Başlatılamadı");
  EXPECT_EQ(r.dialogs[0]["message"],
            "Sistem başlatılırken bir hata oluştu:\n\nFailed to create app data dir: Not a directory");
  EXPECT_NE(r.proc.err.find("Tarnik Başlatılamadı: Sistem başlatılırken"), std::string::npos);
}

TEST(Startup, a_file_that_is_not_a_database_shows_the_engine_message_and_exits_1) {
  test::TempDir dir;
  const auto app = dir.path() / "data" / "com.tarnik.quorvex";
  std::filesystem::create_directories(app);
  std::ofstream(app / "tarnik.db") << std::string(4096, 'g');
  Outcome r = start_program(dir, (dir.path() / "data").string());
  EXPECT_EQ(r.proc.exit_code, 1) << r.proc.err;
  ASSERT_EQ(r.dialogs.size(), 1u);
  EXPECT_EQ(r.dialogs[0]["message"], "Sistem başlatılırken bir hata oluştu:\n\nfile is not a database");
}

TEST(Startup, no_usable_home_names_the_missing_app_data_folder) {
  test::TempDir dir;
  Outcome r = start_program(dir, "relative/path", {"HOME="});
  EXPECT_EQ(r.proc.exit_code, 1) << r.proc.err;
  ASSERT_EQ(r.dialogs.size(), 1u);
  const std::string msg = r.dialogs[0]["message"];
  EXPECT_EQ(msg.rfind("Sistem başlatılırken bir hata oluştu:\n\nApp data klasörü bulunamadı: ", 0), 0u)
      << msg;
}

}  // namespace
}  // namespace tarnik
