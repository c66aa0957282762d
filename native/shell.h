// The desktop webview shell: the two windows with their web views, the page table's scheme, the
// command bridge and the events.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "app.h"
#include "manifest.h"
#include "platform/window_gtk.h"

namespace fern {

class Shell final : public App {
 public:
  Shell(Manifest manifest, std::vector<std::string> args, bool automation);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Creates every window of the manifest, hidden, each loading its page. UI thread.
  void create_windows();
  // Runs the UI loop until exit_app; answers the exit code.
  int run();

  void emit_to_all(std::string_view event, const Json& payload = nullptr) override;
  Window* window_by_label(std::string_view label) override;
  void exit_app(int code) override;
  void exit_cleanup() override;
  const std::vector<std::string>& args() const override { return args_; }
  const Manifest& manifest() const { return manifest_; }

  struct View;

 private:
  void handle_message(View& view, JSCValue* message, WebKitScriptMessageReply* reply);
  void dispatch_to(View& view, std::string_view event, const Json& payload);
  void deliver(View& view, std::string_view event, const std::string& payload_text);

  Manifest manifest_;
  std::vector<std::string> args_;
  bool automation_;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<View>> views_;
  std::atomic<bool> exiting_{false};
  int exit_code_ = 0;
};

}  // namespace fern
