// Launch at login through an XDG autostart entry, and the first-run rule around it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace fern {

// Same shape as write_file_atomic: nullopt on success, else the error text.
using FileWriter = std::optional<std::string> (*)(const std::filesystem::path&, std::string_view);

// The program's desktop entry, installed with it, and its launch-at-login entry share one name.
inline constexpr std::string_view kDesktopEntryName = "com.fernstroll.app.desktop";
inline constexpr std::string_view kAutostartFileName = kDesktopEntryName;
inline constexpr std::string_view kMinimizedArg = "--minimized";

// The entry's Icon= name is installed under the user's icon theme at this size.
inline constexpr int kAutostartIconSide = 128;

struct AutostartEntry {
  std::optional<std::filesystem::path> path;  // none when no config folder is known
  std::string exe;                            // absolute path of the running executable
  FileWriter write = nullptr;
  // The icon the entry names, written with it and removed with it: none when no data folder is
  // known or an install put the icons in place. Its PNG bytes are drawn only when it is written.
  std::optional<std::filesystem::path> icon;
  std::string (*icon_png)() = nullptr;
};

// $XDG_CONFIG_HOME/autostart when that is absolute, else $HOME/.config/autostart.
std::optional<std::filesystem::path> autostart_dir(const char* xdg_config_home, const char* home);
// $XDG_DATA_HOME (when absolute, else $HOME/.local/share)/icons/hicolor/128x128/apps/com.fernstroll.app.png.
std::optional<std::filesystem::path> autostart_icon_path(const char* xdg_data_home, const char* home);
// Whether an install put the program's icons in the theme: its desktop entry is in the prefix the
// executable runs from (<prefix>/bin beside <prefix>/share/applications) or in the user's data
// home. The launch-at-login entry then writes no icon of its own, and removes none.
bool icons_installed(const std::filesystem::path& exe, const std::optional<std::filesystem::path>& data_home);

// The entry for this process: the folder from the environment and /proc/self/exe.
AutostartEntry autostart_entry_for_process(FileWriter write);

// One Exec argument in double quotes, with `"`, backquote, `$`, `\` escaped and `%` doubled.
std::string desktop_exec_quote(std::string_view arg);
// The shell and script that start a program given as the script's first argument, with the rest as
// its arguments: `exec` replaces the shell, so the program runs as if named directly.
inline constexpr std::string_view kExecShell = "/bin/sh";
inline constexpr std::string_view kExecShellScript = R"(exec "$0" "$@")";
// The Exec words that start `program`: its path quoted, or, when it holds a `%`, handed to the
// shell's script. GLib looks for the program under the first word before it undoes `%%`, finds
// none, and will neither show nor start the entry; as an argument the path is only undone at launch.
// `env` cannot carry it: it reads any path holding a `=` as a setting and runs what follows.
std::string desktop_exec_program(std::string_view program);
// Why `value` cannot be written in a desktop entry, or nullopt when it can: entries are UTF-8, and
// of the control characters only tab, newline and return have escapes their checkers accept.
std::optional<std::string> desktop_entry_refusal(std::string_view value);
// The key-file level escapes of a string value (backslash, newline, tab, return).
std::string desktop_string_escape(std::string_view value);
// The whole entry text written by autostart_enable. Its TryExec names the program, so a session
// skips the entry once the program is gone (a removed package, a deleted clone).
std::string autostart_entry_text(std::string_view exe);

// Writes the icon (a failure there is ignored: the entry still starts the program), then the entry.
// A program path no entry can hold writes neither, and says why on stderr.
std::optional<std::string> autostart_enable(const AutostartEntry&);
// An error also when there is no entry to delete. The icon goes too.
std::optional<std::string> autostart_disable(const AutostartEntry&);
// true, false, or the error text when the entry exists but cannot be read.
std::variant<bool, std::string> autostart_is_enabled(const AutostartEntry&);

// The marker only has to exist; its content is never read back.
inline constexpr std::string_view kAutostartMarkerText = R"({"applied":true})";
void write_autostart_marker(const std::optional<std::filesystem::path>& marker, FileWriter write);

// Start-up: first start switches launch at login on; later starts refresh an
// enabled entry (the executable may have moved) and leave a disabled one alone.
void apply_autostart_first_run(const AutostartEntry&,
                               const std::optional<std::filesystem::path>& marker);

// Bodies of get_autostart / set_autostart: a state that cannot be read is false, and so is a
// switch on that wrote nothing, even where an entry of another copy is still in place.
bool autostart_state(const AutostartEntry&);
bool set_autostart_state(const AutostartEntry&, const std::optional<std::filesystem::path>& marker,
                         bool enable);

}  // namespace fern
