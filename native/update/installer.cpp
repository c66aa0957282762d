#include "installer.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/say.h"
#include "store/atomic_file.h"
#include "store/data_folder.h"

extern char** environ;

namespace fern {
namespace {

// Bounds what an archive may unpack to, so a small download cannot expand without limit.
constexpr la_int64_t kMaxInstallerBytes = 512LL * 1024 * 1024;
constexpr const char* kInstallerName = "fernstroll-installer";
constexpr std::string_view kFolderPrefix = "fernstroll-update-";
constexpr const char* kNotAnInstaller =
    "The update is not an installer (an executable, a script or a .tar.gz holding one)";

bool is_installer(std::string_view bytes) {
  return bytes.starts_with("\x7f" "ELF") || bytes.starts_with("#!");
}

bool is_gzip(std::string_view bytes) { return bytes.starts_with("\x1f\x8b"); }

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

std::variant<std::string, InstallError> installer_from_tar_gz(std::string_view download) {
  std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  if (!reader) return InstallError{"Could not read the update archive"};
  archive* a = reader.get();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  if (archive_read_open_memory(a, download.data(), download.size()) != ARCHIVE_OK)
    return InstallError{kNotAnInstaller};

  std::optional<std::string> found;
  la_int64_t unpacked = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK) return InstallError{"The update archive is damaged"};
    if (archive_entry_filetype(entry) != AE_IFREG) continue;  // only its bytes are used, never its name
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
      la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
      if (n < 0) return InstallError{"The update archive is damaged"};
      if (n == 0) break;
      unpacked += n;
      if (unpacked > kMaxInstallerBytes) return InstallError{"The update archive is too large"};
      content.append(buffer, static_cast<std::size_t>(n));
    }
    if (!is_installer(content)) continue;
    if (found) return InstallError{"The update archive holds more than one installer"};
    found = std::move(content);
  }
  if (!found) return InstallError{kNotAnInstaller};
  return std::move(*found);
}

