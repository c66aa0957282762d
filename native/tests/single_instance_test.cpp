#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "platform/single_instance.h"

namespace fern {
namespace {
namespace fs = std::filesystem;

// Nobody on a test machine; chown to it needs root.
constexpr uid_t kOtherUid = 4242;

bool root() { return ::geteuid() == 0; }

class Scratch {
 public:
  Scratch() {
    char tmpl[] = "/tmp/fern-instance-XXXXXX";
    root_ = ::mkdtemp(tmpl);
  }
  ~Scratch() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

void make_folder(const fs::path& dir, fs::perms perms) {
  fs::create_directories(dir);
  fs::permissions(dir, perms);  // the umask does not decide
}

TEST(RuntimeFolder, TheTemporaryOneUnlessItIsNotThisUsersAlone) {
  const uid_t me = ::getuid();
  const std::string name = "fernstroll-" + std::to_string(me);
  struct Case {
    const char* what;
    std::function<void(const fs::path& shared)> arrange;
    bool falls_back;
    bool needs_root = false;
  };
  const Case cases[] = {
      {"missing, so made", [](const fs::path&) {}, false},
      {"already a private folder", [](const fs::path& d) { make_folder(d, fs::perms::owner_all); }, false},
      {"made by another user first",
       [](const fs::path& d) {
         make_folder(d, fs::perms::owner_all);
         ASSERT_EQ(::chown(d.c_str(), kOtherUid, kOtherUid), 0);
       },
       true, true},
      {"open to everyone", [](const fs::path& d) { make_folder(d, fs::perms::all); }, true},
      {"open to the group", [](const fs::path& d) { make_folder(d, fs::perms::owner_all | fs::perms::group_all); }, true},
      {"a link to a private folder",
       [](const fs::path& d) {
         make_folder(d.parent_path() / "elsewhere", fs::perms::owner_all);
         fs::create_directory_symlink(d.parent_path() / "elsewhere", d);
       },
       true},
      {"a file", [](const fs::path& d) { std::ofstream(d) << "x"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !root()) continue;
    Scratch s;
    const fs::path temp = s.root() / "tmp", cache = s.root() / "home" / ".cache";
    fs::create_directories(temp);
    c.arrange(temp / name);
    const auto squatted = fs::symlink_status(temp / name);

    auto got = choose_runtime_dir({"", temp, cache, "com.fernstroll.app", me});
    ASSERT_TRUE(std::holds_alternative<fs::path>(got)) << std::get<std::string>(got);
    const fs::path& dir = std::get<fs::path>(got);
    EXPECT_EQ(dir, c.falls_back ? cache / "com.fernstroll.app" / "run" : temp / name);
    EXPECT_EQ(not_a_private_folder(dir, me), std::nullopt);
    if (c.falls_back) {
      // The refused folder is left as it was, and what was made on the way is private too.
      EXPECT_EQ(fs::symlink_status(temp / name).type(), squatted.type());
      EXPECT_EQ(fs::status(cache / "com.fernstroll.app").permissions(), fs::perms::owner_all);
    }
  }
}

TEST(RuntimeFolder, AnAbsoluteXdgRuntimeDirIsTakenAsItIs) {
  Scratch s;
  const fs::path temp = s.root() / "tmp";
  fs::create_directories(temp);
  auto got = choose_runtime_dir({"/run/user/1000", temp, s.root() / "cache", "com.fernstroll.app", ::getuid()});
  EXPECT_EQ(std::get<fs::path>(got), fs::path("/run/user/1000"));
  EXPECT_TRUE(fs::is_empty(temp));
  auto relative = choose_runtime_dir({"run/user", temp, s.root() / "cache", "com.fernstroll.app", ::getuid()});
  EXPECT_EQ(std::get<fs::path>(relative), temp / ("fernstroll-" + std::to_string(::getuid())));
}

TEST(RuntimeFolder, NeitherFolderWillDoIsAnErrorNamingBoth) {
  Scratch s;
  const fs::path temp = s.root() / "tmp", cache = s.root() / "cache";
  const std::string name = "fernstroll-" + std::to_string(::getuid());
  make_folder(temp / name, fs::perms::all);
  make_folder(cache / "com.fernstroll.app" / "run", fs::perms::all);
  auto got = choose_runtime_dir({"", temp, cache, "com.fernstroll.app", ::getuid()});
  ASSERT_TRUE(std::holds_alternative<std::string>(got));
  const std::string& error = std::get<std::string>(got);
  EXPECT_NE(error.find((temp / name).string()), std::string::npos) << error;
  EXPECT_NE(error.find((cache / "com.fernstroll.app" / "run").string()), std::string::npos) << error;
  auto no_cache = choose_runtime_dir({"", temp, "", "com.fernstroll.app", ::getuid()});
  EXPECT_TRUE(std::holds_alternative<std::string>(no_cache));
}

TEST(SocketPeer, IsTheUserItRunsAs) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_TRUE(socket_peer_is(pair[0], ::getuid()));
  EXPECT_FALSE(socket_peer_is(pair[0], ::getuid() + 1));
  ::close(pair[0]);
  ::close(pair[1]);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_FALSE(socket_peer_is(pipe_ends[0], ::getuid()));  // not a socket at all
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// Another user holds the lock and listens on the socket (a runtime folder open to them): a launch
// must not hand them its working folder and arguments, and starts as an instance of its own.
TEST(SocketPeer, ALaunchSendsNothingToAnotherUsersReceiver) {
  if (!root()) GTEST_SKIP() << "listening as another user needs root";
  Scratch s;
  fs::permissions(s.root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path runtime = s.root() / "run";
  make_folder(runtime, fs::perms::all);
  const std::string lock_path = (runtime / "com.fernstroll.app-sim").string();
  const std::string socket_path = (runtime / "com.fernstroll.app-siw").string();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t squatter = ::fork();
  ASSERT_GE(squatter, 0);
  if (squatter == 0) {
    // Exit 0: connected to and sent nothing; 1: sent something; 2: could not set up.
    if (::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0) ::_exit(2);
    int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0666);
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0 || listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0)
      ::_exit(2);
    if (::write(ready[1], "r", 1) != 1) ::_exit(2);
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) ::_exit(2);
    int conn = ::accept(listener, nullptr, nullptr);
    char byte;
    p = {conn, POLLIN, 0};
    if (conn < 0 || ::poll(&p, 1, 10000) != 1) ::_exit(2);
    ::_exit(::read(conn, &byte, 1) > 0 ? 1 : 0);
  }
  ::close(ready[1]);
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = before ? before : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  SingleInstanceGuard guard;
  const std::vector<std::string> args = {"/usr/bin/fernstroll", "--minimized"};
  auto outcome = guard.acquire("com.fernstroll.app", "/home/someone/private", args);
  if (before) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");

