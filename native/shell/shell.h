// The desktop webview shell: the two windows with their web views, the page table's scheme, the
// command bridge and the events.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "app.h"
#include "bridge/page_bridge.h"
#include "manifest.h"
#include "platform/glib_ptr.h"
#include "platform/window_gtk.h"

FERN_GLIB_OWNED(WebKitWebContext);

namespace fern {

class Shell final : public App {
 public:
  Shell(Manifest manifest, std::vector<std::string> args, bool automation, DesktopFacilities& desktop);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Creates every window of the manifest, hidden, each loading its page (the first before the
  // others). UI thread.
  void create_windows();
  // Runs the UI loop until exit_app; answers the exit code.
  int run();

  void emit_to_all(std::string_view event, const Json& payload = nullptr) override;
  void emit_to(std::string_view label, std::string_view event, const Json& payload) override;
  void note_listener(std::string_view label, std::string_view event) override;
  Window* window_by_label(std::string_view label) override;
  void exit_app(int code) override;
  void quit(std::function<void()> hand_over) override;
  const std::vector<std::string>& args() const override { return args_; }
  bool pages_reloaded() const override { return reload_backoff_.ever_reloaded(); }
  DesktopFacilities& desktop() override { return desktop_; }
  const Manifest& manifest() const { return manifest_; }

  struct View;

 private:
  // create_windows, step by step (the pages' settings are one function beside them): the web
  // context with the page scheme, one web view, its window, the window's and view's signals.
  void create_web_context();
  void serve(WebKitURISchemeRequest* request);
  std::unique_ptr<View> create_view(const WindowDef& def, WebKitSettings* settings);
  void build_window(View& view, const WindowDef& def);
  void connect_signals(View& view);
  // Every page, the first alone and the others once it has loaded.
  void load_pages();
  // Every page after the first.
  void load_rest();
  // The pages' process ended: they load again, at once the first few times, then after a growing
  // delay of at most a minute (ReloadBackoff).
  void reload_after_crash();

  void handle_message(View& view, JSCValue* message, WebKitScriptMessageReply* reply);
  // A page's event, {"event": name, "payload": value} as text; a malformed one is dropped (the page
  // checked the name before sending).
  void handle_emit(JSCValue* message);
  void dispatch_to(View& view, std::string_view event, const Json& payload);
  void deliver(View& view, std::string_view event, const std::string& payload_text);
  // Hides every window: the process hands over or ends.
  void exit_cleanup();

  Manifest manifest_;
  std::vector<std::string> args_;
  bool automation_;
  DesktopFacilities& desktop_;
  GPtr<WebKitWebContext> context_;
  std::vector<std::unique_ptr<View>> views_;
  bool rest_loading_ = false;
  ReloadBackoff reload_backoff_;
  bool reload_queued_ = false;
  std::atomic<bool> exiting_{false};
  int exit_code_ = 0;
  // What runs on the way out after the windows are hidden (an update's installer). UI thread.
  std::vector<std::function<void()>> hand_overs_;
};

}  // namespace fern
