#pragma once
// Turning a verified download into a started installer: pick the installer out of it, write it
// into a private folder in a place no other user can change, and start it detached.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/stable_folder.h"

namespace fern {

struct InstallError {
  std::string text;
};

// The installer inside a download: the download itself when it is an ELF executable or a "#!"
// script, or the single such file inside a .tar.gz archive.
std::variant<std::string, InstallError> installer_from_download(std::string_view download);

// Where an installer may be staged, in the order tried.
struct StagingPlaces {
  // The temporary folder ($TMPDIR, else /tmp), used as it is when no other user can change what it
  // holds: owned by the user or root, and writable by others only with the sticky bit.
  std::filesystem::path temp;
  // A folder of the user's alone (under their cache folder), made 0700 when missing.
  std::filesystem::path private_dir;
};

// The temporary folder of the environment and <cache>/<identifier>/update.
StagingPlaces user_staging_places();

struct StagedInstaller {
  std::filesystem::path path;  // the installer, by a path no other user can change
  UniqueFd place;              // the place the staging folder was made in
  UniqueFd folder;             // the staging folder, 0700 and the user's
  std::string folder_name;     // its name in place
};

// Writes the installer, with its run bit set, into a new folder (mode 0700) in the first of the
// places that will do; otherwise why none would, naming each.
std::variant<StagedInstaller, InstallError> stage_installer(std::string_view installer,
                                                            const StagingPlaces& places);

// Empties the staging folder and removes it from its place: nothing it holds is followed as a link,
// nothing on another mount (a bind mount of the same file system too) is entered or removed, and
// folders closed to their user are opened first. Whether the folder is gone. Makes only system
// calls, on the stack: a child forked from the threaded program may call it.
bool remove_staging_folder(int place, const char* folder_name, int folder);

class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  // Starts the installer and does not wait for it. Its outcome is not examined.
  virtual void start(StagedInstaller staged, const std::vector<std::string>& args) = 0;
};

// Starts the installer in a session of its own, standard streams on /dev/null, no inherited
// descriptors, so it outlives the program that started it; a process of the same session waits for
// it, then removes the staging folder with whatever the installer left there.
class DetachedLauncher final : public InstallerLauncher {
 public:
  void start(StagedInstaller staged, const std::vector<std::string>& args) override;
};

}  // namespace fern
