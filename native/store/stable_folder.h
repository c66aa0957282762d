// Folders whose content and path no other user can change, and the checks that tell them: what the
// program writes into one and later uses by its path is still what it wrote.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace fern {

// An open file descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class FolderRule {
  // Owned by the user or root and writable by no one else, unless sticky (where others cannot
  // rename or remove what is not theirs): /tmp, a home folder.
  KeptFromOthers,
  // Owned by the user and closed to everyone else.
  Private,
};

// Why a folder of this stat does not follow the rule for uid, or nothing when it does.
std::optional<std::string> folder_refused(const struct stat& st, uid_t uid, FolderRule rule);

struct StableFolder {
  UniqueFd fd;                  // O_PATH: a base for the *at calls
  std::filesystem::path path;   // without links, so no other user can make it name another folder
};

// dir (absolute) with its links resolved, then opened one name at a time from "/" without
// following a link, each folder on the way kept from others and the last one checked by `last`.
// Otherwise why not, naming dir.
std::variant<StableFolder, std::string> open_stable_folder(const std::filesystem::path& dir, uid_t uid,
                                                           FolderRule last);

}  // namespace fern
