// The module rule of `make test` (scripts/check_modules.py): on the real tree, on a copy of it
// with one wrong include, and on small trees that each break the graph one way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "support/support.h"

namespace tarnik::test {
namespace {

namespace fs = std::filesystem;

// Runs the Python module checker as a child process on a root folder and compares its exit code,
// stdout and stderr with what is expected. The root is the real source tree, a temporary copy of
// its README.md and src/ with one line added, or a small tree written from a table. A pass is exit
// code 0 with a summary on stdout, a broken rule is exit code 1 with the reason on stderr.
const fs::path kSource = TARNIK_SOURCE_DIR;

// The script comes from kSource even when another root is checked, so a temporary root needs only
// a README.md and a src/ folder.
ProcessResult check(const fs::path& root) {
  return run_process({"python3", (kSource / "scripts" / "check_modules.py").string(), root.string()}, {}, 60);
}

// Creates the parent folders first, because an ofstream does not create them and its failure to
// open would go unnoticed here. An existing file is replaced.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(ModuleCheck, the_tree_follows_the_graph_of_its_readme) {
  const ProcessResult r = check(kSource);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // rfind with position 0 can match only at the start, so this is a prefix test and the number of
  // files in the tree may change.
  EXPECT_EQ(r.out.rfind("module graph: the includes of ", 0), 0u) << r.out;
}

TEST(ModuleCheck, a_store_file_that_includes_the_application_context_fails_the_check) {
  TempDir copy;
  fs::copy_file(kSource / "README.md", copy.path() / "README.md");
  fs::copy(kSource / "src", copy.path() / "src", fs::copy_options::recursive);
  const fs::path file = copy.path() / "src" / "db" / "migrations.cpp";
  std::string text = read_file(file);
  // The line goes in front of the first include and leaves the rest as it was. If the file had no
  // include, find would give npos and insert would throw, so the test cannot go on with an
  // unchanged file.
  text.insert(text.find("#include"), "#include \"app_context/services.h\"\n");
  write(file, text);
  const ProcessResult r = check(copy.path());
  EXPECT_EQ(r.exit_code, 1);
  // The line number is left out of the expected text, since it depends on how much stands above
  // the first include.
  EXPECT_NE(r.err.find("src/db/migrations.cpp:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": db includes app_context/, which the graph in README.md does not place below db\n"),
            std::string::npos)
      << r.err;
}

TEST(ModuleCheck, each_way_of_breaking_the_graph_is_named) {
  // Arrows chain: top reaches base through mid, so top may include base directly. No arrow leads
  // to side, and side reaches only base.
  const std::string graph = "# x\n\n      main → top\n      top → mid\n      mid → base\n      side → base\n";
  struct Case {
    const char* name;
    std::string readme;
    std::map<std::string, std::string> files;  // path under src/ → text
    int exit_code;
    std::string message;  // on stderr (exit 1) or the start of stdout (exit 0)
  } cases[] = {
      {"what the arrows reach, the own module and other quoted headers pass",
       graph,
       {{"main.cpp", "#include \"top/t.h\"\n#include \"base/b.h\"\n"},
        {"top/t.cpp", "#include \"top/t.h\"\n#include \"base/b.h\"\n#include \"local.h\"\n"},
        {"top/t.h", "#include <sys/stat.h>\n#include \"generated/assets.h\"\n"},
        {"mid/m.cpp", ""},
        {"base/b.h", ""},
        {"side/s.cpp", "#include \"base/b.h\"\n"}},
       0,
       "module graph: the includes of 6 files follow README.md.\n"},
      {"a module upwards",
       graph,
       {{"main.cpp", ""},
        {"top/t.cpp", ""},
        {"mid/m.cpp", ""},
        {"side/s.cpp", ""},
        {"base/b.cpp", "\n  #include \"mid/m.h\"\n"}},
       1,
       "src/base/b.cpp:2: base includes mid/, which the graph in README.md does not place below base\n"},
      {"a module beside",
       graph,
       {{"main.cpp", ""},
        {"top/t.cpp", ""},
        {"mid/m.cpp", "#include \"side/s.h\"\n"},
        {"side/s.cpp", ""},
        {"base/b.cpp", ""}},
       1,
       "src/mid/m.cpp:1: mid includes side/, which the graph in README.md does not place below mid\n"},
      {"a folder the graph does not name",
       graph,
       {{"main.cpp", ""},
        {"top/t.cpp", ""},
        {"mid/m.cpp", ""},
        {"side/s.cpp", ""},
        {"base/b.cpp", ""},
        {"extra/e.cpp", ""}},
       1,
       "src/extra: a module the graph in README.md does not name\n"},
      {"a name in the graph that is no folder",
       graph + "      base → gone\n",
       {{"main.cpp", ""}, {"top/t.cpp", ""}, {"mid/m.cpp", ""}, {"side/s.cpp", ""}, {"base/b.cpp", ""}},
       1,
       "README.md: the graph names gone, which is no module of src/\n"},
      {"a cycle",
       graph + "      base → top\n",
       {{"main.cpp", ""}, {"top/t.cpp", ""}, {"mid/m.cpp", ""}, {"side/s.cpp", ""}, {"base/b.cpp", ""}},
       1,
       "README.md: the graph has a cycle: base → top → mid → base\n"},
      {"no graph at all",
       "# x\n",
       {{"top/t.cpp", ""}},
       1,
       "README.md: no module graph (indented lines \"module → module, ...\")\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so files of an earlier case cannot add modules or change the
    // file count.
    TempDir root;
    write(root.path() / "README.md", c.readme);
    for (const auto& [path, text] : c.files) write(root.path() / "src" / path, text);
    const ProcessResult r = check(root.path());
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // A pass must print exactly the message, with its count of 6 files. For a failure it is enough
    // that stderr contains the message.
    if (c.exit_code == 0) {
      EXPECT_EQ(r.out, c.message);
    } else {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace tarnik::test
