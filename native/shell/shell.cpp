#include "shell/shell.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "bridge/bridge_layout.h"
#include "bridge/page_bridge.h"
#include "bridge/shell_commands.h"
#include "commands/commands.h"
#include "desktop/desktop_integration.h"
#include "page_table.h"
#include "platform/say.h"

extern "C" const char* fern_shell_bridge_source(void);

FERN_GLIB_OWNED(WebKitApplicationInfo);
FERN_GLIB_OWNED(WebKitFeatureList);
FERN_GLIB_OWNED(WebKitSettings);
FERN_GLIB_OWNED(WebKitUserContentManager);
FERN_GLIB_OWNED(WebKitUserScript);
FERN_GLIB_OWNED(WebKitURISchemeResponse);
FERN_GLIB_OWNED(GdkPixbuf);

namespace fern {

namespace {

constexpr std::string_view kOrigin = "fernstroll://localhost/";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool on_ui_thread() { return g_main_context_is_owner(g_main_context_default()) != 0; }

// One page call's reply, taken to the UI thread whichever thread answers. The answer travels as its
// JSON text, a string made in the calling page's own context, and the bridge parses it: a value
// built in a context of the shell's own crashes the engine when WebKit copies a large one across,
// and the text keeps the objects' ascending key order that a copied value loses.
class PendingReply final : public CallReply, public std::enable_shared_from_this<PendingReply> {
 public:
  PendingReply(JSCValue* message, WebKitScriptMessageReply* r)
      : reply_(webkit_script_message_reply_ref(r)), context_(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))) {}
  ~PendingReply() override {
    if (!reply_) return;
    // Never settled: the references are still dropped on the thread that took them.
    auto drop = [reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (on_ui_thread()) drop();
    else post_to_ui(drop);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void reject(std::string text) override {
    on_ui([text = std::move(text)](PendingReply& r) {
      webkit_script_message_reply_return_error_message(r.reply_, text.c_str());
    });
  }
  void answer(std::string json_text) override {
    on_ui([text = std::move(json_text)](PendingReply& r) { r.return_value(jsc_value_new_string(r.context_, text.c_str())); });
  }
  void answer_marked(std::string mark, std::optional<std::string> json_text) override {
    on_ui([mark = std::move(mark), text = std::move(json_text)](PendingReply& r) {
      JSCValue* object = jsc_value_new_object(r.context_, nullptr, nullptr);
      auto put = [&](const char* name, const std::string& value) {
        JSCValue* js = jsc_value_new_string(r.context_, value.c_str());
        jsc_value_object_set_property(object, name, js);
        g_object_unref(js);
      };
      put(bridge_layout::kReplyMark.data(), mark);
      if (text) put(bridge_layout::kReplyText.data(), *text);
      r.return_value(object);
    });
  }

 private:
  // Settles on the UI thread, once. The references go at once: the last copy of the reply may die
  // on a worker.
  template <typename F>
  void on_ui(F settle) {
    auto run = [self = shared_from_this(), settle = std::move(settle)] {
      settle(*self);
      webkit_script_message_reply_unref(std::exchange(self->reply_, nullptr));
      g_object_unref(std::exchange(self->context_, nullptr));
    };
    if (on_ui_thread()) run();
    else post_to_ui(std::move(run));
  }
  void return_value(JSCValue* value) {
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// How a transparent window's view is drawn. From WebKitGTK 2.52 a view drawn in software whose
// background is not opaque clears its whole frame and then draws again only what changed, so each
// frame keeps only its own changes (a tick of the timer leaves the digits alone on the screen). A
// view with an opaque background keeps the rest, so such a view gets one and its window is cut to
// what the page drew, composited or not.
SeeThrough see_through_views() {
  const bool clears_frames = webkit_get_major_version() > 2 ||
                             (webkit_get_major_version() == 2 && webkit_get_minor_version() >= 52);
  return clears_frames ? SeeThrough::CutOut : SeeThrough::Blended;
}

// The settings both web views share.
GPtr<WebKitSettings> page_settings() {
  GPtr<WebKitSettings> owned(webkit_settings_new());
  WebKitSettings* settings = owned.get();
  // Software drawing: far less memory and idle CPU for two small pages that run all day.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Script never reads what other programs copied; the menus' copy works from the user's click.
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  // The pill counts every second even while its window is hidden; throttled timers would lose time.
  GPtr<WebKitFeatureList> features(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == "HiddenPageDOMTimerThrottling")
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  return owned;
}

// What the window manager may offer the user for a window: what its definition allows.
GdkWMFunction functions_of(const WindowDef& def) {
  int f = GDK_FUNC_MOVE;
  if (def.resizable) f |= GDK_FUNC_RESIZE;
  if (def.minimizable) f |= GDK_FUNC_MINIMIZE;
  if (def.maximizable) f |= GDK_FUNC_MAXIMIZE;
  if (def.closable) f |= GDK_FUNC_CLOSE;
  return static_cast<GdkWMFunction>(f);
}

}  // namespace

struct Shell::View {
  Shell* shell;
  std::string label;
  std::string url;
  GtkWidget* window = nullptr;
  WebKitWebView* web = nullptr;
  std::unique_ptr<GtkWindowAdapter> adapter;
  // The page's events: the window says whether it shows, the web view takes them.
  struct Sink final : EventSink {
    explicit Sink(View& v) : view(v) {}
    bool shown() const override { return gtk_widget_get_visible(view.window); }
    void deliver(std::string_view event, const std::string& payload_text) override {
      view.shell->deliver(view, event, payload_text);
    }
    View& view;
  } sink{*this};
  PageEvents events{sink};
};

void post_to_ui(std::function<void()> work) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        run_guarded("a task on the UI thread", *static_cast<std::function<void()>*>(data));
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Shell::Shell(Manifest manifest, std::vector<std::string> args, bool automation, DesktopFacilities& desktop)
    : manifest_(std::move(manifest)), args_(std::move(args)), automation_(automation), desktop_(desktop) {}

Shell::~Shell() = default;

void Shell::create_windows() {
  create_web_context();
  const GPtr<WebKitSettings> settings = page_settings();
  for (const WindowDef& def : manifest_.windows) {
    std::unique_ptr<View> view = create_view(def, settings.get());
    build_window(*view, def);
    connect_signals(*view);
    gtk_widget_show(GTK_WIDGET(view->web));
    gtk_widget_realize(view->window);
    view->adapter->offer_functions(functions_of(def));
    view->url = std::string(kOrigin) + std::string(def.url);
    views_.push_back(std::move(view));
  }
  // The pages share one web process: the first (the pill) loads alone, so the larger pages after it
  // do not hold up its first paint; they load once it has (or has failed to).
  View& first = *views_.front();
  g_signal_connect(first.web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED)
                       run_guarded("loading the other pages", [&] { static_cast<Shell*>(data)->load_rest(); });
                   }),
                   this);
  load_pages();
}

