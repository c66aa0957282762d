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
#include <optional>
#include <vector>

#include <glib.h>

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

// Where a launch with these places takes the lock, or nothing when it runs unguarded.
std::optional<fs::path> lock_folder(const RuntimeDirPlaces& places, SingleInstanceGuard::Acquired* outcome = nullptr) {
  SingleInstanceGuard guard;
  const std::vector<std::string> args = {"fernstroll"};
  auto got = guard.acquire(places, "/", args);
  if (outcome) *outcome = got;
  if (got.role != SingleInstanceGuard::Role::First) return std::nullopt;
  for (RuntimePlace place : kRuntimePlaces) {
    auto dir = runtime_dir_at(places, place);
    if (auto* path = std::get_if<fs::path>(&dir); path && fs::exists(*path / "com.fernstroll.app-siw"))
      return *path;
  }
  return fs::path();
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

    const RuntimeDirPlaces places{"", temp, cache, "com.fernstroll.app", me};
    const fs::path want = c.falls_back ? cache / "com.fernstroll.app" / "run" : temp / name;
    EXPECT_EQ(lock_folder(places), want);
    EXPECT_EQ(not_a_private_folder(want, me), std::nullopt);
    if (c.falls_back) {
      // The refused folder is left as it was, and what was made on the way is private too.
      EXPECT_EQ(fs::symlink_status(temp / name).type(), squatted.type());
      EXPECT_EQ(fs::status(cache / "com.fernstroll.app").permissions(), fs::perms::owner_all);
    }
  }
}

// $XDG_RUNTIME_DIR is used only when it is this user's own and closed to others; a lock path there
// that cannot be opened or locked sends the launch to the next place too.
TEST(RuntimeFolder, TheSessionFolderOnlyWhenPrivateAndItsLockOpens) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& runtime)> arrange;
    bool taken;
    bool needs_root = false;
  };
  const fs::path lock = "com.fernstroll.app-sim";
  const Case cases[] = {
      {"private", [](const fs::path& d) { make_folder(d, fs::perms::owner_all); }, true},
      {"writable by all", [](const fs::path& d) { make_folder(d, fs::perms::all); }, false},
      {"readable by the group", [](const fs::path& d) { make_folder(d, fs::perms::owner_all | fs::perms::group_read); }, false},
      {"another user's",
       [](const fs::path& d) {
         make_folder(d, fs::perms::owner_all);
         ASSERT_EQ(::chown(d.c_str(), kOtherUid, kOtherUid), 0);
       },
       false, true},
      {"a link to a private folder",
       [](const fs::path& d) {
         make_folder(d.parent_path() / "real", fs::perms::owner_all);
         fs::create_directory_symlink(d.parent_path() / "real", d);
       },
       false},
      {"missing", [](const fs::path&) {}, false},
      {"a link at the lock path",
       [&](const fs::path& d) {
         make_folder(d, fs::perms::owner_all);
         fs::create_symlink(d.parent_path() / "target", d / lock);
       },
       false},
      {"a folder at the lock path",
       [&](const fs::path& d) {
         make_folder(d, fs::perms::owner_all);
         fs::create_directory(d / lock);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !root()) continue;
    Scratch s;
    const fs::path runtime = s.root() / "run", temp = s.root() / "tmp";
    fs::create_directories(temp);
    c.arrange(runtime);
    const RuntimeDirPlaces places{runtime.string(), temp, s.root() / "cache", "com.fernstroll.app", ::getuid()};
    SingleInstanceGuard::Acquired outcome;
    EXPECT_EQ(lock_folder(places, &outcome),
              c.taken ? runtime : temp / ("fernstroll-" + std::to_string(::getuid())));
    EXPECT_EQ(outcome.unguarded_because, "");
    EXPECT_FALSE(fs::exists(s.root() / "target"));
  }
  Scratch s;
  const fs::path temp = s.root() / "tmp";
  fs::create_directories(temp);
  const RuntimeDirPlaces relative{"run/user", temp, s.root() / "cache", "com.fernstroll.app", ::getuid()};
  EXPECT_EQ(lock_folder(relative), temp / ("fernstroll-" + std::to_string(::getuid())));
}

// When no place will do, the launch runs without the guard and says why, naming every place.
TEST(RuntimeFolder, NoPlaceRunsUnguardedNamingEach) {
  Scratch s;
  const fs::path runtime = s.root() / "run", temp = s.root() / "tmp", cache = s.root() / "cache";
  const std::string name = "fernstroll-" + std::to_string(::getuid());
  make_folder(runtime, fs::perms::all);
  make_folder(temp / name, fs::perms::all);
  make_folder(cache / "com.fernstroll.app" / "run", fs::perms::all);
  SingleInstanceGuard::Acquired outcome;
  EXPECT_EQ(lock_folder({runtime.string(), temp, cache, "com.fernstroll.app", ::getuid()}, &outcome), std::nullopt);
  EXPECT_EQ(outcome.role, SingleInstanceGuard::Role::Unguarded);
  for (const fs::path& place : {runtime, temp / name, cache / "com.fernstroll.app" / "run"})
    EXPECT_NE(outcome.unguarded_because.find(place.string()), std::string::npos) << outcome.unguarded_because;
  EXPECT_EQ(lock_folder({"", temp, "", "com.fernstroll.app", ::getuid()}, &outcome), std::nullopt);
  EXPECT_NE(outcome.unguarded_because.find("no cache folder"), std::string::npos) << outcome.unguarded_because;
}

