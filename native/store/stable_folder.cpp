#include "stable_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fern {
namespace fs = std::filesystem;

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> folder_refused(const struct stat& st, uid_t uid, FolderRule rule) {
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  switch (rule) {
    case FolderRule::KeptFromOthers:
      if (st.st_uid != uid && st.st_uid != 0) return "it belongs to another user";
      // A folder others may write without the sticky bit lets them rename what is in it and put
      // something of their own under its name.
      if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
        return "others may write it and it has no sticky bit";
      return std::nullopt;
    case FolderRule::Private:
      if (st.st_uid != uid) return "it belongs to another user";
      if (st.st_mode & 077) return "it is open to others";
      return std::nullopt;
  }
  return "no such rule";
}

std::variant<StableFolder, std::string> open_stable_folder(const fs::path& dir, uid_t uid, FolderRule last) {
  const auto refused = [&](const std::string& why) { return dir.string() + ": " + why; };
  if (!dir.is_absolute()) return refused("not an absolute path");
  // The links are resolved once here; the walk below checks where they led, name by name.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(dir.c_str(), nullptr), &std::free);
  if (!resolved) return refused(std::strerror(errno));
  const fs::path path(resolved.get());

  UniqueFd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at) return refused(std::string("cannot open /: ") + std::strerror(errno));
  fs::path walked = "/";
  for (auto name = ++path.begin();; ++name) {
    const bool is_last = name == path.end();
    struct stat st {};
    if (::fstat(at.get(), &st) != 0) return refused(walked.string() + ": " + std::strerror(errno));
    if (auto why = folder_refused(st, uid, is_last ? last : FolderRule::KeptFromOthers))
      return refused(walked == path ? *why : walked.string() + ": " + *why);
    if (is_last) break;
    UniqueFd next(::openat(at.get(), name->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    walked /= *name;
    // A name changed into a link since it was resolved is refused, never followed.
    if (!next) return refused(walked.string() + ": " + std::strerror(errno));
    at = std::move(next);
  }
  return StableFolder{std::move(at), path};
}

}  // namespace fern
