/*
 * Switches launch at login on and off by writing and removing a desktop entry, and reads its state
 * back from disk at each question instead of remembering it. autostart_entry_for_process gathers
 * the paths into an AutostartEntry, which the enabling, disabling and reading functions then work
 * from; files are written through the FileWriter it carries. The executable's path passes through
 * two layers on its way into the Exec line: quoting as a command word, then escaping as a key file
 * string. A separate marker file records that the first-run choice was made, so later starts
 * respect what the user has set since.
 */
#include "autostart.h"

#include "glib_ptr.h"
#include "say.h"

#include <glib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

namespace fern {
namespace {

constexpr const char* kGroup = "Desktop Entry";

// A boolean key that is missing or not a boolean reads as `fallback`.
bool key_bool(GKeyFile* kf, const char* key, bool fallback) {
  GPtr<GError> err;
  // The call returns FALSE both for a stored false and for a failure, so only the error tells a
  // missing key from a real false.
  const gboolean v = g_key_file_get_boolean(kf, kGroup, key, GOut(err));
  return err ? fallback : v != FALSE;
}

std::optional<std::string> self_exe_path() {
  // A path filling the whole buffer may be cut short: refuse it rather than guess.
  std::array<char, 4096> buf{};
  // readlink adds no terminating zero and cuts a long path without an error, so the count is the
  // only sign: 4095 bytes are taken, 4096 are refused.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::nullopt;
  return std::string(buf.data(), static_cast<size_t>(n));
}

// $XDG_DATA_HOME when absolute, else $HOME/.local/share.
std::optional<std::filesystem::path> user_data_home(const char* xdg_data_home, const char* home) {
  // A relative value is treated as if it were unset, so the result never depends on the working
  // folder.
  if (xdg_data_home && xdg_data_home[0] == '/') return std::filesystem::path(xdg_data_home);
  if (home && home[0] == '/') return std::filesystem::path(home) / ".local" / "share";
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> autostart_dir(const char* xdg_config_home, const char* home) {
  if (xdg_config_home && xdg_config_home[0] == '/') {
    return std::filesystem::path(xdg_config_home) / "autostart";
  }
  if (home && home[0] == '/') return std::filesystem::path(home) / ".config" / "autostart";
  return std::nullopt;
}

std::optional<std::filesystem::path> autostart_icon_path(const char* xdg_data_home, const char* home) {
  const auto data = user_data_home(xdg_data_home, home);
  if (!data) return std::nullopt;
  const std::string side = std::to_string(kAutostartIconSide);
  return *data / "icons" / "hicolor" / (side + "x" + side) / "apps" / "com.fernstroll.app.png";
}

bool icons_installed(const std::filesystem::path& exe, const std::optional<std::filesystem::path>& data_home) {
  std::error_code ec;
  // The error_code overload keeps a missing or unreadable folder from throwing; it simply reads as
  // no entry there.
  const auto has_entry = [&](const std::filesystem::path& data) {
    return std::filesystem::is_regular_file(data / "applications" / kDesktopEntryName, ec);
  };
  // Two steps up from the executable give the prefix: /usr/bin/fernstroll leads to
  // /usr/share/applications. An unknown executable arrives here as an empty path, which is not
  // absolute, so only the data home is asked.
  return (exe.is_absolute() && has_entry(exe.parent_path().parent_path() / "share")) ||
         (data_home && has_entry(*data_home));
}

AutostartEntry autostart_entry_for_process(FileWriter write) {
  AutostartEntry entry;
  const char* home = std::getenv("HOME");
  if (auto dir = autostart_dir(std::getenv("XDG_CONFIG_HOME"), home)) {
    entry.path = *dir / kAutostartFileName;
  }
  // An empty string stands for an unknown path, and autostart_enable refuses it before writing
  // anything.
  entry.exe = self_exe_path().value_or("");
  const char* data = std::getenv("XDG_DATA_HOME");
  // icon_png is not set here. Until the caller sets it, autostart_enable writes no icon, even when
  // this path is filled in.
  if (!icons_installed(entry.exe, user_data_home(data, home))) entry.icon = autostart_icon_path(data, home);
  entry.write = write;
  return entry;
}

std::string desktop_exec_quote(std::string_view arg) {
  std::string out = "\"";
  for (char c : arg) {
    // These four keep a special meaning inside double quotes. A path /opt/a$b becomes "/opt/a\$b"
    // here, and desktop_string_escape later doubles that backslash for the file.
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '%') {
      out += "%%";  // a lone % would start a field code
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string desktop_exec_program(std::string_view program) {
  const std::string quoted = desktop_exec_quote(program);
  if (program.find('%') == std::string_view::npos) return quoted;
  // For /opt/50%/fern this gives /bin/sh -c "exec \"\$0\" \"\$@\"" "/opt/50%%/fern". The path
  // becomes the script's $0, and whatever the caller appends becomes its $@.
  return std::string(kExecShell) + " -c " + desktop_exec_quote(kExecShellScript) + " " + quoted;
}

std::optional<std::string> desktop_entry_refusal(std::string_view value) {
  if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) return "it is not valid UTF-8";
  // The bytes are compared unsigned: as signed values, those of a multi-byte UTF-8 character would
  // be negative and pass for control characters.
  for (const unsigned char c : value) {
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return "it holds a control character";
  }
  return std::nullopt;
}

std::string desktop_string_escape(std::string_view value) {
  std::string out;
  // One pass over the input, so a backslash added for one character is never escaped again.
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string autostart_entry_text(std::string_view exe) {
  // Quoting must come before the string escape below, because a reader undoes them in the opposite
  // order: key file escapes first, then the command line's quotes.
  std::string exec = desktop_exec_program(exe);
  exec += ' ';
  exec += kMinimizedArg;
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Fernstroll\n";
  text += "Comment=Nudges you to take breaks from the screen\n";
  text += "Icon=com.fernstroll.app\n";
  // TryExec holds a bare path and not a command line, so it gets the string escape alone; quotes
  // or a doubled % would become part of the file name looked for.
  text += "TryExec=" + desktop_string_escape(exe) + "\n";
  text += "Exec=" + desktop_string_escape(exec) + "\n";
  text += "Terminal=false\n";
  text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

std::optional<std::string> autostart_enable(const AutostartEntry& entry) {
  if (!entry.path) return "no config folder";
  if (entry.exe.empty()) return "executable path unknown";
  if (!entry.write) return "no writer";
  if (auto why = desktop_entry_refusal(entry.exe)) {
    const std::string error =
        "launch at login cannot start this copy: its path cannot be written in a desktop entry (" + *why + ")";
    say(error);
    return error;
  }
  // Session settings show the entry by its Icon= name, so the icon goes in first.
  if (entry.icon && entry.icon_png) {
    const std::string png = entry.icon_png();
    // Empty bytes mean the drawing failed, and writing them would leave an empty file where the
    // theme expects an icon.
    if (!png.empty()) (void)entry.write(*entry.icon, png);
  }
  return entry.write(*entry.path, autostart_entry_text(entry.exe));
}

std::optional<std::string> autostart_disable(const AutostartEntry& entry) {
  if (!entry.path) return "no config folder";
  std::error_code ec;
  // The outcome for the icon is dropped: the next remove sets or clears ec afresh, so only the
  // entry decides the answer.
  if (entry.icon) std::filesystem::remove(*entry.icon, ec);
  // remove returns false both when nothing was there and when it failed; ec is set only in the
  // second case, which picks the message.
  if (!std::filesystem::remove(*entry.path, ec)) {
    return ec ? ec.message() : std::string("no autostart entry");
  }
  return std::nullopt;
}

std::variant<bool, std::string> autostart_is_enabled(const AutostartEntry& entry) {
  if (!entry.path) return std::string("no config folder");
  GPtr<GKeyFile> kf(g_key_file_new());
  GPtr<GError> err;
  const gboolean loaded =
      g_key_file_load_from_file(kf.get(), entry.path->c_str(), G_KEY_FILE_NONE, GOut(err));
  if (!loaded) {
    // Only a file error other than a missing file is reported, such as a denied read. Text that
    // does not parse fails in the key file's own error domain and so counts as switched off.
    if (err && err->domain == G_FILE_ERROR && err->code != G_FILE_ERROR_NOENT) {
      return std::string(err->message);
    }
    return false;  // missing, or text no session manager would start
  }
  GPtr<char> exec(g_key_file_get_string(kf.get(), kGroup, "Exec", nullptr));
  // g_strstrip edits in place and returns the same pointer, so exec still owns the string. An Exec
  // of nothing but spaces counts as off.
  if (!exec || g_strstrip(exec.get())[0] == '\0') return false;
  if (key_bool(kf.get(), "Hidden", false)) return false;
  // A missing key means on, since the entry's presence alone enables it; only an explicit false
  // turns it off.
  return key_bool(kf.get(), "X-GNOME-Autostart-enabled", true);
}

void write_autostart_marker(const std::optional<std::filesystem::path>& marker, FileWriter write) {
  if (marker && write) (void)write(*marker, kAutostartMarkerText);
}

void apply_autostart_first_run(const AutostartEntry& entry,
                               const std::optional<std::filesystem::path>& marker) {
  std::error_code ec;
  // Anything at the marker path counts, even an empty file or a folder.
  const bool present = marker && std::filesystem::exists(std::filesystem::status(*marker, ec));
  if (present) {
    const auto state = autostart_is_enabled(entry);
    // Enabling again rewrites the whole entry with the current executable path. A state that came
    // back as an error text is left alone, like a disabled one.
    if (const bool* on = std::get_if<bool>(&state); on && *on) (void)autostart_enable(entry);
    return;
  }
  (void)autostart_enable(entry);
  // Written whatever enabling returned, so a later start does not take itself for the first and
  // switch the entry on again.
  write_autostart_marker(marker, entry.write);
}

bool autostart_state(const AutostartEntry& entry) {
  const auto state = autostart_is_enabled(entry);
  const bool* on = std::get_if<bool>(&state);
  return on && *on;
}

bool set_autostart_state(const AutostartEntry& entry,
                         const std::optional<std::filesystem::path>& marker, bool enable) {
  const auto failed = enable ? autostart_enable(entry) : autostart_disable(entry);
  // An explicit choice also settles the first run: without the marker, the next start would switch
  // launch at login back on after the user turned it off.
  write_autostart_marker(marker, entry.write);
  if (enable && failed) return false;
  // The answer is read back from disk, so a switch off that could not remove an enabled entry
  // still reports true.
  return autostart_state(entry);
}

}  // namespace fern
