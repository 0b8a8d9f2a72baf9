// Start-up failures of the real program: the box the user sees and the exit code. The boxes
// are read from TARNIK_DIALOG_LOG; the program runs under an X server of the test's own.
#include <gtest/gtest.h>

#include <fstream>

#include "support/processes.h"
#include "support/support.h"
#include "util/json.h"

namespace tarnik {
namespace {

struct Outcome {
  test::ProcessResult proc;
  std::vector<Json> dialogs;
};

class Startup : public testing::Test {
 protected:
  // The server picks a free display itself and names it once it takes connections, so no
  // other X server of the machine can take it meanwhile.
  void SetUp() override { ASSERT_FALSE(x.display().empty()) << test::read_file(dir.path() / "x.log"); }

  Outcome start_program(const std::string& data_home, std::vector<std::string> extra_env = {}) {
    const auto log = dir.path() / "dialogs.jsonl";
    std::vector<std::string> env = {"DISPLAY=" + x.display(),
                                    "GDK_BACKEND=x11",
                                    "XDG_DATA_HOME=" + data_home,
                                    "XDG_CONFIG_HOME=" + (dir.path() / "config").string(),
                                    "XDG_RUNTIME_DIR=" + dir.path().string(),
                                    "TARNIK_DIALOG_LOG=" + log.string()};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    Outcome r;
    r.proc = test::run_process({TARNIK_EXE}, env, 90);
    std::ifstream f(log);
    for (std::string line; std::getline(f, line);) r.dialogs.push_back(Json::parse(line));
    return r;
  }

  test::TempDir dir;
  test::XServer x{dir.path() / "x.log"};
};

TEST_F(Startup, a_data_folder_that_cannot_be_created_shows_the_startup_box_and_exits_1) {
  const auto blocker = dir.path() / "not-a-folder";
  std::ofstream(blocker) << "x";
  Outcome r = start_program(blocker.string());
  EXPECT_EQ(r.proc.exit_code, 1) << r.proc.err;
  ASSERT_EQ(r.dialogs.size(), 1u) << r.proc.err;
  EXPECT_EQ(r.dialogs[0]["title"], "Tarnik Başlatılamadı");
  EXPECT_EQ(r.dialogs[0]["message"],
            "Sistem başlatılırken bir hata oluştu:\n\nFailed to create app data dir: Not a directory");
  EXPECT_NE(r.proc.err.find("Tarnik Başlatılamadı: Sistem başlatılırken"), std::string::npos);
}

TEST_F(Startup, a_file_that_is_not_a_database_shows_the_engine_message_and_exits_1) {
  const auto app = dir.path() / "data" / "com.tarnik.quorvex";
  std::filesystem::create_directories(app);
  std::ofstream(app / "tarnik.db") << std::string(4096, 'g');
  Outcome r = start_program((dir.path() / "data").string());
  EXPECT_EQ(r.proc.exit_code, 1) << r.proc.err;
  ASSERT_EQ(r.dialogs.size(), 1u);
  EXPECT_EQ(r.dialogs[0]["message"], "Sistem başlatılırken bir hata oluştu:\n\nfile is not a database");
}

TEST_F(Startup, no_usable_home_names_the_missing_app_data_folder) {
  Outcome r = start_program("relative/path", {"HOME="});
  EXPECT_EQ(r.proc.exit_code, 1) << r.proc.err;
  ASSERT_EQ(r.dialogs.size(), 1u);
  const std::string msg = r.dialogs[0]["message"];
  EXPECT_EQ(msg.rfind("Sistem başlatılırken bir hata oluştu:\n\nApp data klasörü bulunamadı: ", 0), 0u)
      << msg;
}

}  // namespace
}  // namespace tarnik
