// Where the program keeps its files.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace fern {

inline constexpr std::string_view kIdentifier = "com.fernstroll.app";

// $XDG_DATA_HOME (else ~/.local/share) joined with the identifier, resolved anew at every call.
std::optional<std::filesystem::path> app_data_dir();
// app_data_dir() joined with "config.json".
std::optional<std::filesystem::path> data_file_path();

}  // namespace fern
