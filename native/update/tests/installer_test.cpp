#include "installer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace
}  // namespace fern
