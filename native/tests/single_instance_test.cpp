#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>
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
    std::string tmpl = (fs::temp_directory_path() / "fern-instance-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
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

// The sender against a receiver that answers, refuses, stays silent or hangs up: only the answer
// "taken" counts as handed over, and each other end says why.
TEST(HandOff, TheSenderTakesOnlyAnAnswerOfTakenAsHandedOver) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    std::function<void(int peer)> receiver;  // runs once the whole message has arrived, unless early
    std::optional<std::string> why_not;      // a part of the reason, or nothing when taken
    bool early = false;                      // the receiver acts before reading anything
    std::vector<std::string> args = {"fernstroll"};
  };
  const auto answer = [](char byte) { return [byte](int peer) { ASSERT_EQ(::send(peer, &byte, 1, 0), 1); }; };
  const auto hang_up = [](int peer) { ::shutdown(peer, SHUT_RDWR); };
  const Case cases[] = {
      {"taken", answer(static_cast<char>(HandOffAnswer::Taken)), std::nullopt},
      {"refused as too large", answer(static_cast<char>(HandOffAnswer::TooLarge)), "as too large (19 bytes"},
      {"an answer of a newer kind", answer(7), "an answer this copy does not know (7)"},
      {"silent until the time limit", [](int) {}, "it did not answer within 0.3 seconds"},
      {"closed without an answer", hang_up, "it closed the connection without answering"},
      {"closed before reading a message larger than the socket holds", hang_up,
       "it closed the connection without answering", true, {"fernstroll", std::string(4 << 20, 'x')}},
      {"refused as too large before reading the rest, then closed",
       [&](int peer) {
         answer(static_cast<char>(HandOffAnswer::TooLarge))(peer);
         hang_up(peer);
       },
       "as too large", true, {"fernstroll", std::string(4 << 20, 'x')}},
      {"never reading, so the message never leaves", [](int) {}, "it did not answer within 0.3 seconds", true,
       {"fernstroll", std::string(4 << 20, 'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const size_t size = 8 + encode_second_instance_message("/home/u", c.args).size();
    std::thread receiver([&, peer = pair[1]] {
      if (!c.early) {
        std::string got;
        char chunk[65536];
        ssize_t n;
        while (got.size() < size && (n = ::recv(peer, chunk, sizeof chunk, 0)) > 0) got.append(chunk, n);
      }
      c.receiver(peer);
    });
    const auto why_not = send_second_launch(pair[0], "/home/u", c.args, 300ms);
    receiver.join();
    ::close(pair[0]);
    ::close(pair[1]);
    if (!c.why_not) {
      EXPECT_EQ(why_not, std::nullopt);
    } else {
      ASSERT_TRUE(why_not);
      EXPECT_NE(why_not->find(*c.why_not), std::string::npos) << *why_not;
    }
  }
}

// A first instance listening in a scratch place; the test turns its main loop while what stands for
// another launch runs on a thread.
class RunningInstance {
 public:
  RunningInstance() : places_{"", scratch_.root() / "tmp", scratch_.root() / "cache", "com.fernstroll.app", ::getuid()} {
    fs::create_directories(places_.temp_dir);
    const std::vector<std::string> args = {"fernstroll"};
    ok_ = guard_.acquire(places_, "/", args).role == SingleInstanceGuard::Role::First;
    guard_.listen([this](SecondLaunch launch) { heard.push_back(std::move(launch)); });
  }
  bool ok() const { return ok_; }
  const RuntimeDirPlaces& places() const { return places_; }
  fs::path socket_path() const {
    return places_.temp_dir / ("fernstroll-" + std::to_string(::getuid())) / "com.fernstroll.app-siw";
  }

  // Runs `launch` on a thread while turning the main loop, at most 20 seconds.
  template <class F>
  auto meanwhile(F launch) {
    auto done = std::async(std::launch::async, launch);
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready && g_get_monotonic_time() < deadline)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    return done.get();
  }

  std::vector<SecondLaunch> heard;

 private:
  Scratch scratch_;
  RuntimeDirPlaces places_;
  SingleInstanceGuard guard_;
  bool ok_ = false;
};

// What the running instance answers a connection that sends these bytes, as a sender (or anything
// else of the same user) might: "taken", "too large", or "closed" without an answer; "gone" when
// it closes at once without waiting.
std::string answer_to(const fs::path& socket_path, const std::string& bytes, bool wait_for_answer = true) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "cannot connect";
  }
  if (!bytes.empty() && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
    ::close(fd);
    return "cannot send";
  }
  if (!wait_for_answer) {
    ::close(fd);
    return "gone";
  }
  pollfd p{fd, POLLIN, 0};
  char byte = 0;
  const ssize_t n = ::poll(&p, 1, 10000) == 1 ? ::recv(fd, &byte, 1, 0) : -2;
  ::close(fd);
  if (n == -2) return "no answer in 10 s";
  if (n <= 0) return "closed";
  switch (static_cast<HandOffAnswer>(byte)) {
    case HandOffAnswer::Taken: return "taken";
    case HandOffAnswer::TooLarge: return "too large";
  }
  return "unknown answer";
}

std::string frame(uint32_t tag, uint32_t length, std::string_view text) {
  std::string bytes(reinterpret_cast<const char*>(&tag), 4);
  bytes.append(reinterpret_cast<const char*>(&length), 4);
  bytes += text;
  return bytes;
}

