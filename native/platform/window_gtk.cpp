#include "window_gtk.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <gdk/gdkx.h>

namespace fern {

namespace {

// How long a window manager has to let a shown window go back to its place before it stays
// where the window manager keeps it.
constexpr guint kSettleMs = 1000;

// How long a window's changes must have stopped before it is looked at again: a window manager
// moves a window of a monitor that went away, or restores one, in a few steps.
constexpr guint kQuietMs = 300;

// The largest window X takes, in physical pixels.
constexpr int kMaxNativeSide = 32767;

// The states that put a window somewhere new or take it out of reach; a change of focus does not.
constexpr GdkWindowState kPlacingStates = static_cast<GdkWindowState>(
    GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);

bool iconified(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

}  // namespace

GtkWindowAdapter::GtkWindowAdapter(std::string label, GtkWindow* window, GtkWidget* content, bool fixed_size,
                                   SeeThrough see_through, GdkGeometry geometry, GdkWindowHints hints,
                                   bool keeps_place)
    : label_(std::move(label)),
      window_(window),
      content_(content),
      fixed_size_(fixed_size),
      see_through_(see_through),
      geometry_(geometry),
      hints_(hints),
      keeps_place_(keeps_place),
      min_width_(geometry.min_width),
      min_height_(geometry.min_height) {
  if (hints_) gtk_window_set_geometry_hints(window_, nullptr, &geometry_, hints_);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                     static_cast<GtkWindowAdapter*>(self)->changed(Change::Scale);
                   }),
                   this);
  // Some window managers (IceWM) move the windows of a monitor that went away without telling them
  // (no ConfigureNotify): the place is read again once the monitors have settled.
  g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(window_)), "monitors-changed",
                   G_CALLBACK(+[](GdkScreen*, gpointer self) { static_cast<GtkWindowAdapter*>(self)->changed(Change::Own); }),
                   this);
  g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkWindowAdapter*>(self)->note_map();
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) -> gboolean {
                     static_cast<GtkWindowAdapter*>(self)->note_state(*e);
                     return FALSE;
                   }),
                   this);
  if (see_through_ == SeeThrough::No) return;
  g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(window_)), "composited-changed",
                   G_CALLBACK(+[](GdkScreen*, gpointer self) { static_cast<GtkWindowAdapter*>(self)->apply_shape(); }),
                   this);
  apply_shape();
}

GtkWindowAdapter::~GtkWindowAdapter() {
  stop_settling();
  if (quiet_source_) g_source_remove(quiet_source_);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(GTK_WIDGET(window_)), this);
}

std::optional<std::string> GtkWindowAdapter::title() {
  const char* text = gtk_window_get_title(window_);
  if (!text) return std::nullopt;
  return std::string(text);
}

bool GtkWindowAdapter::set_size(double width, double height) {
  if (!std::isfinite(width) || !std::isfinite(height)) return false;
  // No window grows past the screen, as on other systems: the web view would have to draw one of
  // tens of thousands of pixels a side (a page process gives up at 32767), and openbox stops moving
  // a window past 32767 pixels where asked. Clamped before rounding too: lround of a value past the
  // range of long is undefined.
  const Size most = screen_extent();
  const int w = static_cast<int>(std::lround(std::clamp(width, 1.0, double(most.width))));
  const int h = static_cast<int>(std::lround(std::clamp(height, 1.0, double(most.height))));
  // A window the user cannot resize takes the size its content asks for.
  if (fixed_size_) gtk_widget_set_size_request(content_, w, h);
  gtk_window_resize(window_, w, h);
  return true;
}

bool GtkWindowAdapter::set_position_physical(int32_t x, int32_t y) {
  const double s = scale_factor().value_or(1.0);
  return set_position_logical(x / s, y / s);
}

bool GtkWindowAdapter::set_position_logical(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const Point to{static_cast<int32_t>(std::lround(std::clamp(x, -1e6, 1e6))),
                 static_cast<int32_t>(std::lround(std::clamp(y, -1e6, 1e6)))};
  placement_.moved_by_program(to);
  gtk_window_move(window_, to.x, to.y);
  return true;
}

std::optional<double> GtkWindowAdapter::scale_factor() {
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

std::optional<Point> GtkWindowAdapter::frame_origin() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk) return std::nullopt;
  GdkRectangle r;
  gdk_window_get_frame_extents(gdk, &r);
  return Point{r.x, r.y};
}

std::optional<Point> GtkWindowAdapter::outer_position() {
  // A hidden window is where it will show again.
  auto at = gtk_widget_get_visible(GTK_WIDGET(window_)) ? std::nullopt : placement_.home();
  if (!at) at = frame_origin();
  if (!at) return std::nullopt;
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return Point{at->x * s, at->y * s};
}

