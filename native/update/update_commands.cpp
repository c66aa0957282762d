#include "update_commands.h"

#include "app.h"
#include "store/json_store.h"
#include "update_service.h"

namespace fern {
namespace {

// The program's side of the update service's host interface.
class AppUpdateHost final : public UpdateHost {
 public:
  explicit AppUpdateHost(App& app) : app_(app) {}

  void emit_to_all(std::string_view event, const Json& payload) override {
    app_.emit_to_all(event, payload);
  }

  std::optional<Json> read_settings() override {
    auto path = data_file_path();
    if (!path) return std::nullopt;
    auto text = read_file_text(*path);
    if (!text) return std::nullopt;
    return json_parse(*text);
  }

  void quit_then(std::function<void()> hand_over) override { app_.quit(std::move(hand_over)); }

 private:
  App& app_;
};

// One service for the process, made by the first caller (setup_app, before any page can call a
// command) and never replaced.
UpdateService& service(App& app) {
  static const std::shared_ptr<UpdateService> instance =
      UpdateService::create(std::make_unique<AppUpdateHost>(app));
  return *instance;
}

Json version_or_null(const std::optional<std::string>& version) {
  return version ? Json(*version) : Json(nullptr);
}

}  // namespace

Outcome cmd_update_mode(CallContext& call, const Args&) {
  return Json(service(call.app).updater().by_package_manager() ? "package manager" : "self");
}

void startup_update_check(App& app) { service(app).startup_update_check(); }

void start_update_check_loop(App& app) { service(app).start_update_check_loop(); }

Outcome cmd_pending_update(CallContext& call, const Args&) {
  return version_or_null(service(call.app).updater().pending_version());
}

void cmd_check_for_updates(CallContext call, Args, Responder respond) {
  // Already on a worker thread: the pass runs to completion here, then answers what waits. A pass
  // that could not tell whether there is something newer is said as a rejection, so the page never
  // reads "could not look" as "nothing new"; a version already waiting is answered all the same.
  auto& updater = service(call.app).updater();
  auto could_not_tell = updater.check_and_download_update();
  auto waiting = updater.pending_version();
  if (!waiting && could_not_tell) return respond(Rejection{*could_not_tell});
  respond(version_or_null(waiting));
}

Outcome cmd_install_update(CallContext& call, const Args&) {
  if (auto error = service(call.app).updater().install_update()) return Rejection{*error};
  return Json(nullptr);  // the program is on its way out: the pages are saving, then it ends
}

}  // namespace fern
