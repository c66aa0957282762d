#include "installer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "signing_fixture.h"

namespace fern {
namespace {

TEST(DetachedLauncher, StartsTheInstallerInASessionOfItsOwnAndRemovesItOnceEnded) {
  testing::TempDir dir;
  auto out = dir.path() / "ran";
  auto script = "#!/bin/sh\nread -r line || line=eof\n"
                "echo \"$$ $(cut -d' ' -f6 /proc/$$/stat) $line $*\" > '" + out.string() + ".part'\n"
                "mv '" + out.string() + ".part' '" + out.string() + "'\n";
  auto staged = stage_installer(script, dir.path());
  ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(staged));

  DetachedLauncher().start(std::get<std::filesystem::path>(staged), {"--passive"});
  for (int i = 0; i < 100 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(out));

  std::istringstream fields(testing::read_file(out));
  pid_t pid = 0, sid = 0;
  std::string input, arg;
  fields >> pid >> sid >> input >> arg;
  EXPECT_NE(sid, getsid(0)) << "the installer runs in a session of its own";
  EXPECT_EQ(input, "eof") << "standard input is /dev/null";
  EXPECT_EQ(arg, "--passive");

  // Once it has ended, nothing of it is left where it was staged.
  const auto folder = std::get<std::filesystem::path>(staged).parent_path();
  for (int i = 0; i < 100 && std::filesystem::exists(folder); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::exists(out));
}

// The installer may leave anything beside itself (files, folders, links out of the folder): the
// folder goes with all of it, and nothing a link points to outside it.
TEST(DetachedLauncher, RemovesTheStagingFolderWhateverTheInstallerLeftThere) {
  testing::TempDir dir;
  const auto outside = dir.path() / "outside";
  std::filesystem::create_directories(outside / "kept");
  { std::ofstream(outside / "kept" / "file") << "mine"; }
  { std::ofstream(outside / "file") << "mine"; }
  const auto done = dir.path() / "done";
  const std::string script =
      "#!/bin/sh\nhere=${0%/*}\n"
      "echo log > \"$here/install.log\"\n"
      "mkdir -p \"$here/unpacked/deep\" && echo x > \"$here/unpacked/deep/lib.so\"\n"
      "ln -s '" + outside.string() + "' \"$here/link-to-folder\"\n"
      "ln -s '" + (outside / "file").string() + "' \"$here/link-to-file\"\n"
      "chmod 0500 \"$here/unpacked/deep\"\n"
      "touch '" + done.string() + "'\n";
  auto staged = stage_installer(script, dir.path());
  ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(staged));
  const auto folder = std::get<std::filesystem::path>(staged).parent_path();

  DetachedLauncher().start(std::get<std::filesystem::path>(staged), {"--passive"});
  for (int i = 0; i < 200 && (!std::filesystem::exists(done) || std::filesystem::exists(folder)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(done));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder)));
  EXPECT_EQ(testing::read_file(outside / "file"), "mine");
  EXPECT_EQ(testing::read_file(outside / "kept" / "file"), "mine");
}

}  // namespace
}  // namespace fern