std::optional<Size> GtkWindowAdapter::outer_size() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk) return std::nullopt;
  GdkRectangle r;
  gdk_window_get_frame_extents(gdk, &r);
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return Size{static_cast<uint32_t>(std::max(0, r.width * s)), static_cast<uint32_t>(std::max(0, r.height * s))};
}

std::optional<Rect> GtkWindowAdapter::current_monitor() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (!monitor) return std::nullopt;
  GdkRectangle g;
  gdk_monitor_get_geometry(monitor, &g);
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return Rect{g.x * s, g.y * s, static_cast<uint32_t>(std::max(0, g.width * s)),
              static_cast<uint32_t>(std::max(0, g.height * s))};
}

bool GtkWindowAdapter::show() {
  GtkWidget* widget = GTK_WIDGET(window_);
  if (!gtk_widget_get_visible(widget) || iconified(window_)) {
    // GTK forgets a program-set position when a window unmaps, and the window manager would place
    // it anew: it is moved to its place before it maps (and put back there once mapped).
    stop_settling();
    auto home = placement_.showing();
    if (home && keeps_place_) {
      // A window with a place of its own says so, or the window manager picks a new one.
      if (!(hints_ & GDK_HINT_USER_POS)) {
        hints_ = static_cast<GdkWindowHints>(hints_ | GDK_HINT_USER_POS);
        gtk_window_set_geometry_hints(window_, nullptr, &geometry_, hints_);
      }
      gtk_window_move(window_, home->x, home->y);
    }
    // Any other window goes where the window manager puts it, and every move of it is announced.
    if (!keeps_place_) placement_.taken_by_user();
    // A window hidden while iconified would map iconified again (GTK keeps the state for its next
    // map), out of sight and, without a taskbar button, out of reach.
    gtk_window_deiconify(window_);
  }
  gtk_widget_show(widget);
  return true;
}

bool GtkWindowAdapter::hide() {
  stop_settling();
  placement_.hiding();
  gtk_widget_hide(GTK_WIDGET(window_));
  return true;
}

std::optional<bool> GtkWindowAdapter::is_visible() { return gtk_widget_get_visible(GTK_WIDGET(window_)) != 0; }

std::optional<bool> GtkWindowAdapter::is_minimized() { return iconified(window_); }

bool GtkWindowAdapter::minimize() {
  gtk_window_iconify(window_);
  return true;
}

bool GtkWindowAdapter::unminimize() {
  gtk_window_deiconify(window_);
  return true;
}

bool GtkWindowAdapter::maximize() {
  gtk_window_maximize(window_);
  return true;
}

bool GtkWindowAdapter::unmaximize() {
  gtk_window_unmaximize(window_);
  return true;
}

std::optional<bool> GtkWindowAdapter::is_maximized() { return gtk_window_is_maximized(window_) != 0; }

bool GtkWindowAdapter::set_focus() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // The X server's time lets the window manager hand over the focus instead of only flashing.
  const guint32 time = gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(window_, time);
  return true;
}

std::optional<bool> GtkWindowAdapter::is_focused() { return gtk_window_is_active(window_) != 0; }

bool GtkWindowAdapter::start_dragging() {
  if (!press_.held) return false;
  press_.held = false;
  stop_settling();
  placement_.taken_by_user();
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_.button), press_.root_x, press_.root_y, press_.time);
  return true;
}

bool GtkWindowAdapter::set_always_on_top(bool on) {
  gtk_window_set_keep_above(window_, on);
  return true;
}

void GtkWindowAdapter::offer_functions(GdkWMFunction functions) {
  minimizable_ = (functions & (GDK_FUNC_ALL | GDK_FUNC_MINIMIZE)) != 0;
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) gdk_window_set_functions(gdk, functions);
}

