/*
 * Ties the program to the desktop: platform callbacks for hotkeys, monitors and the tray come in
 * here and leave as page events, window calls or a quit. init_desktop_facilities fills the state
 * behind app.desktop(), and it must run before build_tray, which reads the tray image from there,
 * and before the autostart and hotkey functions use their entries. The callbacks it installs hold
 * the App by reference, so the App has to outlive them. The cmd_ functions answer the pages from
 * the same state, turning a failed hotkey registration into a Rejection.
 */
#include "desktop_integration.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "json_store.h"
#include "platform/hotkeys_x11.h"
#include "platform/window.h"
#include "window_commands.h"

namespace fern {
namespace {

// The first-run rule and cmd_set_autostart both pass this path on, so they work with the same
// file. Without a data folder both pass on nullopt instead.
std::optional<std::filesystem::path> autostart_marker_path() {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "autostart.json";
}

// The tray is the program's handle, but a desktop without a session bus has nowhere to show it:
// the pill and the dashboard work without it, so the program says why once and runs on.
void say_without_tray(std::string_view why) {
  // A string_view need not end in a zero byte, so its length goes along as the precision, which
  // printf takes as an int.
  std::fprintf(stderr, "Fernstroll: running without a tray icon: %.*s\n", static_cast<int>(why.size()),
               why.data());
  std::fflush(stderr);
}

// abort runs no destructors or atexit handlers and need not flush streams, so the message is
// flushed first.
[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "Fernstroll: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void init_desktop_facilities(App& app, const uint8_t* tray_rgba, int tray_width, int tray_height) {
  Desktop& d = app.desktop();
  // Only the pointer is kept, so the pixels must still be valid when build_tray hands them on.
  d.tray_rgba = tray_rgba;
  d.tray_width = tray_width;
  d.tray_height = tray_height;
  d.autostart = autostart_entry_for_process(&write_file_atomic);
  // The combinations are registered later, by enable_hotkeys. The pointer may be null, which
  // cmd_enable_hotkeys checks.
  d.hotkeys = make_x11_hotkeys([&app](const Hotkey& hk, bool pressed) {
    run_guarded("hotkey", [&] { on_global_shortcut(app, hk, pressed); });
  });
  d.monitors = watch_monitors([&app] { run_guarded("monitors", [&] { keep_windows_on_monitors(app); }); });
}

void apply_launch_at_login_default(App& app) {
  apply_autostart_first_run(app.desktop().autostart, autostart_marker_path());
}

std::optional<std::string> build_tray(App& app) {
  const Desktop& f = app.desktop();
  // Checked before the tray is touched, so a missing image is an error even where there is no
  // session bus.
  if (!f.tray_rgba || f.tray_width <= 0 || f.tray_height <= 0) {
    return std::string("no default window icon");
  }
  TrayConfig config;
  config.id = std::string(kIdentifier);
  config.title = "Fernstroll";
  config.tooltip = std::string(kTrayTooltip);
  config.items = tray_menu_items();
  config.rgba = f.tray_rgba;
  config.width = f.tray_width;
  config.height = f.tray_height;
  config.on_menu = [&app](std::string_view id) { run_guarded("tray menu", [&] { on_tray_menu_event(app, id); }); };
  config.on_icon = [&app](const TrayIconEvent& e) { run_guarded("tray icon", [&] { on_tray_icon_event(app, e); }); };
  config.on_gone = [](std::string_view why) { say_without_tray(why); };
  auto failure = app.desktop().tray.create(std::move(config));
  if (!failure) return std::nullopt;
  // The one failure reported as success: the caller gets nullopt and start-up goes on. Any other
  // failure returns its text.
  if (failure->no_bus) {
    say_without_tray(failure->text);
    return std::nullopt;
  }
  return failure->text;
}

void on_tray_menu_event(App& app, std::string_view id) {
  if (id == "open") {
    // show is for a hidden window, unminimize for an iconified one and set_focus for one behind
    // others. The tab event below goes out even without a dashboard.
    if (Window* dash = app.window_by_label("dashboard")) {
      dash->show();
      dash->unminimize();
      dash->set_focus();
    }
    app.emit_to_all("go-tab", "overview");
  } else if (id == "toggle") {
    toggle_pill(app);
  } else if (id == "quit") {
    request_quit(app);
  }
}

void request_quit(App& app) {
  app.emit_to_all("quit-requested");
  try {
    // Detached so that this call returns at once and the wait blocks no caller. If no thread can
    // be started the process aborts, since nothing else here would end it should the pages not
    // respond.
    std::thread([&app] { quit_fallback_exit(app); }).detach();
  } catch (const std::system_error&) {
    fatal("cannot start the quit thread");
  }
}

// Acting on the release alone makes a click that reports both press and release toggle once, not
// twice.
void on_tray_icon_event(App& app, const TrayIconEvent& e) {
  if (e.kind == TrayIconEventKind::Click && e.button == TrayButton::Left &&
      e.state == TrayButtonState::Released) {
    toggle_pill(app);
  }
}

// Leaves the change to the pages, unlike the toggle hotkey, which shows or hides the window
// directly.
void toggle_pill(App& app) { app.emit_to_all("persist-toggle"); }

void quit_fallback_exit(App& app) {
  // 1 s + 200 ms gives the pages 1.2 s; the exit then follows whether or not they have finished.
  std::this_thread::sleep_for(std::chrono::seconds(1) + std::chrono::milliseconds(200));
  app.exit_app(0);
}

void on_global_shortcut(App& app, const Hotkey& hotkey, bool pressed) {
  if (!pressed) return;
  if (hotkey == kTogglePillHotkey) {
    Window* pill = app.window_by_label("main");
    if (!pill) return;
    // When visibility cannot be read the pill is hidden: the safe way out of a stuck overlay. An
    // iconified pill is out of sight: the key brings it back.
    if (pill->is_visible().value_or(true) && !pill->is_minimized().value_or(false)) {
      pill->hide();
    } else {
      pill->show();
    }
  } else if (hotkey == kStandUpHotkey) {
    app.emit_to_all("stand-up");
  }
}

std::optional<std::string> enable_hotkeys(GlobalHotkeys& hotkeys, bool on) {
  // Dropping first lets a repeated call with true re-register instead of failing.
  hotkeys.hotkey_unregister_all();
  if (!on) return std::nullopt;
  // After a failure here the toggle key is not tried, so neither combination is held.
  if (auto err = hotkeys.hotkey_register(kStandUpHotkey)) return err;
  return hotkeys.hotkey_register(kTogglePillHotkey);
}

Outcome cmd_get_idle_secs(CallContext& ctx, const Args&) { return Json(ctx.app.desktop().idle.idle_secs()); }

Outcome cmd_get_active_app(CallContext& ctx, const Args&) { return Json(ctx.app.desktop().foreground.name()); }

Outcome cmd_get_app_icon(CallContext& ctx, const Args&) {
  auto found = ctx.app.desktop().foreground.icon();
  if (!found) return Json(nullptr);
  return Json{{"exe", found->exe}, {"icon", found->icon}};
}

Outcome cmd_get_autostart(CallContext& ctx, const Args&) {
  return Json(autostart_state(ctx.app.desktop().autostart));
}

Outcome cmd_set_autostart(CallContext& ctx, const Args& args) {
  return Json(set_autostart_state(ctx.app.desktop().autostart, autostart_marker_path(),
                                  args.boolean("enable")));
}

Outcome cmd_enable_hotkeys(CallContext& ctx, const Args& args) {
  const bool on = args.boolean("on");
  GlobalHotkeys* hotkeys = ctx.app.desktop().hotkeys.get();
  // Without a hotkey facility, switching off is already fulfilled and succeeds; only switching on
  // is rejected.
  if (!hotkeys) {
    if (!on) return Json(nullptr);
    return Rejection{"global hotkeys need an X11 display"};
  }
  if (auto err = enable_hotkeys(*hotkeys, on)) {
    // The page says nothing of it; a key that does something else here (IceWM collapses its
    // taskbar on Ctrl+Alt+H) is explained once, however often the setting is applied again.
    if (ctx.app.desktop().hotkey_failures_said.insert(*err).second) {
      std::fprintf(stderr, "Fernstroll: global hotkey: %s\n", err->c_str());
      std::fflush(stderr);
    }
    // The page gets the rejection on every failed call, also when the text was printed before.
    return Rejection{*err};
  }
  return Json(nullptr);
}

}  // namespace fern
