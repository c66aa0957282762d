#include "installer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "signing_fixture.h"

namespace fern {
namespace {
namespace fs = std::filesystem;

constexpr uid_t kUser = 4242;   // the user the place checks are made for
constexpr uid_t kOther = 4343;  // another user of the machine
constexpr uid_t kNobody = 65534;

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

fs::path make_folder(const fs::path& p, mode_t mode, uid_t owner) {
  fs::create_directories(p);
  if (chown(p.c_str(), owner, owner) != 0 || chmod(p.c_str(), mode) != 0) throw std::runtime_error("chown/chmod");
  return p;
}

StagedInstaller staged_or_fail(std::string_view script, const StagingPlaces& places) {
  auto staged = stage_installer(script, places);
  if (auto* error = std::get_if<InstallError>(&staged)) throw std::runtime_error(error->text);
  return std::move(std::get<StagedInstaller>(staged));
}

// Waits for a child with a time limit; a child still running then is killed and counts as failed.
int wait_for_child(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// Whether a place may hold the staging folder: what another user could change never may; a link
// is judged by where it leads, and every folder on the way counts.
TEST(StableFolder, KeepsOnlyPlacesNoOtherUserCanChange) {
  if (geteuid() != 0) GTEST_SKIP() << "not run: giving folders to other users needs root";
  testing::TempDir dir;
  const fs::path root = dir.path();
  make_folder(root / "own", 0700, kUser);
  make_folder(root / "tmp", 01777, 0);
  make_folder(root / "open", 0777, 0);
  make_folder(root / "group", 0775, kUser);
  make_folder(root / "theirs", 0755, kOther);
  make_folder(make_folder(root / "open-above", 0777, 0) / "own", 0700, kUser);
  make_folder(make_folder(root / "sticky-above", 01777, 0) / "own", 0700, kUser);
  fs::create_directory_symlink(root / "own", root / "link-to-own");
  fs::create_directory_symlink(root / "theirs", root / "link-to-theirs");
  { std::ofstream(root / "file") << "x"; }

  struct Case {
    const char* why;
    fs::path dir;
    FolderRule rule;
    bool kept;
  };
  const Case cases[] = {
      {"own 0700", root / "own", FolderRule::KeptFromOthers, true},
      {"own 0700, private", root / "own", FolderRule::Private, true},
      {"root's 1777", root / "tmp", FolderRule::KeptFromOthers, true},
      {"root's 1777 is no private folder", root / "tmp", FolderRule::Private, false},
      {"0777 without the sticky bit", root / "open", FolderRule::KeptFromOthers, false},
      {"group-writable without the sticky bit", root / "group", FolderRule::KeptFromOthers, false},
      {"another user's", root / "theirs", FolderRule::KeptFromOthers, false},
      {"own folder under one others may write", root / "open-above" / "own", FolderRule::KeptFromOthers, false},
      {"own folder under a sticky one", root / "sticky-above" / "own", FolderRule::KeptFromOthers, true},
      {"a link to an own folder", root / "link-to-own", FolderRule::KeptFromOthers, true},
      {"a link to another user's folder", root / "link-to-theirs", FolderRule::KeptFromOthers, false},
      {"missing", root / "missing", FolderRule::KeptFromOthers, false},
      {"a file", root / "file", FolderRule::KeptFromOthers, false},
      {"relative", "tmp", FolderRule::KeptFromOthers, false},
  };
  for (const auto& c : cases) {
    auto opened = open_stable_folder(c.dir, kUser, c.rule);
    EXPECT_EQ(std::holds_alternative<StableFolder>(opened), c.kept) << c.why;
    if (auto* why = std::get_if<std::string>(&opened)) {
      EXPECT_TRUE(why->starts_with(c.dir.string() + ": ")) << c.why << ": " << *why;
    } else {
      // The path given back has no link in it and names the folder the descriptor holds.
      const auto& kept = std::get<StableFolder>(opened);
      EXPECT_EQ(kept.path, fs::canonical(c.dir)) << c.why;
      struct stat by_fd {}, by_path {};
      fstat(kept.fd.get(), &by_fd);
      lstat(kept.path.c_str(), &by_path);
      EXPECT_EQ(by_fd.st_ino, by_path.st_ino) << c.why;
    }
  }
}

// The temporary folder is used when it will do; otherwise the installer goes to the private folder,
// made 0700; with neither, nothing is staged and the answer names both.
TEST(StageInstaller, UsesTheTemporaryFolderOnlyWhenNoOtherUserCanChangeIt) {
  struct Case {
    const char* why;
    mode_t temp_mode;
    bool private_usable;
    int staged_in;  // 0: temp, 1: private, -1: nowhere
  };
  const Case cases[] = {
      {"0700", 0700, true, 0},
      {"1777", 01777, true, 0},
      {"0777 without the sticky bit", 0777, true, 1},
      {"0777, and the private folder a file", 0777, false, -1},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    const fs::path temp = make_folder(dir.path() / "tmp", c.temp_mode, getuid());
    const fs::path cache = dir.path() / "cache";
    if (!c.private_usable) testing::write_file(cache, "not a folder");
    const StagingPlaces places{temp, cache / "app" / "update"};
    auto staged = stage_installer("#!/bin/sh\n", places);
    if (c.staged_in < 0) {
      ASSERT_TRUE(std::holds_alternative<InstallError>(staged)) << c.why;
      const auto& text = std::get<InstallError>(staged).text;
      EXPECT_NE(text.find(temp.string()), std::string::npos) << c.why << ": " << text;
      EXPECT_NE(text.find(places.private_dir.string()), std::string::npos) << c.why << ": " << text;
      EXPECT_TRUE(fs::is_empty(temp)) << c.why;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<StagedInstaller>(staged)) << c.why;
    const auto& s = std::get<StagedInstaller>(staged);
    const fs::path place = c.staged_in == 0 ? temp : places.private_dir;
    EXPECT_EQ(s.path.parent_path().parent_path(), place) << c.why;
    EXPECT_TRUE(s.folder_name.starts_with("fernstroll-update-")) << c.why;
    EXPECT_EQ(s.path.parent_path().filename(), s.folder_name) << c.why;
    EXPECT_EQ(mode_of(s.path.parent_path()), 0700u) << c.why;
    EXPECT_EQ(mode_of(s.path), 0700u) << c.why;
    EXPECT_EQ(testing::read_file(s.path), "#!/bin/sh\n") << c.why;
    if (c.staged_in == 1) {
      EXPECT_EQ(mode_of(places.private_dir), 0700u) << c.why;
      EXPECT_TRUE(fs::is_empty(temp)) << c.why;
    }
  }
}

// What an installer may leave in its folder: files, folders it closed to its user, links to
// folders and files outside and a link climbing out. The outside keeps its content and its modes.
struct LeftByInstaller {
  explicit LeftByInstaller(const fs::path& root) : outside(root / "outside") {
    fs::create_directories(outside / "kept");
    testing::write_file(outside / "kept" / "file", "mine");
    testing::write_file(outside / "file", "mine");
    chmod(outside.c_str(), 0500);
  }
  void leave_in(const fs::path& folder) const {
    testing::write_file(folder / "install.log", "log");
    fs::create_directories(folder / "unpacked" / "deep");
    testing::write_file(folder / "unpacked" / "deep" / "lib.so", "x");
    fs::create_directories(folder / "closed" / "inner");
    testing::write_file(folder / "closed" / "inner" / "file", "x");
    fs::create_directory_symlink(outside, folder / "link-to-folder");
    fs::create_symlink(outside / "file", folder / "link-to-file");
    fs::create_directory_symlink("../../..", folder / "unpacked" / "up");
    chmod((folder / "unpacked" / "deep").c_str(), 0500);
    chmod((folder / "closed" / "inner").c_str(), 0000);
    chmod((folder / "closed").c_str(), 0000);
    chmod(folder.c_str(), 0500);
  }
  void expect_untouched() const {
    EXPECT_EQ(mode_of(outside), 0500u);
    EXPECT_EQ(testing::read_file(outside / "file"), "mine");
    EXPECT_EQ(testing::read_file(outside / "kept" / "file"), "mine");
  }
  fs::path outside;
};

void give_tree(const fs::path& p, uid_t owner) {
  if (lchown(p.c_str(), owner, owner) != 0) throw std::runtime_error("lchown");
  if (fs::is_directory(fs::symlink_status(p)))
    for (const auto& entry : fs::directory_iterator(p)) give_tree(entry.path(), owner);
}

// As the user whose folder it is: closed folders are opened through their descriptors, links are
// removed and never followed.
TEST(RemoveStagingFolder, RemovesWhateverTheInstallerLeftAndNothingOutside) {
  if (geteuid() != 0) GTEST_SKIP() << "not run: the installer's user is played by nobody, which needs root";
  testing::TempDir dir;
  chmod(dir.path().c_str(), 0755);  // the links lead the user to the outside, theirs too
  LeftByInstaller left(dir.path());
  give_tree(left.outside, kNobody);
  const fs::path place = make_folder(dir.path() / "place", 0700, kNobody);
  const fs::path staged = make_folder(place / "fernstroll-update-test", 0700, kNobody);
  left.leave_in(staged);
  give_tree(place, kNobody);
  UniqueFd place_fd(open(place.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  UniqueFd folder_fd(open(staged.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(place_fd && folder_fd);

  const pid_t child = fork();
  if (child == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(remove_staging_folder(place_fd.get(), "fernstroll-update-test", folder_fd.get()) ? 0 : 1);
  }
  EXPECT_EQ(wait_for_child(child), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged)));
  left.expect_untouched();
}

// A folder swapped for a link to an outside folder while the remover works never has the outside
// folder opened up or emptied.
TEST(RemoveStagingFolder, AFolderSwappedForALinkIsNeverFollowed) {
  testing::TempDir dir;
  LeftByInstaller left(dir.path());
  for (int round = 0; round < 100; ++round) {
    const fs::path staged = make_folder(dir.path() / "fernstroll-update-test", 0700, getuid());
    fs::create_directories(staged / "d" / "sub");
    testing::write_file(staged / "d" / "sub" / "file", "x");
    chmod((staged / "d").c_str(), 0500);
    fs::create_directory_symlink(left.outside, staged / "l");
    UniqueFd place_fd(open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    UniqueFd folder_fd(open(staged.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
      while (!stop) renameat2(folder_fd.get(), "d", folder_fd.get(), "l", RENAME_EXCHANGE);
    });
    remove_staging_folder(place_fd.get(), "fernstroll-update-test", folder_fd.get());
    stop = true;
    swapper.join();
    left.expect_untouched();
    fs::remove_all(staged);
  }
}

// Nothing on another mount is entered or removed, a bind mount of the same file system included
// (the same st_dev, so staying on one file system would not keep out of it).
TEST(RemoveStagingFolder, LeavesMountsInsideTheFolderAlone) {
  testing::TempDir dir;
  LeftByInstaller left(dir.path());
  const fs::path staged = make_folder(dir.path() / "fernstroll-update-test", 0700, getuid());
  left.leave_in(staged);
  chmod(staged.c_str(), 0700);
  fs::create_directories(staged / "mounted" / "folder");
  testing::write_file(staged / "mounted" / "file", "");
  if (mount(left.outside.c_str(), (staged / "mounted" / "folder").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "not run: cannot bind-mount here: " << std::strerror(errno);
  const bool file_mounted =
      mount((left.outside / "file").c_str(), (staged / "mounted" / "file").c_str(), nullptr, MS_BIND, nullptr) == 0;
  EXPECT_TRUE(file_mounted) << std::strerror(errno);

  UniqueFd place_fd(open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  UniqueFd folder_fd(open(staged.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_FALSE(remove_staging_folder(place_fd.get(), "fernstroll-update-test", folder_fd.get()));
  // The mounts are where they were, with everything on them; what was beside them is gone.
  EXPECT_EQ(testing::read_file(staged / "mounted" / "folder" / "kept" / "file"), "mine");
  if (file_mounted) {
    EXPECT_EQ(testing::read_file(staged / "mounted" / "file"), "mine");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged / "install.log")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged / "closed")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged / "link-to-folder")));

  umount2((staged / "mounted" / "folder").c_str(), MNT_DETACH);
  if (file_mounted) umount2((staged / "mounted" / "file").c_str(), MNT_DETACH);
  left.expect_untouched();
  EXPECT_TRUE(remove_staging_folder(place_fd.get(), "fernstroll-update-test", folder_fd.get()));
}

TEST(DetachedLauncher, StartsTheInstallerInASessionOfItsOwnAndRemovesItOnceEnded) {
  testing::TempDir dir;
  auto out = dir.path() / "ran";
  auto script = "#!/bin/sh\nread -r line || line=eof\n"
                "echo \"$$ $(cut -d' ' -f6 /proc/$$/stat) $line $0 $*\" > '" + out.string() + ".part'\n"
                "mv '" + out.string() + ".part' '" + out.string() + "'\n";
  auto staged = staged_or_fail(script, {dir.path(), dir.path() / "private"});
  const auto installer = staged.path;
  const auto folder = installer.parent_path();

  DetachedLauncher().start(std::move(staged), {"--passive"});
  for (int i = 0; i < 100 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(out));

  std::istringstream fields(testing::read_file(out));
  pid_t pid = 0, sid = 0;
  std::string input, self, arg;
  fields >> pid >> sid >> input >> self >> arg;
  EXPECT_NE(sid, getsid(0)) << "the installer runs in a session of its own";
  EXPECT_EQ(input, "eof") << "standard input is /dev/null";
  EXPECT_EQ(self, installer.string());
  EXPECT_EQ(arg, "--passive");

  // Once it has ended, nothing of it is left where it was staged.
  for (int i = 0; i < 100 && fs::exists(folder); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(out));
}

// The runner keeps none of the program's descriptors open: a lock the program held is free for
// the program the installer starts.
TEST(DetachedLauncher, TheInstallerAndTheRunnerHoldNoneOfTheProgramsDescriptors) {
  testing::TempDir dir;
  const auto done = dir.path() / "done";
  const fs::path running = done.string() + ".part";
  const auto lock = dir.path() / "lock";
  // Inherited across exec, as a careless library's descriptor would be.
  UniqueFd held(open(lock.c_str(), O_RDWR | O_CREAT, 0600));
  ASSERT_TRUE(held);
  ASSERT_EQ(flock(held.get(), LOCK_EX), 0);
  const std::string script = "#!/bin/sh\nls /proc/$$/fd > '" + running.string() + "'\nsleep 1\n"
                             "mv '" + running.string() + "' '" + done.string() + "'\n";
  auto staged = staged_or_fail(script, {dir.path(), dir.path() / "private"});
  const auto folder = staged.path.parent_path();
  DetachedLauncher().start(std::move(staged), {});
  held = UniqueFd();
  for (int i = 0; i < 100 && !fs::exists(running) && !fs::exists(done); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(running) || fs::exists(done));
  UniqueFd again(open(lock.c_str(), O_RDWR));
  EXPECT_EQ(flock(again.get(), LOCK_EX | LOCK_NB), 0) << "the lock is held by the installer's side";
  for (int i = 0; i < 100 && !fs::exists(done); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(done));
  std::istringstream listed(testing::read_file(done));
  // The shell may open its script on a descriptor of its own (10 and up), never one of the program's.
  for (std::string fd; listed >> fd;) EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2" || std::stoi(fd) >= 10) << fd;
  for (int i = 0; i < 100 && fs::exists(folder); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(folder));
}

// The installer may leave anything beside itself: the folder goes with all of it, and nothing a
// link points to outside it.
TEST(DetachedLauncher, RemovesTheStagingFolderWhateverTheInstallerLeftThere) {
  testing::TempDir dir;
  LeftByInstaller left(dir.path());
  const auto done = dir.path() / "done";
  const std::string script =
      "#!/bin/sh\nhere=${0%/*}\n"
      "echo log > \"$here/install.log\"\n"
      "mkdir -p \"$here/unpacked/deep\" && echo x > \"$here/unpacked/deep/lib.so\"\n"
      "ln -s '" + left.outside.string() + "' \"$here/link-to-folder\"\n"
      "ln -s '" + (left.outside / "file").string() + "' \"$here/link-to-file\"\n"
      "chmod 0500 \"$here/unpacked/deep\" \"$here\"\n"
      "touch '" + done.string() + "'\n";
  auto staged = staged_or_fail(script, {dir.path(), dir.path() / "private"});
  const auto folder = staged.path.parent_path();

  DetachedLauncher().start(std::move(staged), {"--passive"});
  for (int i = 0; i < 200 && (!fs::exists(done) || fs::exists(fs::symlink_status(folder))); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(done));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  left.expect_untouched();
}

}  // namespace
}  // namespace fern
