// Desktop entries (the .desktop files of the XDG data folders' applications/), read through GIO:
// which one belongs to a window's app id or class, which program it starts, and its icon.
#pragma once

#include <gio/gdesktopappinfo.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glib_ptr.h"
#include "net_wm_icon.h"

FERN_GLIB_OWNED(GDesktopAppInfo);

namespace fern {

// The entry `<id>.desktop`, else one whose file name is that but for letter case, else one whose
// StartupWMClass is `id`; nullptr when none is.
GPtr<GDesktopAppInfo> find_desktop_entry(std::string_view id);

// The program an Exec line's words start, as written there: past `env` and its assignments, the
// shell's script that runs its first argument, and flatpak's --command; "" when the line does not
// tell (a shell running another command line, flatpak without --command).
std::string exec_program(const std::vector<std::string>& words);

// The file name the running program's /proc/PID/exe would show: the program is looked up in PATH
// (a relative name) and its links are followed, so "python3" reads "python3.11" and a name the
// alternatives system points elsewhere reads as its target, as the X11 probe names them. A link to
// snap's launcher keeps its own name, which is the one the program runs under. A program that is
// not found keeps the file name it was given.
std::string installed_program_name(std::string_view program);

// The file name of the program the entry starts; "" when its Exec line does not tell.
std::string desktop_entry_program(GDesktopAppInfo* entry);

// The program a Wayland-native window's app id stands for: its desktop entry's, else the app id
// itself when it reads as a file name, else "".
struct AppIdProgram {
  std::string name;
  GPtr<GDesktopAppInfo> entry;  // nullptr when no entry matched
};
AppIdProgram program_of_app_id(std::string_view app_id);

// Whether a text can stand as a program's file name: not empty, at most 255 bytes of UTF-8, no
// slash or backslash, no control character, not "." or "..".
bool file_name_like(std::string_view text);

// The entry's icon through GTK's icon theme, at the probes' icon size.
std::optional<RgbaImage> desktop_entry_icon(GDesktopAppInfo* entry);

}  // namespace fern
