/*
 * Checks how a program is named, first from a path alone and then from a pid. The pid tests use
 * real processes: this one, a child already reaped, and a child whose file is deleted while it
 * runs. Each forked child leaves through exec or _exit, so it never runs on into the rest of the
 * tests.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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
  // The test binary's own file name, so renaming the binary breaks this line.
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

TEST(ExeNameOfPid, AProgramWhoseFileWasReplacedKeepsItsName) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("fern-exe-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path copy = dir / "sleeper";
  fs::copy_file("/bin/sleep", copy, fs::copy_options::overwrite_existing);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    fcntl(ready[1], F_SETFD, FD_CLOEXEC);  // closes when exec succeeds
    execl(copy.c_str(), "sleeper", "5", static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent held this end open, the read below would never see end of file. It returns
  // once the child has become the sleeper or has exited.
  close(ready[1]);
  char byte;
  (void)read(ready[0], &byte, 1);
  close(ready[0]);
  fs::remove(copy);
  EXPECT_EQ(exe_name_of_pid(child), "sleeper");
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fern
