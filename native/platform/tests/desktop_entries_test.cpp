// Run in a process of its own: GIO reads the XDG folders once, so they are set before its first use.
#include "desktop_entries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fern {
namespace {

namespace fs = std::filesystem;

class DesktopEntries : public ::testing::Test {
 protected:
  // The fixture's entries are the only ones. GIO ignores an entry whose program is not installed,
  // so PATH holds the programs they start, some as links the way distributions install them.
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("fern-entries-" + std::to_string(getpid()));
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "lib");
    const auto install = [](const fs::path& file) {
      std::ofstream(file) << "#!/bin/sh\n";
      fs::permissions(file, fs::perms::owner_all);
    };
    for (const char* program : {"fern-linked-2.1", "snap"}) install(root_ / "lib" / program);
    for (const char* program : {"fern-mixed", "fern-classy-bin", "flatpak", "fern quoted"}) install(root_ / "bin" / program);
    fs::create_symlink("../lib/fern-linked-2.1", root_ / "bin" / "fern-linked");
    fs::create_symlink("../lib/snap", root_ / "bin" / "fernsnap");
    setenv("XDG_DATA_DIRS", FERN_TEST_DATA_DIR, 1);
    setenv("XDG_DATA_HOME", (root_ / "nothing").c_str(), 1);
    setenv("PATH", (root_.string() + "/bin:/usr/bin:/bin").c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(root_); }
  static inline fs::path root_;
};

TEST_F(DesktopEntries, AnAppIdIsNamedByTheProgramItsEntryStarts) {
  struct Case {
    const char* app_id;
    const char* name;
    bool entry;
  };
  for (const Case c : {
           Case{"org.fern.Linked", "fern-linked-2.1", true},  // found in PATH, its link followed
           Case{"org.fern.mixedcase", "fern-mixed", true},    // the file name in another letter case
           Case{"FernClassy", "fern-classy-bin", true},       // StartupWMClass
           Case{"org.fern.Env", "fern-envtool", true},        // past env and its assignments; not installed
           Case{"org.fern.Flatpak", "fernpak", true},         // flatpak's --command
           Case{"org.fern.Quoted", "fern quoted", true},      // a quoted name with a space
           Case{"org.fern.Snap", "fernsnap", true},           // snap's launcher keeps the link's name
           Case{"org.fern.Shell", "org.fern.Shell", true},    // a shell line names no program
           Case{"org.fern.Hidden", "org.fern.Hidden", false},  // a hidden entry counts as none
           Case{"org.fern.Missing", "org.fern.Missing", false},
           Case{"", "", false},
           Case{"../data/applications/org.fern.Linked", "", false},  // never a path into the folders
           Case{"two\nlines", "", false},
       }) {
    const AppIdProgram found = program_of_app_id(c.app_id);
    EXPECT_EQ(found.name, c.name) << c.app_id;
    EXPECT_EQ(found.entry != nullptr, c.entry) << c.app_id;
  }
}

TEST(ExecProgram, LaunchersThatDoNotNameTheProgramAnswerNothing) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(exec_program({"/usr/bin/env", "-i", "A=1", "tool", "A=2"}), "tool");
  EXPECT_EQ(exec_program(Words{"env", "A=1"}), "");
  EXPECT_EQ(exec_program(Words{"flatpak", "run", "org.fern.App"}), "");
  EXPECT_EQ(exec_program(Words{"bash", "-c", "tool"}), "");
  EXPECT_EQ(exec_program(Words{"/bin/sh", "-c", R"(exec "$0" "$@")", "/opt/a=b 100%/tool", "-x"}), "/opt/a=b 100%/tool");
  EXPECT_EQ(exec_program(Words{"sh", "-c", R"(exec "$0" "$@")"}), "");
  EXPECT_EQ(exec_program(Words{"bash", "script.sh"}), "bash");
  EXPECT_EQ(exec_program(Words{}), "");
}

TEST(FileNameLike, OnlyAPlainNameStandsAsAProgramsFileName) {
  for (const std::string& ok : std::vector<std::string>{"foot", "python3.11", "org.gnome.Terminal", "with space", std::string(255, 'a')}) {
    EXPECT_TRUE(file_name_like(ok)) << ok;
  }
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", "tab\there", "\xff\xfe", std::string(256, 'a')}) {
    EXPECT_FALSE(file_name_like(bad)) << bad;
  }
}

}  // namespace
}  // namespace fern