// A socket's path has a bound (sun_path): a place where the socket's would not fit is passed over
// like a place that is not private, and when none fits the reason says so for each.
TEST(RuntimeFolder, APlaceWhereTheSocketsPathDoesNotFitIsPassedOver) {
  Scratch s;
  const fs::path long_runtime = s.root() / std::string(100, 'r'), temp = s.root() / "tmp";
  make_folder(long_runtime, fs::perms::owner_all);
  fs::create_directories(temp);
  SingleInstanceGuard::Acquired outcome;
  EXPECT_EQ(lock_folder({long_runtime.string(), temp, s.root() / "cache", "com.fernstroll.app", ::getuid()}, &outcome),
            temp / ("fernstroll-" + std::to_string(::getuid())));
  EXPECT_EQ(outcome.unguarded_because, "");
  EXPECT_TRUE(fs::is_empty(long_runtime)) << "no lock is taken where no socket can be";

  const fs::path long_temp = s.root() / std::string(100, 't'), long_cache = s.root() / std::string(100, 'c');
  fs::create_directories(long_temp);
  EXPECT_EQ(lock_folder({long_runtime.string(), long_temp, long_cache, "com.fernstroll.app", ::getuid()}, &outcome),
            std::nullopt);
  EXPECT_EQ(outcome.role, SingleInstanceGuard::Role::Unguarded);
  for (const fs::path& place : {long_runtime, long_temp, long_cache})
    EXPECT_NE(outcome.unguarded_because.find(place.string() + "/"), std::string::npos) << outcome.unguarded_because;
  EXPECT_NE(outcome.unguarded_because.find("longer than a socket's path may be"), std::string::npos);
}

// Two launches with the same places, the session folder refused to both alike: the second hands over
// to the first.
TEST(RuntimeFolder, ASecondLaunchReachesTheFirst) {
  Scratch s;
  const fs::path temp = s.root() / "tmp";
  fs::create_directories(temp);
  make_folder(s.root() / "run", fs::perms::all);
  const RuntimeDirPlaces places{(s.root() / "run").string(), temp, s.root() / "cache", "com.fernstroll.app",
                                ::getuid()};
  SingleInstanceGuard first;
  const std::vector<std::string> args = {"fernstroll"};
  ASSERT_EQ(first.acquire(places, "/", args).role, SingleInstanceGuard::Role::First);
  std::optional<SecondLaunch> heard;
  first.listen([&](SecondLaunch launch) { heard = std::move(launch); });

  const pid_t second = ::fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    SingleInstanceGuard guard;
    const std::vector<std::string> second_args = {"fernstroll", "--minimized"};
    ::_exit(guard.acquire(places, "/elsewhere", second_args).role == SingleInstanceGuard::Role::HandedOff ? 0 : 1);
  }
  int status = 0;
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (::waitpid(second, &status, WNOHANG) == 0 && g_get_monotonic_time() < deadline)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->cwd, "/elsewhere");
  EXPECT_EQ(heard->args, (std::vector<std::string>{"fernstroll", "--minimized"}));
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

// Another user holds the lock and listens on the socket in a session folder open to them: a launch
// must not hand them its working folder and arguments, and takes the lock in a place of its own.
TEST(SocketPeer, ALaunchSendsNothingToAnotherUsersReceiver) {
  if (!root()) GTEST_SKIP() << "listening as another user needs root";
  Scratch s;
  fs::permissions(s.root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path runtime = s.root() / "run", temp = s.root() / "tmp";
  make_folder(runtime, fs::perms::all);
  fs::create_directories(temp);
  const std::string lock_path = (runtime / "com.fernstroll.app-sim").string();
  const std::string socket_path = (runtime / "com.fernstroll.app-siw").string();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);

  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t squatter = ::fork();
  ASSERT_GE(squatter, 0);
  if (squatter == 0) {
    // Exit 0: sent nothing; 1: sent something; 2: could not set up.
    ::close(done[1]);
    if (::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0) ::_exit(2);
    int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0666);
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0 || listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0)
      ::_exit(2);
    if (::write(ready[1], "r", 1) != 1) ::_exit(2);
    // Until the launch has ended (the test closes its end of `done`).
    pollfd p[2] = {{listener, POLLIN, 0}, {done[0], POLLIN, 0}};
    if (::poll(p, 2, 10000) < 1) ::_exit(2);
    if (!(p[0].revents & POLLIN)) ::_exit(0);
    int conn = ::accept(listener, nullptr, nullptr);
    char byte;
    pollfd c{conn, POLLIN, 0};
    if (conn < 0 || ::poll(&c, 1, 10000) != 1) ::_exit(0);
    ::_exit(::read(conn, &byte, 1) > 0 ? 1 : 0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  SingleInstanceGuard::Acquired outcome;
  const auto where = lock_folder({runtime.string(), temp, s.root() / "cache", "com.fernstroll.app", ::getuid()}, &outcome);
  ::close(done[1]);

  int status = 0;
  ASSERT_EQ(::waitpid(squatter, &status, 0), squatter);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's receiver was sent the launch";
  EXPECT_EQ(outcome.role, SingleInstanceGuard::Role::First);
  EXPECT_EQ(where, temp / ("fernstroll-" + std::to_string(::getuid())));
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