void Shell::load_pages() {
  rest_loading_ = false;
  webkit_web_view_load_uri(views_.front()->web, views_.front()->url.c_str());
}

void Shell::reload_after_crash() {
  if (exiting_ || reload_queued_) return;
  const auto delay = reload_backoff_.after_end(std::chrono::steady_clock::now());
  if (delay.count() > 0)
    say("the pages' process keeps ending; they load again in " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) + " s");
  // Every view hears of the same ended process: one reload for all of them.
  reload_queued_ = true;
  g_timeout_add(
      static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        auto* shell = static_cast<Shell*>(data);
        shell->reload_queued_ = false;
        shell->reload_backoff_.reloaded(std::chrono::steady_clock::now());
        if (!shell->exiting_) run_guarded("loading the pages again", [&] { shell->load_pages(); });
        return G_SOURCE_REMOVE;
      },
      this);
}

void Shell::load_rest() {
  if (std::exchange(rest_loading_, true)) return;
  for (size_t i = 1; i < views_.size(); ++i) webkit_web_view_load_uri(views_[i]->web, views_[i]->url.c_str());
}

void Shell::create_web_context() {
  // Nothing the pages do needs to outlive the process on disk.
  context_.reset(webkit_web_context_new_ephemeral());
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(
      context_.get(), "fernstroll",
      [](WebKitURISchemeRequest* request, gpointer data) {
        run_guarded("the page scheme", [&] { static_cast<Shell*>(data)->serve(request); });
      },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, "fernstroll");
  webkit_security_manager_register_uri_scheme_as_local(security, "fernstroll");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "fernstroll");

  if (automation_) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       auto* shell = static_cast<Shell*>(data);
                       GPtr<WebKitApplicationInfo> info(webkit_application_info_new());
                       webkit_application_info_set_name(info.get(), "Fernstroll");
                       webkit_automation_session_set_application_info(session, info.get());
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                          return static_cast<Shell*>(d)->views_.front()->web;
                                        }),
                                        shell);
                     }),
                     this);
  }
}

