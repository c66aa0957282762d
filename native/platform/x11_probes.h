// The program in front, read from the X server (its idle time: idle_x11.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "probes.h"
#include "toplevel_list.h"

namespace fern {

// The active X11 window's program, and its class when asked (a round trip more, needed only to
// match it against a compositor's window list); nothing when no window is active.
std::optional<X11Front> x11_front(bool with_class);

// The active window's program and its icon; nullopt on any failure.
std::optional<AppIcon> foreground_app_icon();

// The part after the last '/', "" when the text ends in one.
std::string_view file_name_of(std::string_view path);
// File name of a process's executable; "" when the link cannot be read (gone, another user's).
std::string exe_name_of_pid(pid_t pid);

}  // namespace fern
