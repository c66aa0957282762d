/*
 * Finds the desktop entry behind an app id or window class, and from it the program's name and its
 * icon's pixels. program_of_app_id drives the naming: the entry's command line is split into
 * words, wrappers such as env, flatpak or a shell are looked through, and the program found is
 * resolved on the PATH to its real file name. An empty string means "not known" at each of these
 * steps, and the app id itself is the last resort. desktop_entry_icon works separately on an entry
 * already found and uses GTK's default icon theme, so GTK must be initialised first.
 */
#include "desktop_entries.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>

#include "autostart.h"
#include "png_encode.h"
#include "x11_probes.h"

FERN_GLIB_OWNED(GtkIconInfo);
FERN_GLIB_OWNED(GdkPixbuf);

namespace fern {

bool file_name_like(std::string_view text) {
  // 255 bytes is the usual limit for one file name on Linux, and the two dot names stand for
  // folders.
  if (text.empty() || text.size() > 255 || text == "." || text == "..") return false;
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  for (const unsigned char c : text) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

GPtr<GDesktopAppInfo> find_desktop_entry(std::string_view id) {
  // App ids and window classes come from any client: only a plain name is looked up.
  if (!file_name_like(id)) return nullptr;
  const std::string file = std::string(id) + ".desktop";
  // The exact id is tried first, which spares listing the installed applications in the usual
  // case. The call hands over a reference, which the GPtr takes.
  if (GDesktopAppInfo* exact = g_desktop_app_info_new(file.c_str())) return GPtr<GDesktopAppInfo>(exact);
  GList* all = g_app_info_get_all();
  GDesktopAppInfo* by_name = nullptr;
  GDesktopAppInfo* by_class = nullptr;
  // An id that differs only in case wins and ends the search: "Firefox" finds firefox.desktop. The
  // first entry whose StartupWMClass equals the id exactly is only the second choice, so the loop
  // goes on after finding one.
  for (GList* l = all; l && !by_name; l = l->next) {
    if (!G_IS_DESKTOP_APP_INFO(l->data)) continue;
    auto* info = G_DESKTOP_APP_INFO(l->data);
    const char* entry_id = g_app_info_get_id(G_APP_INFO(info));
    const char* wm_class = g_desktop_app_info_get_startup_wm_class(info);
    if (entry_id && g_ascii_strcasecmp(entry_id, file.c_str()) == 0) by_name = info;
    if (!by_class && wm_class && id == wm_class) by_class = info;
  }
  GDesktopAppInfo* chosen = by_name ? by_name : by_class;
  // The list holds its own references and drops them on the next line; without this extra one the
  // chosen entry could be freed before it is returned.
  if (chosen) g_object_ref(chosen);
  g_list_free_full(all, g_object_unref);
  return GPtr<GDesktopAppInfo>(chosen);
}

std::string exec_program(const std::vector<std::string>& words) {
  size_t i = 0;
  // Steps over env with its options and settings: "env LANG=C /usr/bin/foo" yields /usr/bin/foo.
  if (i < words.size() && file_name_of(words[i]) == "env") {
    ++i;
    while (i < words.size() && (words[i].find('=') != std::string::npos || words[i].starts_with('-'))) ++i;
  }
  if (i >= words.size()) return "";
  const std::string_view name = file_name_of(words[i]);
  // The real program runs inside the sandbox, so only --command= can name it. Without that option
  // the empty answer lets program_of_app_id fall back to the app id.
  if (name == "flatpak") {
    constexpr std::string_view kCommand = "--command=";
    for (size_t j = i + 1; j < words.size(); ++j) {
      if (words[j].starts_with(kCommand)) return words[j].substr(kCommand.size());
    }
    return "";
  }
  // Matches the form desktop_exec_program writes: shell, -c, script, program, so the program is
  // the fourth word. Answering "sh" for other scripts would lump unrelated applications under one
  // name.
  if ((name == "sh" || name == "bash" || name == "dash") && i + 1 < words.size() && words[i + 1] == "-c") {
    // The script that runs its first argument names the program; any other command line does not.
    const bool runs_first_arg = i + 3 < words.size() && words[i + 2] == kExecShellScript;
    return runs_first_arg ? words[i + 3] : "";
  }
  return words[i];
}

std::string installed_program_name(std::string_view program) {
  const std::string given(program);
  GPtr<char> found(g_find_program_in_path(given.c_str()));
  // A program that is not installed or not executable keeps the last part of the name it was
  // given.
  if (!found) return std::string(file_name_of(program));
  const std::string link_name(file_name_of(found.get()));
  // With a null buffer realpath allocates the result with malloc, so it is released with free and
  // not with GLib's own call.
  std::unique_ptr<char, decltype(&std::free)> real(realpath(found.get(), nullptr), &std::free);
  if (!real) return link_name;
  std::string name(file_name_of(real.get()));
  // Commands under /snap/bin are links to the one snap launcher, so following them would name each
  // such application "snap"; the link's name tells them apart.
  return name == "snap" ? link_name : name;
}

std::string desktop_entry_program(GDesktopAppInfo* entry) {
  const char* line = g_app_info_get_commandline(G_APP_INFO(entry));
  if (!line) return "";
  // Exec is quoted as a shell would read it, which is how GIO itself splits it to launch.
  gchar** argv = nullptr;
  // Unbalanced quotes or a blank line make this fail; argv is then left unset and there is nothing
  // to free.
  if (!g_shell_parse_argv(line, nullptr, &argv, nullptr)) return "";
  std::vector<std::string> words(argv, argv + g_strv_length(argv));
  g_strfreev(argv);
  const std::string program = exec_program(words);
  if (program.empty()) return "";
  std::string name = installed_program_name(program);
  return file_name_like(name) ? name : "";
}

AppIdProgram program_of_app_id(std::string_view app_id) {
  AppIdProgram found{"", find_desktop_entry(app_id)};
  if (found.entry) found.name = desktop_entry_program(found.entry.get());
  // The entry stays in the result even when the name comes from the id, so its icon can still be
  // used. An id that is no plain file name leaves both empty.
  if (found.name.empty() && file_name_like(app_id)) found.name = std::string(app_id);
  return found;
}

std::optional<RgbaImage> desktop_entry_icon(GDesktopAppInfo* entry) {
  GIcon* gicon = g_app_info_get_icon(G_APP_INFO(entry));
  if (!gicon) return std::nullopt;
  // The forced size has GTK scale the icon to the wanted side instead of returning the nearest
  // size the theme holds.
  GPtr<GtkIconInfo> icon_info(
      gtk_icon_theme_lookup_by_gicon(gtk_icon_theme_get_default(), gicon, kWantedIconSide, GTK_ICON_LOOKUP_FORCE_SIZE));
  if (!icon_info) return std::nullopt;
  GPtr<GdkPixbuf> pix(gtk_icon_info_load_icon(icon_info.get(), nullptr));
  // The copy below reads one byte per channel in RGB order, so other layouts are refused here.
  if (!pix || gdk_pixbuf_get_bits_per_sample(pix.get()) != 8 ||
      gdk_pixbuf_get_colorspace(pix.get()) != GDK_COLORSPACE_RGB) {
    return std::nullopt;
  }
  RgbaImage img{gdk_pixbuf_get_width(pix.get()), gdk_pixbuf_get_height(pix.get()), {}};
  // Checked before the reserve below, so the size computed there stays bounded.
  if (img.width < 1 || img.height < 1 || img.width > kMaxIconSide || img.height > kMaxIconSide) {
    return std::nullopt;
  }
  const bool has_alpha = gdk_pixbuf_get_has_alpha(pix.get());
  const int channels = gdk_pixbuf_get_n_channels(pix.get());
  const int stride = gdk_pixbuf_get_rowstride(pix.get());
  const guchar* src = gdk_pixbuf_read_pixels(pix.get());
  img.rgba.reserve(static_cast<size_t>(img.width) * img.height * 4);
  for (int y = 0; y < img.height; ++y) {
    // Rows may end in padding, so each starts at a multiple of the stride: 5 pixels of 3 channels
    // take 15 bytes, yet the next row may begin at 16.
    const guchar* row = src + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < img.width; ++x) {
      const guchar* p = row + x * channels;
      // The output has four channels whatever the source has; a pixel without alpha becomes fully
      // opaque.
      img.rgba.insert(img.rgba.end(), {p[0], p[1], p[2], has_alpha ? p[3] : guchar{255}});
    }
  }
  return img;
}

}  // namespace fern