void Shell::serve(WebKitURISchemeRequest* request) {
  PageResponse page = serve_page(webkit_uri_scheme_request_get_path(request), embedded_page);
  GPtr<GBytes> bytes(g_bytes_new(page.bytes.data(), page.bytes.size()));
  GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(page.bytes.size())));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), page.content_type.c_str());
  // The response takes the headers over.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (page.with_csp) soup_message_headers_append(headers, "Content-Security-Policy", manifest_.csp.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

std::unique_ptr<Shell::View> Shell::create_view(const WindowDef& def, WebKitSettings* settings) {
  auto view = std::make_unique<View>();
  view->shell = this;
  view->label = std::string(def.label);

  GPtr<WebKitUserContentManager> ucm(webkit_user_content_manager_new());
  std::string script = replace_all(fern_shell_bridge_source(), "__FERN_LABEL__", def.label);
  script = replace_all(script, "__FERN_VERSION__", manifest_.version);
  GPtr<WebKitUserScript> user_script(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                            nullptr));
  webkit_user_content_manager_add_script(ucm.get(), user_script.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm.get(), "fern", nullptr);
  g_signal_connect(ucm.get(), "script-message-with-reply-received::fern",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer data) -> gboolean {
                     auto* v = static_cast<View*>(data);
                     run_guarded("a page's call", [&] { v->shell->handle_message(*v, message, reply); });
                     return TRUE;
                   }),
                   view.get());

  // Events go one way: no answer travels back for the once-a-second state.
  webkit_user_content_manager_register_script_message_handler(ucm.get(), "fernEmit");
  g_signal_connect(ucm.get(), "script-message-received::fernEmit",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
                     auto* v = static_cast<View*>(data);
                     run_guarded("a page's event", [&] {
                       v->shell->handle_emit(webkit_javascript_result_get_js_value(result));
                     });
                   }),
                   view.get());

  // The second view shares the first one's web process: one process for both pages.
  if (views_.empty()) {
    view->web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "settings", settings,
                                             "user-content-manager", ucm.get(), "is-controlled-by-automation",
                                             automation_ ? TRUE : FALSE, nullptr));
  } else {
    view->web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", views_.front()->web, "settings",
                                             settings, "user-content-manager", ucm.get(), nullptr));
  }
  return view;
}