void GtkWindowAdapter::note_state(const GdkEventWindowState& event) {
  changed((event.changed_mask & kPlacingStates) ? Change::State : Change::Own);
  // Window managers iconify on request whatever the window offers (an iconify message from another
  // program, fluxbox's own key): a window the user may not minimize, and without a taskbar button
  // to bring it back, comes back at once at its place.
  const bool iconified_now = (event.changed_mask & event.new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (minimizable_ || !iconified_now || !gtk_widget_get_visible(GTK_WIDGET(window_))) return;
  show();
}

void GtkWindowAdapter::note_configure() {
  changed(Change::Own);
  read_place();
}

void GtkWindowAdapter::read_place() {
  auto at = frame_origin();
  if (!at) return;
  const Placement::Step step = placement_.configured(*at);
  follow(step);
  if (step != Placement::Step::Announce || !moved_) return;
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  moved_(Point{at->x * s, at->y * s});
}

void GtkWindowAdapter::note_map() {
  changed(Change::State);
  auto at = frame_origin();
  if (!at || !placement_.placing()) return;
  follow(placement_.mapped(*at));
  if (!placement_.placing() || settle_source_) return;
  settle_source_ = g_timeout_add(kSettleMs, [](gpointer data) -> gboolean {
    auto* self = static_cast<GtkWindowAdapter*>(data);
    self->settle_source_ = 0;
    if (auto now = self->frame_origin()) self->placement_.settle(*now);
    return G_SOURCE_REMOVE;
  }, this);
}

void GtkWindowAdapter::follow(Placement::Step step) {
  if (step == Placement::Step::MoveBack) {
    if (auto home = placement_.home()) gtk_window_move(window_, home->x, home->y);
  }
  if (!placement_.placing()) stop_settling();
}

void GtkWindowAdapter::stop_settling() {
  if (settle_source_) g_source_remove(std::exchange(settle_source_, 0));
}

bool GtkWindowAdapter::set_drawn_area(std::vector<DrawnBox> boxes) {
  if (see_through_ == SeeThrough::No) return false;
  drawn_ = std::move(boxes);
  apply_shape();
  return true;
}

void GtkWindowAdapter::apply_shape() {
  GtkWidget* widget = GTK_WIDGET(window_);
  // A compositor blends the transparent pixels with what lies below: nothing to cut away.
  if (see_through_ == SeeThrough::Blended && gdk_screen_is_composited(gtk_widget_get_screen(widget))) {
    if (std::exchange(shaped_, false)) {
      gtk_widget_shape_combine_region(widget, nullptr);
      gtk_widget_input_shape_combine_region(widget, nullptr);
    }
    return;
  }
  std::vector<cairo_rectangle_int_t> rects;
  for (const Rect& r : drawn_area(drawn_))
    rects.push_back({r.x, r.y, static_cast<int>(r.width), static_cast<int>(r.height)});
  cairo_region_t* region = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
  // Presses outside the drawing reach the window below, as they would through a composited one.
  gtk_widget_shape_combine_region(widget, region);
  gtk_widget_input_shape_combine_region(widget, region);
  cairo_region_destroy(region);
  shaped_ = true;
}

void GtkWindowAdapter::note_button_press(const GdkEventButton& event) {
  press_ = {true, event.button, static_cast<gint>(event.x_root), static_cast<gint>(event.y_root), event.time};
}

std::optional<Point> cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // GDK answers in logical pixels of the screen's scale.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int s = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return Point{x * s, y * s};
}

Size GtkWindowAdapter::screen_extent() {
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  Size most{static_cast<uint32_t>(kMaxNativeSide / s), static_cast<uint32_t>(kMaxNativeSide / s)};
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  const int n = display ? gdk_display_get_n_monitors(display) : 0;
  if (n == 0) return most;
  GdkRectangle all{0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    GdkRectangle g;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &g);
    if (i == 0) all = g;
    else gdk_rectangle_union(&all, &g, &all);
  }
  return Size{std::clamp<uint32_t>(static_cast<uint32_t>(std::max(1, all.width)), 1, most.width),
              std::clamp<uint32_t>(static_cast<uint32_t>(std::max(1, all.height)), 1, most.height)};
}

std::vector<Monitor> GtkWindowAdapter::monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (!display) return out;
  auto physical = [](const GdkRectangle& g, int s) {
    return Rect{g.x * s, g.y * s, static_cast<uint32_t>(std::max(0, g.width * s)),
                static_cast<uint32_t>(std::max(0, g.height * s))};
  };
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    GdkRectangle g, work;
    gdk_monitor_get_geometry(monitor, &g);
    gdk_monitor_get_workarea(monitor, &work);
    const int s = gdk_monitor_get_scale_factor(monitor);
    out.push_back(Monitor{physical(g, s), physical(work, s)});
  }
  return out;
}

bool GtkWindowAdapter::allow_size(Size most) {
  if (!(hints_ & GDK_HINT_MIN_SIZE)) return true;
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  const int w = std::min<int>(min_width_, static_cast<int>(std::min<uint32_t>(most.width, INT32_MAX) / s));
  const int h = std::min<int>(min_height_, static_cast<int>(std::min<uint32_t>(most.height, INT32_MAX) / s));
  if (w == geometry_.min_width && h == geometry_.min_height) return true;
  geometry_.min_width = w;
  geometry_.min_height = h;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry_, hints_);
  return true;
}

void GtkWindowAdapter::on_settled(std::function<void(Change)> settled) { settled_ = std::move(settled); }

void GtkWindowAdapter::changed(Change change) {
  pending_ = std::max(pending_, change);
  if (quiet_source_) g_source_remove(quiet_source_);
  quiet_source_ = g_timeout_add(kQuietMs, [](gpointer data) -> gboolean {
    auto* self = static_cast<GtkWindowAdapter*>(data);
    self->quiet_source_ = 0;
    const Change what = std::exchange(self->pending_, Change::Own);
    if (gtk_widget_get_mapped(GTK_WIDGET(self->window_))) self->read_place();
    if (self->settled_) self->settled_(what);
    return G_SOURCE_REMOVE;
  }, this);
}

}  // namespace fern
