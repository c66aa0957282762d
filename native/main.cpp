// Start-up: single instance, the compiled-in configuration, the windows, then the UI loop.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "desktop/desktop_integration.h"
#include "desktop/setup.h"
#include "manifest.h"
#include "platform/hotkeys_x11.h"
#include "platform/png_encode.h"
#include "platform/say.h"
#include "platform/single_instance.h"
#include "platform/system_services.h"
#include "seedling_icon.h"
#include "shell/shell.h"
#include "store/json_store.h"

namespace fern {

namespace {

// The configuration is built on a thread of its own with an 8 MiB stack, as start-up requires.
Manifest build_manifest_on_thread() {
  struct Job {
    Manifest manifest;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        static_cast<Job*>(data)->manifest = build_manifest();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("error while running Fernstroll: cannot start the configuration thread");
  pthread_join(thread, nullptr);
  return std::move(job.manifest);
}

std::string working_folder() {
  std::vector<char> buf(4096);
  if (!::getcwd(buf.data(), buf.size())) return {};
  std::string cwd(buf.data());
  return g_utf8_validate(cwd.c_str(), -1, nullptr) ? cwd : std::string();
}

// A logout, `kill` or Ctrl+C ends the program the way the tray's Quit does, so the pill page's
// last seconds are saved. A signal the program was started ignoring (nohup's hangup) stays ignored.
void quit_on_signals(App& app) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction was {};
    if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    g_unix_signal_add(sig, +[](gpointer data) -> gboolean {
      run_guarded("a quit signal", [&] { request_quit(*static_cast<App*>(data)); });
      return G_SOURCE_CONTINUE;
    }, &app);
  }
}

constexpr const char* kHelp =
    "Usage: fernstroll [--minimized]\n"
    "       fernstroll --version | --help\n"
    "\n"
    "Nudges you to take breaks from the screen: an always-on-top pill times how long you\n"
    "have been sitting, and a dashboard shows your screen time. Starting it while it runs\n"
    "brings the running copy's dashboard forward.\n"
    "\n"
    "  --minimized  start without showing the dashboard (launch at login starts it so)\n"
    "  --version    print the version and exit\n"
    "  --help       print this help and exit\n"
    "\n"
    "Settings, usage and notes are kept in $XDG_DATA_HOME/com.fernstroll.app (see fernstroll(1)).\n";

// `--version` and `--help` are answered here and end the process: no display, no instance, no
// hand-off to a running copy. The exit code says whether the answer was written.
std::optional<int> answer_info_option(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string text;
    if (args[i] == "--version") text = "Fernstroll " + std::string(program_version()) + "\n";
    else if (args[i] == "--help") text = kHelp;
    else continue;
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
  }
  return std::nullopt;
}

}  // namespace

int run_app(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (auto code = answer_info_option(args)) return *code;
  // The pages are drawn without acceleration, yet at start-up GDK brings up GL to choose its
  // visuals and WebKit its DMA-BUF renderer, and each loads the system's GL driver (LLVM with it)
  // into this process for nothing: 5 MiB and a tenth of a second. A value the user set stands.
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // The pages never reach the network, yet GIO's desktop proxy resolver would read its settings
  // through dconf, which puts the web process on the session bus, and GDBus ends that process when
  // the bus goes away (a session restart): the pages would reload and the pill lose its sit.
  g_setenv("GIO_USE_PROXY_RESOLVER", "dummy", FALSE);
  Manifest manifest = build_manifest_on_thread();

  SingleInstanceGuard guard;
  auto role = guard.acquire(manifest.identifier, working_folder(), args);
  if (!role.unguarded_because.empty())
    say("running without the single-instance guard, so a second launch starts another instance (" +
        role.unguarded_because + ")");
  // A launch from a terminal says what became of it, since nothing new shows on its screen.
  if (role.role == SingleInstanceGuard::Role::HandedOff) {
    say("handed over to the copy already running, which brought its dashboard forward");
    return 0;
  }
  if (role.role == SingleInstanceGuard::Role::NotTaken) {
    say("the copy already running did not take this launch: " + role.not_taken_because);
    return 1;
  }

  // The program places its own windows, which only X11 lets it do.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) fatal("error while running Fernstroll: cannot open the display");
  // The windows' class, named by the desktop entry's StartupWMClass so docks group them with their
  // launcher, whatever the executable's file is called.
  gdk_set_program_class("Fernstroll");

  bool automation = false;
  for (const std::string& arg : args) automation = automation || arg == "--automation";
  SystemServices system;
  DesktopFacilities desktop{system, system, system, system};
  Shell shell(std::move(manifest), args, automation, desktop);
  // Desktop facilities: launch at login records the executable, the hotkeys get their handler.
  const Icon& icon = shell.manifest().default_icon;
  init_desktop_facilities(shell, make_x11_hotkeys, icon.rgba.data(), icon.width, icon.height);
  // The launch-at-login entry's icon: the same seedling, drawn at the installed size.
  shell.desktop().autostart.icon_png = [] {
    const auto png = encode_png_rgba(draw_seedling(kAutostartIconSide), kAutostartIconSide, kAutostartIconSide);
    return png ? std::string(png->begin(), png->end()) : std::string();
  };
  guard.listen([&shell](SecondLaunch launch) {
    run_guarded("a second launch", [&] { on_second_instance(shell, launch); });
  });

  shell.create_windows();
  if (auto error = setup_app(shell)) fatal("error while setting up Fernstroll: " + *error);
  quit_on_signals(shell);
  const int code = shell.run();
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace fern

int main(int argc, char** argv) { return fern::run_app(argc, argv); }
