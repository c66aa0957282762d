#pragma once
// Turning a verified download into a started installer: pick the installer out of it, write it
// into a private temporary folder, and start it detached.

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fern {

struct InstallError {
  std::string text;
};

// The installer inside a download: the download itself when it is an ELF executable or a "#!"
// script, or the single such file inside a .tar.gz archive.
std::variant<std::string, InstallError> installer_from_download(std::string_view download);

// Writes the installer into a new folder (mode 0700) under temp_root, with its run bit set.
std::variant<std::filesystem::path, InstallError> stage_installer(
    std::string_view installer, const std::filesystem::path& temp_root);

class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  // Starts the installer and does not wait for it. Its outcome is not examined.
  virtual void start(const std::filesystem::path& installer,
                     const std::vector<std::string>& args) = 0;
};

// Starts the installer in a session of its own, standard streams on /dev/null, no inherited
// descriptors, so it outlives the program that started it; once it has ended, it and the folder it
// was staged in are removed.
class DetachedLauncher final : public InstallerLauncher {
 public:
  void start(const std::filesystem::path& installer, const std::vector<std::string>& args) override;
};

}  // namespace fern