// A launch whose sender has given up and gone by the time the running instance reads it (a copy
// stopped for a while) is not handled: that sender said it was not taken.
TEST(HandOff, ALaunchWhoseSenderHasGoneIsNotHandled) {
  RunningInstance first;
  ASSERT_TRUE(first.ok());
  const std::string launch = encode_second_instance_message("/gone", std::vector<std::string>{"fernstroll"});
  EXPECT_EQ(answer_to(first.socket_path(), frame(kSecondInstanceTag, static_cast<uint32_t>(launch.size()), launch),
                      /*wait_for_answer=*/false),
            "gone");
  // A launch after it is taken; the one before, queued first and whole at once, is read by then.
  const auto taken = first.meanwhile([&] {
    SingleInstanceGuard second;
    const std::vector<std::string> args = {"fernstroll"};
    return second.acquire(first.places(), "/elsewhere", args).role;
  });
  EXPECT_EQ(taken, SingleInstanceGuard::Role::HandedOff);
  ASSERT_EQ(first.heard.size(), 1u);
  EXPECT_EQ(first.heard[0].cwd, "/elsewhere");
}

// The running instance answers every connection or drops it within its own time limit, and only a
// whole launch of the right tag reaches its handler.
TEST(HandOff, TheRunningInstanceAnswersOrDropsEachConnection) {
  const std::string launch = encode_second_instance_message("/w", std::vector<std::string>{"fernstroll", "x"});
  const auto size = static_cast<uint32_t>(launch.size());
  struct Case {
    const char* what;
    std::string bytes;
    const char* answer;
    bool heard;
  };
  const Case cases[] = {
      {"a whole launch", frame(kSecondInstanceTag, size, launch), "taken", true},
      {"another tag, handled as nothing", frame(1541, size, launch), "taken", false},
      {"a length over the limit", frame(kSecondInstanceTag, kMaxSecondInstanceMessage + 1, "/w|"), "too large", false},
      {"nothing at all", "", "closed", false},
      {"half a header", std::string("\x06\x06", 2), "closed", false},
      {"half a launch", frame(kSecondInstanceTag, size, launch.substr(0, 3)), "closed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunningInstance first;
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.meanwhile([&] { return answer_to(first.socket_path(), c.bytes); }), c.answer);
    EXPECT_EQ(first.heard.size(), c.heard ? 1u : 0u);
  }
}

// A connection that sends nothing keeps neither the UI loop nor the next launch waiting: that one
// is taken while the silent one is still open.
TEST(HandOff, ASilentConnectionHoldsUpNoOtherLaunch) {
  RunningInstance first;
  ASSERT_TRUE(first.ok());
  const auto outcome = first.meanwhile([&] {
    auto silent = std::async(std::launch::async, [&] { return answer_to(first.socket_path(), ""); });
    SingleInstanceGuard second;
    const std::vector<std::string> args = {"fernstroll"};
    auto got = second.acquire(first.places(), "/elsewhere", args);
    const bool silent_still_open = silent.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    return std::tuple(got.role, silent_still_open, silent.get());
  });
  EXPECT_EQ(std::get<0>(outcome), SingleInstanceGuard::Role::HandedOff);
  EXPECT_TRUE(std::get<1>(outcome)) << "the launch waited for the silent connection to be dropped";
  EXPECT_EQ(std::get<2>(outcome), "closed");
  ASSERT_EQ(first.heard.size(), 1u);
  EXPECT_EQ(first.heard[0].cwd, "/elsewhere");
}

// A running instance that has stopped accepting (hung, with launches queued up to its limit) keeps
// the next launch waiting only for the time limit, and that launch says it was not let in.
TEST(HandOff, AReceiverThatAcceptsNothingFailsTheLaunchInTime) {
  Scratch s;
  const RuntimeDirPlaces places{"", s.root() / "tmp", s.root() / "cache", "com.fernstroll.app", ::getuid()};
  const fs::path runtime = places.temp_dir / ("fernstroll-" + std::to_string(::getuid()));
  make_folder(runtime, fs::perms::owner_all);
  const int lock = ::open((runtime / "com.fernstroll.app-sim").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, (runtime / "com.fernstroll.app-siw").c_str(), sizeof addr.sun_path - 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  const int queued = ::socket(AF_UNIX, SOCK_STREAM, 0);  // fills the queue of a listener of backlog 0
  ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  SingleInstanceGuard second;
  const std::vector<std::string> args = {"fernstroll"};
  const auto got = second.acquire(places, "/", args);
  EXPECT_EQ(got.role, SingleInstanceGuard::Role::NotTaken);
  EXPECT_EQ(got.not_taken_because, "it did not let this launch in within 10 seconds");
  for (int fd : {queued, listener, lock}) ::close(fd);
}

// A launch whose arguments are more than the running instance takes is refused and says so; the
// running instance hears nothing of it and takes the next launch as before.
TEST(HandOff, ALaunchTooLargeIsNotTakenAndSaysWhy) {
  RunningInstance first;
  ASSERT_TRUE(first.ok());
  const std::vector<std::string> huge = {"fernstroll", std::string(1200 * 1000, 'a')};
  const auto refused = first.meanwhile([&] {
    SingleInstanceGuard second;
    return second.acquire(first.places(), "/elsewhere", huge);
  });
  EXPECT_EQ(refused.role, SingleInstanceGuard::Role::NotTaken);
  EXPECT_NE(refused.not_taken_because.find("too large (1200023 bytes; it takes 1048576 at most)"), std::string::npos)
      << refused.not_taken_because;
  EXPECT_TRUE(first.heard.empty());

  const std::vector<std::string> args = {"fernstroll"};
  const auto taken = first.meanwhile([&] {
    SingleInstanceGuard second;
    return second.acquire(first.places(), "/elsewhere", args);
  });
  EXPECT_EQ(taken.role, SingleInstanceGuard::Role::HandedOff);
  EXPECT_EQ(taken.not_taken_because, "");
  EXPECT_EQ(first.heard.size(), 1u);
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