void Shell::build_window(View& view, const WindowDef& def) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(window);
  view.window = window;
  gtk_window_set_title(gw, std::string(def.title).c_str());
  // A window the user cannot resize takes its content's size; a default size would be a floor.
  if (def.resizable) gtk_window_set_default_size(gw, def.width, def.height);
  gtk_window_set_decorated(gw, def.decorations);
  gtk_window_set_resizable(gw, def.resizable);
  gtk_window_set_keep_above(gw, def.always_on_top);
  gtk_window_set_skip_taskbar_hint(gw, def.skip_taskbar);
  gtk_window_set_skip_pager_hint(gw, def.skip_taskbar);
  gtk_window_set_focus_on_map(gw, def.focus);
  gtk_window_set_accept_focus(gw, def.focusable);
  if (def.center) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
  // Some window managers ignore the functions a window allows (openbox still offers minimize and
  // full screen): a small utility window is one they offer neither for.
  if (!def.resizable && !def.minimizable && !def.maximizable)
    gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_UTILITY);
  GdkGeometry geometry{};
  int hints = 0;
  if (def.min_width && def.min_height) {
    geometry.min_width = *def.min_width;
    geometry.min_height = *def.min_height;
    hints |= GDK_HINT_MIN_SIZE;
  }
  // A loaded web view never asks for less than its viewport, so a fixed-size window holds it in a
  // scroller whose request is the size the page sets, smaller or larger.
  GtkWidget* content = GTK_WIDGET(view.web);
  if (!def.resizable) {
    content = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(content), GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL);
    gtk_container_add(GTK_CONTAINER(content), GTK_WIDGET(view.web));
    gtk_widget_set_size_request(content, def.width, def.height);
    gtk_widget_show(content);
  }
  const SeeThrough see_through = !def.transparent ? SeeThrough::No : see_through_views();
  if (see_through != SeeThrough::No) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    // Black where the page draws nothing: what a screen that nothing composites shows there.
    const GdkRGBA backdrop{0, 0, 0, see_through == SeeThrough::CutOut ? 1.0 : 0.0};
    webkit_web_view_set_background_color(view.web, &backdrop);
  }
  if (!manifest_.default_icon.rgba.empty()) {
    const Icon& icon = manifest_.default_icon;
    GPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                    icon.height, icon.width * 4, nullptr, nullptr));
    gtk_window_set_icon(gw, pixbuf.get());
  }
  gtk_container_add(GTK_CONTAINER(window), content);
  view.adapter = std::make_unique<GtkWindowAdapter>(view.label, gw, content, !def.resizable, see_through,
                                                    geometry, static_cast<GdkWindowHints>(hints), !def.center);
}

void Shell::connect_signals(View& view) {
  // Closing a window only hides it; the tray's Quit ends the program.
  g_signal_connect(view.window, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                     gtk_widget_hide(w);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(view.window, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* v = static_cast<View*>(data);
                     run_guarded("a shown window's held events", [&] { v->events.shown(); });
                   }),
                   &view);
  g_signal_connect(view.window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* v = static_cast<View*>(data);
                     run_guarded("focus", [&] { v->shell->dispatch_to(*v, ":focus", true); });
                     return FALSE;
                   }),
                   &view);
  g_signal_connect(view.window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* v = static_cast<View*>(data);
                     run_guarded("focus", [&] { v->shell->dispatch_to(*v, ":focus", false); });
                     return FALSE;
                   }),
                   &view);
  view.adapter->on_moved([v = &view](Point at) {
    run_guarded("a window move", [&] { v->shell->dispatch_to(*v, ":moved", Json{{"x", at.x}, {"y", at.y}}); });
  });
  g_signal_connect(view.window, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* v = static_cast<View*>(data);
                     run_guarded("a window move", [&] { v->adapter->note_configure(); });
                     return FALSE;
                   }),
                   &view);
  g_signal_connect(view.web, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
                     if (e->type == GDK_BUTTON_PRESS) static_cast<View*>(data)->adapter->note_button_press(*e);
                     return FALSE;
                   }),
                   &view);
  g_signal_connect(view.web, "button-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer data) -> gboolean {
                     static_cast<View*>(data)->adapter->note_button_release();
                     return FALSE;
                   }),
                   &view);
  // The pages draw their own menus; the engine's native one never shows.
  g_signal_connect(view.web, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                            WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  // The pages never leave the page table, and never open windows.
  g_signal_connect(view.web, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) -> gboolean {
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                       WebKitNavigationAction* action =
                           webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                       const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                       if (!uri || !std::string_view(uri).starts_with(kOrigin)) {
                         webkit_policy_decision_ignore(decision);
                         return TRUE;
                       }
                     }
                     return FALSE;
                   }),
                   nullptr);
  // A page that loads again has none of the listeners of the one before it.
  g_signal_connect(view.web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_STARTED) static_cast<View*>(data)->events.loading();
                   }),
                   &view);
  // The pages' process ended under them (a crash, the out-of-memory killer): they load again, the
  // pill's first, and go on from the last save as at a start.
  g_signal_connect(view.web, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                     auto* v = static_cast<View*>(data);
                     run_guarded("a page's process ended", [&] { v->shell->reload_after_crash(); });
                   }),
                   &view);
  // An automation session ends by closing the views; the program ends with it.
  g_signal_connect(view.web, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     auto* v = static_cast<View*>(data);
                     if (v->shell->automation_) v->shell->exit_app(0);
                   }),
                   &view);
}

