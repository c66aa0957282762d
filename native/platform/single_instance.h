// One instance per user session: a lock file held for the life of the first instance and a Unix
// socket through which a second launch hands over its working folder and arguments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fern {

inline constexpr uint32_t kSecondInstanceTag = 1542;

struct SecondLaunch {
  std::string cwd;
  std::vector<std::string> args;
};

// "cwd|arg0|arg1...\0": the text of second_instance_message, its closing NUL included.
std::string encode_second_instance_message(std::string_view cwd, std::span<const std::string> args);
// Nothing for another tag; otherwise the text up to its first NUL, made valid UTF-8, split at "|".
std::optional<SecondLaunch> decode_second_instance_message(uint32_t tag, std::string_view data);

// $XDG_RUNTIME_DIR, else a 0700 folder of the user's own under the temporary folder; an error text
// when that folder belongs to someone else or is open to others.
std::variant<std::filesystem::path, std::string> user_runtime_dir();

class SingleInstanceGuard {
 public:
  enum class Role { First, HandedOff, Unguarded };
  struct Outcome {
    Role role;
    std::string error;  // a fatal start-up error when not empty
  };

  // Takes the lock, or hands this launch to the running instance (which has handled it on return).
  Outcome acquire(std::string_view identifier, std::string_view cwd, std::span<const std::string> args);
  // Handles second launches on the GLib main loop (First only).
  void listen(std::function<void(SecondLaunch)> on_second_instance);

 private:
  int lock_fd_ = -1;
  int listen_fd_ = -1;
};

}  // namespace fern
