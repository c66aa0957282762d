#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "x11_probes.h"

namespace fern {
namespace {

TEST(FileNameOf, TakesTheTextAfterTheLastSlash) {
  struct Case {
    std::string_view path, name;
  };
  for (const Case c : {Case{"/usr/bin/Firefox-Bin", "Firefox-Bin"}, Case{"plain", "plain"},
                       Case{"/ends/in/", ""}, Case{"", ""}, Case{"/a b/c d", "c d"}}) {
    EXPECT_EQ(file_name_of(c.path), c.name) << c.path;
  }
}

TEST(ExeNameOfPid, NamesALiveProcessAndNothingForAGoneOne) {
  EXPECT_EQ(exe_name_of_pid(getpid()), "fern_platform_tests");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);  // reaped: the pid names nothing now
  EXPECT_EQ(exe_name_of_pid(child), "");

  EXPECT_EQ(exe_name_of_pid(0), "");
  EXPECT_EQ(exe_name_of_pid(-5), "");
}

}  // namespace
}  // namespace fern
