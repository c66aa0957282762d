// The file store's bytes: the atomic write, the read of a whole file and the copy kept aside.
#include "store/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#include <glib.h>

#include "platform/say.h"

namespace fern {
namespace fs = std::filesystem;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

namespace {

std::string errno_text(int err) { return std::generic_category().message(err); }

// Regular files only. The open cannot block: a named pipe, a terminal or a device there would
// otherwise hold the caller (the UI thread) until something writes to it, possibly for good.
// `seen`, when given, receives the file's status as it was opened.
std::optional<std::string> read_all(const fs::path& path, struct stat* seen = nullptr) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (seen) *seen = st;
  return out;
}

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Creates `dir` and every missing folder above it, as `mkdir -p` does, and also through a symbolic
// link that points nowhere (a moved or not yet synced home): the folder the link names is made.
int make_folders(const fs::path& dir, int links_left = 40) {
  if (dir.empty()) return 0;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  if (::lstat(dir.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode) || links_left == 0) return ELOOP;
    std::error_code ec;
    fs::path to = fs::read_symlink(dir, ec);
    if (ec) return ec.value();
    return make_folders(to.is_absolute() ? to : dir.parent_path() / to, links_left - 1);
  }
  if (int err = make_folders(dir.parent_path(), links_left)) return err;
  if (::mkdir(dir.c_str(), 0700) == 0 || (errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    return 0;
  return errno;
}

// Renames what is at `path` to a sibling name of its own, never deleting it. Answers false when it
// stays in the way.
bool move_aside(const fs::path& path) {
  const std::string base = path.string() + ".not-a-file";
  for (int n = 1; n < 100; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// A folder, a pipe or a device where a file of ours belongs would refuse every save (or block it):
// it is moved aside. A link there is left: the rename replaces the link, not what it names.
void move_non_file_aside(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) move_aside(path);
}

// A save's temporary is "<stem>.<six letters or digits>.tmp" beside the target: mkostemps' template
// for "usage.json" is "usage.XXXXXX.tmp".
constexpr size_t kUniqueChars = 6;
constexpr std::string_view kTmpSuffix = ".tmp";
std::string temporary_template(const fs::path& target) {
  fs::path stem = target;
  stem.replace_extension();
  return stem.string() + "." + std::string(kUniqueChars, 'X') + std::string(kTmpSuffix);
}

// Whether `name` is one mkostemps makes of the template's file name.
bool is_temporary_name(std::string_view name, std::string_view template_name) {
  if (name.size() != template_name.size()) return false;
  const size_t unique_from = name.size() - kTmpSuffix.size() - kUniqueChars;
  for (size_t i = 0; i < name.size(); ++i) {
    const bool unique = i >= unique_from && i < unique_from + kUniqueChars;
    if (unique ? !g_ascii_isalnum(name[i]) : name[i] != template_name[i]) return false;
  }
  return true;
}

// A save writes only to a temporary it has just created, so whatever sits at a temporary's name is
// left over: a file is removed, anything else (a link above all, which earlier versions wrote
// through) is moved aside. A temporary another process is writing holds its lock and stays.
void clear_stale_temporary(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) {
    move_aside(path);
    return;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
  ::close(fd);
}

// The fixed "usage.tmp" of earlier versions, and the unique temporaries of saves a crash cut short.
void clear_stale_temporaries(const fs::path& target) {
  fs::path fixed = target;
  fixed.replace_extension("tmp");
  if (fixed != target) clear_stale_temporary(fixed);
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string template_name = fs::path(temporary_template(target)).filename().string();
  GDir* dir = g_dir_open(parent.c_str(), 0, nullptr);
  if (!dir) return;
  while (const char* name = g_dir_read_name(dir))
    if (is_temporary_name(name, template_name)) clear_stale_temporary(parent / name);
  g_dir_close(dir);
}

// The atomic write itself; write_file_atomic adds the report of a failing stretch.
std::optional<std::string> write_atomic(const fs::path& target, std::string_view bytes) {
  const fs::path parent = target.parent_path();
  if (int err = make_folders(parent)) return errno_text(err);
  clear_stale_temporaries(target);

  // Created afresh (O_CREAT | O_EXCL): never an existing path, never through a link planted at it.
  std::string tmp = temporary_template(target);
  int fd = ::mkostemps(tmp.data(), static_cast<int>(kTmpSuffix.size()), O_CLOEXEC);
  if (fd < 0) return "tmp write: " + errno_text(errno);
  // Held until the rename, so another process's clean-up never takes it for a crash's leftover.
  ::flock(fd, LOCK_EX | LOCK_NB);
  const auto fail = [&](std::string_view step, int err) {
    ::unlink(tmp.c_str());  // on a full disk a partial temporary would hold the last free space
    ::close(fd);
    return std::string(step) + errno_text(err);
  };
  // Flushed before the rename: after a power cut the target is the old file or the new one, never
  // an empty or partial one.
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) return fail("tmp write: ", errno);

  move_non_file_aside(target);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail("rename: ", errno);
  ::close(fd);
  sync_folder(parent);
  return std::nullopt;
}

std::mutex failing_mutex;
std::map<std::string, bool, std::less<>> failing;  // by target path: its last save failed

// The pages drop a failed save after one retry and say nothing, so the error stream is the one place
// a user can learn that nothing reaches the disk: once when a file's saves start failing, once when
// they work again, never at every try.
void report_outcome(const fs::path& target, const std::optional<std::string>& error) {
  std::lock_guard lock(failing_mutex);
  bool& was_failing = failing[target.native()];
  if (error && !was_failing)
    say("saving " + target.string() + " fails (" + *error + "); it is tried again at every save");
  else if (!error && was_failing)
    say("saving " + target.string() + " works again");
  was_failing = error.has_value();
}

}  // namespace

std::optional<std::string> write_file_atomic(const fs::path& target, std::string_view bytes) {
  auto error = write_atomic(target, bytes);
  report_outcome(target, error);
  return error;
}

std::optional<std::string> read_file_text(const fs::path& path, struct stat* seen) {
  auto text = read_all(path, seen);
  if (!text || !g_utf8_validate_len(text->data(), text->size(), nullptr)) return std::nullopt;
  return text;
}

void keep_aside(const fs::path& path) {
  auto bytes = read_all(path);
  if (!bytes) return;
  gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                           reinterpret_cast<const guchar*>(bytes->data()), bytes->size());
  const std::string base = path.string() + ".corrupt-" + std::string(sum, 16);
  g_free(sum);
  for (int n = 1; n < 100; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST) return;
      if (read_all(name) == bytes) return;  // already kept
      continue;
    }
    bool ok = write_all(fd, *bytes) && ::fsync(fd) == 0;
    ::close(fd);
    if (ok) sync_folder(path.parent_path());
    return;
  }
}

}  // namespace fern