  int status = 0;
  ASSERT_EQ(::waitpid(squatter, &status, 0), squatter);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's receiver was sent the launch";
  EXPECT_EQ(outcome.role, SingleInstanceGuard::Role::Unguarded);
  EXPECT_EQ(outcome.error, "");
}

TEST(SecondInstanceMessage, RoundTripsAndSplitsAtEveryBar) {
  const std::vector<std::string> args = {"/usr/bin/fernstroll", "--minimized", "a|b"};
  const std::string text = encode_second_instance_message("/home/u", args);
  EXPECT_EQ(text, std::string("/home/u|/usr/bin/fernstroll|--minimized|a|b\0", 44));
  auto launch = decode_second_instance_message(kSecondInstanceTag, text);
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->cwd, "/home/u");
  EXPECT_EQ(launch->args, (std::vector<std::string>{"/usr/bin/fernstroll", "--minimized", "a", "b"}));
}

TEST(SecondInstanceMessage, DecodesDefensively) {
  EXPECT_FALSE(decode_second_instance_message(1541, "x|y"));
  auto empty = decode_second_instance_message(kSecondInstanceTag, "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->cwd, "");
  EXPECT_TRUE(empty->args.empty());
  auto cut = decode_second_instance_message(kSecondInstanceTag, std::string("a|b\0|c", 6));
  EXPECT_EQ(cut->args, std::vector<std::string>{"b"});  // nothing after the first NUL
  auto bad = decode_second_instance_message(kSecondInstanceTag, "\xFF|x");
  EXPECT_EQ(bad->cwd, "\xEF\xBF\xBD");  // U+FFFD
}

}  // namespace
}  // namespace fern
