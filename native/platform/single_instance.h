// One instance per user session: a lock file held for the life of the first instance and a Unix
// socket through which a second launch hands over its working folder and arguments.
#pragma once

#include <sys/types.h>

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fern {

inline constexpr uint32_t kSecondInstanceTag = 1542;
// A hand-off text is a folder and a command line; the running instance refuses a larger one, since
// it only ever brings its dashboard forward and has no use for the arguments.
inline constexpr uint32_t kMaxSecondInstanceMessage = 1 << 20;
// How long a second launch waits for the running instance to take its hand-off, once to be let in
// and once for the answer: a hung first instance must not hang every later launch, yet one still
// starting (its windows not made yet, at a busy login) answers only once its UI loop runs.
inline constexpr std::chrono::milliseconds kSecondInstanceWait{10000};

// The running instance's answer on the same connection, one byte, once it has handled a message.
// A connection it drops otherwise (another user's, one whose message never arrives whole, one whose
// sender has gone) is closed without an answer.
enum class HandOffAnswer : char { Taken = 1, TooLarge = 2 };

struct SecondLaunch {
  std::string cwd;
  std::vector<std::string> args;
};

// "cwd|arg0|arg1...\0": the text of second_instance_message, its closing NUL included.
std::string encode_second_instance_message(std::string_view cwd, std::span<const std::string> args);
// Nothing for another tag; otherwise the text up to its first NUL, made valid UTF-8, split at "|".
std::optional<SecondLaunch> decode_second_instance_message(uint32_t tag, std::string_view data);

// Sends a launch over a socket connected to the running instance and waits at most `wait` for its
// answer: nothing when the instance took it, else why not ("it did not answer within 10 seconds").
std::optional<std::string> send_second_launch(int fd, std::string_view cwd, std::span<const std::string> args,
                                              std::chrono::milliseconds wait);

// Why a folder may not hold the lock and socket of uid, or nothing when it is a folder of uid's
// alone: a folder itself (not a link to one), owned by uid, closed to everyone else.
std::optional<std::string> not_a_private_folder(const std::filesystem::path& dir, uid_t uid);

struct RuntimeDirPlaces {
  std::string xdg_runtime_dir;       // as the environment has it
  std::filesystem::path temp_dir;    // the temporary folder
  std::filesystem::path cache_dir;   // the user's cache folder, under their home
  std::string_view identifier;
  uid_t uid;
};

// Where the lock and socket may go, in the order they are tried.
enum class RuntimePlace {
  Session,    // $XDG_RUNTIME_DIR, only when absolute and a private folder of uid's; never made
  Temporary,  // fernstroll-<uid> under the temporary folder, made 0700
  Cache,      // <cache>/<identifier>/run, which only this user can make
};
inline constexpr RuntimePlace kRuntimePlaces[] = {RuntimePlace::Session, RuntimePlace::Temporary,
                                                  RuntimePlace::Cache};

// The folder of one place when it will do (as not_a_private_folder checks it, after making it when
// missing), else why not.
std::variant<std::filesystem::path, std::string> runtime_dir_at(const RuntimeDirPlaces& places, RuntimePlace place);
// The places of this process's environment and user.
RuntimeDirPlaces user_runtime_places(std::string_view identifier);

// Whether the process at the other end of a connected Unix socket runs as uid (for the listening
// end: the one that called listen).
bool socket_peer_is(int fd, uid_t uid);

class SingleInstanceGuard {
 public:
  // NotTaken: another instance runs and was reached, but did not take this launch; the launch
  // ends without starting a second instance.
  enum class Role { First, HandedOff, NotTaken, Unguarded };
  struct Acquired {
    Role role;
    // When no place would hold the lock: why, naming each place. The program then runs without the
    // guard; nothing about the lock or the socket stops the start.
    std::string unguarded_because;
    // NotTaken: why the running instance did not take the launch, as send_second_launch says it.
    std::string not_taken_because;
  };

  SingleInstanceGuard() = default;
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;
  ~SingleInstanceGuard();

  // Takes the lock in the first place whose folder will do and whose lock file opens, or hands this
  // launch to the running instance there (HandedOff only once it has answered that it handled it).
  Acquired acquire(std::string_view identifier, std::string_view cwd, std::span<const std::string> args);
  Acquired acquire(const RuntimeDirPlaces& places, std::string_view cwd, std::span<const std::string> args);
  // Handles second launches on the GLib main loop (First only).
  void listen(std::function<void(SecondLaunch)> on_second_instance);

 private:
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  guint listen_source_ = 0;
  std::unique_ptr<std::function<void(SecondLaunch)>> on_second_instance_;
};

}  // namespace fern