int Shell::run() {
  gtk_main();
  exit_cleanup();
  for (auto& hand_over : hand_overs_) run_guarded("the hand-over on the way out", hand_over);
  return exit_code_;
}

void Shell::quit(std::function<void()> hand_over) {
  if (hand_over) hand_overs_.push_back(std::move(hand_over));
  request_quit(*this);
}

void Shell::handle_message(View& view, JSCValue* message, WebKitScriptMessageReply* reply) {
  GPtr<char> text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
  route_call(text ? std::optional<std::string_view>(text.get()) : std::nullopt,
             CallingPage{*this, *view.adapter, view.label, manifest_}, std::make_shared<PendingReply>(message, reply));
}

void Shell::handle_emit(JSCValue* message) {
  if (!jsc_value_is_string(message)) return;
  GPtr<char> text(jsc_value_to_string(message));
  if (auto event = read_event(text.get())) emit_to_all(event->name, event->payload);
}

void Shell::dispatch_to(View& view, std::string_view event, const Json& payload) {
  deliver(view, event, json_write_compact(payload));
}

void Shell::deliver(View& view, std::string_view event, const std::string& payload_text) {
  // One fixed function for every event: nothing new for the engine to parse each time, and the
  // payload goes as text in the page's own context, parsed there like an answer.
  static constexpr char kDispatch[] = "window.__fernDispatch && window.__fernDispatch(event, payload)";
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert_value(&dict, "event", g_variant_new_string(std::string(event).c_str()));
  g_variant_dict_insert_value(&dict, "payload", g_variant_new_string(payload_text.c_str()));
  GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&dict));
  webkit_web_view_call_async_javascript_function(view.web, kDispatch, -1, arguments, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
  g_variant_unref(arguments);
}

void Shell::emit_to_all(std::string_view event, const Json& payload) {
  auto send = [this, name = std::string(event), text = json_write_compact(payload)] {
    for (auto& view : views_) view->events.send(name, text);
  };
  if (on_ui_thread()) send();
  else post_to_ui(send);
}

void Shell::note_listener(std::string_view label, std::string_view event) {
  for (auto& view : views_)
    if (view->label == label) view->events.listening_to(event);
}

void Shell::emit_to(std::string_view label, std::string_view event, const Json& payload) {
  for (auto& v : views_)
    if (v->label == label) dispatch_to(*v, event, payload);
}

Window* Shell::window_by_label(std::string_view label) {
  for (auto& view : views_)
    if (view->label == label) return view->adapter.get();
  return nullptr;
}

void Shell::exit_app(int code) {
  if (exiting_.exchange(true)) return;  // the first exit wins, however many are asked for
  exit_code_ = code;
  post_to_ui([] { gtk_main_quit(); });
  // A UI thread that cannot take the request any more must not keep the process alive.
  std::thread([code] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::fflush(nullptr);
    ::_exit(code);
  }).detach();
}

void Shell::exit_cleanup() {
  for (auto& view : views_) gtk_widget_hide(view->window);
}

}  // namespace fern