std::string system_error(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

std::variant<std::string, InstallError> installer_from_download(std::string_view download) {
  if (is_installer(download)) return std::string(download);
  if (is_gzip(download)) return installer_from_tar_gz(download);
  return InstallError{kNotAnInstaller};
}

namespace {

std::string random_suffix() {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
  std::string suffix;
  for (unsigned char b : bytes) suffix.push_back(kLetters[b % kLetters.size()]);
  return suffix;
}

// A new folder in place, the user's and 0700, with the installer in it; everything is reached
// through the place's descriptor, never by a name looked up again.
std::variant<StagedInstaller, std::string> stage_in(std::string_view installer, StableFolder place) {
  std::string name;
  for (int attempt = 0; name.empty(); ++attempt) {
    std::string candidate = std::string(kFolderPrefix) + random_suffix();
    if (mkdirat(place.fd.get(), candidate.c_str(), 0700) == 0) name = std::move(candidate);
    else if (errno != EEXIST || attempt == 100) return system_error("cannot make a folder in it");
  }
  UniqueFd folder(openat(place.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  std::string failure;
  if (!folder || fchmod(folder.get(), 0700) != 0 || fstat(folder.get(), &st) != 0)
    failure = system_error("cannot open the folder made in it");
  else if (auto why = folder_refused(st, getuid(), FolderRule::Private))
    failure = "the folder made in it: " + *why;
  if (failure.empty()) {
    const int file = openat(folder.get(), kInstallerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    bool written = file >= 0 && fchmod(file, 0700) == 0 && write_all(file, installer);
    if (file >= 0 && close(file) != 0) written = false;
    if (!written) failure = system_error("cannot write the installer");
  }
  StagedInstaller staged{place.path / name / kInstallerName, std::move(place.fd), std::move(folder), name};
  if (failure.empty()) return staged;
  if (staged.folder) remove_staging_folder(staged.place.get(), name.c_str(), staged.folder.get());
  return failure;
}

}  // namespace

StagingPlaces user_staging_places() {
  std::error_code ec;
  auto temp = std::filesystem::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return {temp, std::filesystem::path(g_get_user_cache_dir()) / std::string(kIdentifier) / "update"};
}

std::variant<StagedInstaller, InstallError> stage_installer(std::string_view installer,
                                                            const StagingPlaces& places) {
  const uid_t uid = getuid();
  std::string refusals;
  const auto refuse = [&](const std::string& why) { refusals += (refusals.empty() ? "" : "; ") + why; };
  for (const auto* dir : {&places.temp, &places.private_dir}) {
    const bool made_here = dir == &places.private_dir;
    // None but the user can make a folder under their home; the folders made on the way are
    // theirs alone too, as the cache folder should be.
    if (made_here && dir->is_absolute()) g_mkdir_with_parents(dir->c_str(), 0700);
    auto place = open_stable_folder(*dir, uid, made_here ? FolderRule::Private : FolderRule::KeptFromOthers);
    if (auto* why = std::get_if<std::string>(&place)) {
      refuse(*why);
      continue;
    }
    auto staged = stage_in(installer, std::move(std::get<StableFolder>(place)));
    if (auto* done = std::get_if<StagedInstaller>(&staged)) return std::move(*done);
    refuse(dir->string() + ": " + std::get<std::string>(staged));
  }
  const std::string text = "No place to stage the installer (" + refusals + ")";
  say(text);
  return InstallError{text};
}

namespace {

// Folders deeper than this are left in place: the remover keeps a buffer on the stack per level.
constexpr int kMaxDepth = 128;
// A folder that still holds something after this many passes, each removing something, is left:
// a process of the user's own writing into it must not keep the remover going.
constexpr int kMaxPasses = 8;

// The mount an open file is on, or 0 when the kernel does not say.
std::uint64_t mount_of(int fd) {
  struct statx sx {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID)) return 0;
  return sx.stx_mnt_id;
}

bool is_dot_or_dotdot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// chmod through /proc's link for an open descriptor: it names the folder that was opened, whatever
// is under that folder's name by now.
int chmod_opened(int fd, mode_t mode) {
  char path[32] = "/proc/self/fd/";
  std::size_t end = std::strlen(path);
  char digits[12];
  int count = 0;
  for (unsigned value = static_cast<unsigned>(fd); count == 0 || value > 0; value /= 10)
    digits[count++] = static_cast<char>('0' + value % 10);
  while (count > 0) path[end++] = digits[--count];
  path[end] = '\0';
  return chmod(path, mode);
}

bool empty_folder(int folder, std::uint64_t mount, int depth);

// One name in folder, gone when this answers true. Anything but a folder loses only its own name (a
// link never what it names; a mount over a file refuses). A folder is entered only when it is on
// the same mount, and made writable and searchable by its user through a descriptor first.
bool remove_entry(int folder, const char* name, std::uint64_t mount, int depth) {
  if (unlinkat(folder, name, 0) == 0) return true;
  if (errno != EISDIR || depth >= kMaxDepth) return false;
  int at = openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (at < 0) return false;  // no longer a folder: the next pass removes what is there
  bool gone = false;
  if (mount_of(at) == mount) {
    int inside = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (inside < 0 && errno == EACCES && chmod_opened(at, 0700) == 0)
      inside = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (inside >= 0) {
      fchmod(inside, 0700);
      empty_folder(inside, mount, depth + 1);
      close(inside);
    }
    // Removes an empty folder only: never a link, never a mount point.
    gone = unlinkat(folder, name, AT_REMOVEDIR) == 0;
  }
  close(at);
  return gone;
}

// Whether folder (open for reading) is empty at the end. Names removed while it is read are read
// again from the start, since a removal may move what is still to come.
bool empty_folder(int folder, std::uint64_t mount, int depth) {
  alignas(struct dirent64) char buffer[2048];
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    if (lseek(folder, 0, SEEK_SET) != 0) return false;
    bool found = false, removed = false;
    for (;;) {
      const ssize_t n = getdents64(folder, buffer, sizeof buffer);
      if (n < 0) return false;
      if (n == 0) break;
      for (ssize_t offset = 0; offset < n;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
        offset += entry->d_reclen;
        if (is_dot_or_dotdot(entry->d_name)) continue;
        found = true;
        if (remove_entry(folder, entry->d_name, mount, depth)) removed = true;
      }
    }
    if (!found) return true;
    if (!removed) return false;
  }
  return false;
}

}  // namespace

bool remove_staging_folder(int place, const char* folder_name, int folder) {
  // Without mount ids a bind mount of the same file system could not be told from a folder.
  const std::uint64_t mount = mount_of(folder);
  struct stat st {};
  if (mount == 0 || fstat(folder, &st) != 0) return false;
  fchmod(folder, 0700);  // the installer may have closed its own folder
  if (!empty_folder(folder, mount, 0)) return false;
  // Only the user's own processes could have put another folder under its name.
  struct stat named {};
  if (fstatat(place, folder_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev ||
      named.st_ino != st.st_ino)
    return false;
  return unlinkat(place, folder_name, AT_REMOVEDIR) == 0;
}

namespace {

// What the runner needs, made before the fork: the child of a threaded program may make system
// calls only, with what is already in memory.
struct RunnerPlan {
  const char* installer;
  char* const* argv;
  char* const* envp;
  int place, folder;
  const char* folder_name;
  int fd_limit;
};

// Closes every descriptor from low to high (inclusive).
void close_range_of(int low, int high, int fd_limit) {
  if (low > high) return;
  if (close_range(static_cast<unsigned>(low), static_cast<unsigned>(high), 0) == 0) return;
  for (int fd = low; fd <= high && fd < fd_limit; ++fd) close(fd);
}

[[noreturn]] void run_then_remove(const RunnerPlan& plan) {
  setsid();
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2 && null >= 0; ++fd)
    if (null != fd) dup2(null, fd);
  // Only the standard streams and the two folders stay open (both close when the installer starts).
  const int low = plan.place < plan.folder ? plan.place : plan.folder;
  const int high = plan.place < plan.folder ? plan.folder : plan.place;
  close_range_of(3, low - 1, plan.fd_limit);
  close_range_of(low + 1, high - 1, plan.fd_limit);
  close_range_of(high + 1, INT32_MAX, plan.fd_limit);

  // Not removed sooner: a script installer is read by its interpreter, and often reads itself,
  // while it runs.
  const pid_t installer = _Fork();
  if (installer == 0) {
    execve(plan.installer, plan.argv, plan.envp);
    _exit(127);
  }
  int status = 0;
  while (installer > 0 && waitpid(installer, &status, 0) < 0 && errno == EINTR) {
  }
  remove_staging_folder(plan.place, plan.folder_name, plan.folder);
  _exit(0);
}

}  // namespace

void DetachedLauncher::start(StagedInstaller staged, const std::vector<std::string>& args) {
  std::string installer = staged.path.string();
  std::vector<std::string> arg_text{installer};
  arg_text.insert(arg_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : arg_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Above the standard streams, which the runner points at /dev/null.
  UniqueFd place(fcntl(staged.place.get(), F_DUPFD_CLOEXEC, 3));
  UniqueFd folder(fcntl(staged.folder.get(), F_DUPFD_CLOEXEC, 3));
  if (!place || !folder) return;
  struct rlimit limit {};
  const int fd_limit = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536
                           ? static_cast<int>(limit.rlim_cur)
                           : 65536;
  const RunnerPlan plan{installer.c_str(), argv.data(), envp.data(), place.get(), folder.get(),
                        staged.folder_name.c_str(), fd_limit};

  // The runner is the child of one that ends at once: it is never the program's to wait for, and
  // the program ends without waiting for the installer.
  const pid_t first = _Fork();
  if (first == 0) {
    if (_Fork() == 0) run_then_remove(plan);
    _exit(0);
  }
  while (first > 0 && waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace fern
