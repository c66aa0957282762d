#include "installer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

extern char** environ;

namespace fern {
namespace {

// Bounds what an archive may unpack to, so a small download cannot expand without limit.
constexpr la_int64_t kMaxInstallerBytes = 512LL * 1024 * 1024;
constexpr const char* kInstallerName = "fernstroll-installer";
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

std::variant<std::filesystem::path, InstallError> stage_installer(
    std::string_view installer, const std::filesystem::path& temp_root) {
  std::string folder = (temp_root / "fernstroll-update-XXXXXX").string();
  if (!mkdtemp(folder.data())) return InstallError{system_error("Could not create the installer folder")};
  if (chmod(folder.c_str(), 0700) != 0) return InstallError{system_error("Could not protect the installer folder")};

  std::filesystem::path path = std::filesystem::path(folder) / kInstallerName;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return InstallError{system_error("Could not write the installer")};
  bool ok = fchmod(fd, 0700) == 0;
  for (std::size_t done = 0; ok && done < installer.size();) {
    ssize_t n = write(fd, installer.data() + done, installer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  std::string failure = ok ? std::string() : system_error("Could not write the installer");
  if (close(fd) != 0 && ok) failure = system_error("Could not write the installer");
  if (!failure.empty()) return InstallError{failure};
  return path;
}

// Runs the installer ("$1") with its arguments, then removes the folder it was staged in with
// whatever the installer left there. Not sooner: a script installer is read by its interpreter, and
// often reads itself, while it runs. Folders the installer closed to its user are opened first (only
// folders: they cannot be hard links to anything outside). find and rm remove a link, never what it
// points to, and stay on the folder's own file system, so nothing outside the folder is touched.
constexpr const char* kRunThenRemove =
    "installer=$1; shift; \"$installer\" \"$@\"; folder=${installer%/*}; "
    "find \"$folder\" -xdev -type d ! -perm -u=rwx -exec chmod u+rwx -- {} \\; 2>/dev/null; "
    "rm -rf --one-file-system -- \"$folder\"";

void DetachedLauncher::start(const std::filesystem::path& installer,
                             const std::vector<std::string>& args) {
  std::string program = "/bin/sh";
  std::vector<char*> argv{program.data()};
  std::vector<std::string> copies{"-c", kRunThenRemove, "fernstroll-update", installer.string()};
  copies.insert(copies.end(), args.begin(), args.end());
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace fern
