// StatusNotifierItem written over GDBus, with libdbusmenu-glib serving the menu.
// (An indicator library would open the menu on a left click; here a left click is
// its own action, so the item is ours.)
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "glib_ptr.h"
#include "tray.h"

// The two libdbusmenu types get g_object_unref as their cleanup here; GTK declares its own for
// GtkMenu.
G_DEFINE_AUTOPTR_CLEANUP_FUNC(DbusmenuMenuitem, g_object_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(DbusmenuServer, g_object_unref)
FERN_GLIB_OWNED(DbusmenuMenuitem);
FERN_GLIB_OWNED(DbusmenuServer);
FERN_GLIB_OWNED(GtkMenu);

namespace fern {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/StatusNotifierItem/Menu";
// Serves both as the watcher's bus name and as the interface of the registration call.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// GDBus checks calls against this description before they reach the handlers. A property added
// here also needs its branch in on_get_property, with a value of exactly the declared type.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// One tray item: its bus object, its exported menu and a GTK menu for hosts that ask the item to
// show one. GDBus and the GObject signals hold plain pointers to it and nothing here disconnects
// them, so an object must stay at its address once start() has run.
class SniTray {
 public:
  explicit SniTray(TrayConfig config) : config_(std::move(config)) {}

  // Exports the object and builds the menu before taking a name and looking for watchers, so a
  // host that learns of the item finds it complete. The first failure ends it, and only a missing
  // bus sets no_bus.
  std::optional<TrayFailure> start() {
    GPtr<GError> err;
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, GOut(err)));
    if (!bus_) {
      return TrayFailure{true, std::string("no session bus: ") + (err ? err->message : "unknown")};
    }
    // GDBus ends the whole process when the shared session bus closes; the tray is the only
    // thing the program wants from the bus, so losing it must cost the tray and nothing more.
    g_dbus_connection_set_exit_on_close(bus_.get(), FALSE);
    g_signal_connect(bus_.get(), "closed", G_CALLBACK(&SniTray::on_bus_closed), this);

    // err can be passed again because each earlier failure has returned, and GLib wants an empty
    // error on entry.
    node_.reset(g_dbus_node_info_new_for_xml(kItemXml, GOut(err)));
    if (!node_) return broken(err ? err->message : "bad interface");

    // There is no setter, as each property is declared read-only.
    static const GDBusInterfaceVTable vtable = {&SniTray::on_method, &SniTray::on_get_property,
                                                nullptr, {}};
    // The callbacks arrive in the main context of the thread that registers, which is why start()
    // belongs on the UI thread. An id of 0 means failure.
    const guint reg = g_dbus_connection_register_object(bus_.get(), kItemPath, node_->interfaces[0],
                                                        &vtable, this, nullptr, GOut(err));
    if (reg == 0) return broken(err ? err->message : "cannot export the item");

    if (auto menu_err = build_menu()) return broken(*menu_err);

    // Process 4242 gets org.kde.StatusNotifierItem-4242-1. The last part is fixed, so the name
    // suits one item per process. It is a member because on_watcher_appeared sends it later.
    bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    g_bus_own_name_on_connection(bus_.get(), bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                 nullptr, this, nullptr);
    // A host may come and go (a panel restart): register with every watcher that appears.
    g_bus_watch_name_on_connection(bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                   &SniTray::on_watcher_appeared, nullptr, this, nullptr);
    return std::nullopt;
  }

 private:
  static TrayFailure broken(std::string_view why) { return TrayFailure{false, "tray: " + std::string(why)}; }

  static void on_bus_closed(GDBusConnection*, gboolean, GError* error, gpointer self) {
    auto* tray = static_cast<SniTray*>(self);
    // Keeps on_gone to a single call. The object itself stays, as other callbacks may still point
    // to it.
    if (tray->gone_) return;
    tray->gone_ = true;
    std::string why = "the session bus closed";
    if (error) why += std::string(": ") + error->message;
    if (tray->config_.on_gone) tray->config_.on_gone(why);
  }

  // Returns the reason for a failure, or nullopt once the server has its root.
  std::optional<std::string> build_menu() {
    server_.reset(dbusmenu_server_new(kMenuPath));
    GPtr<DbusmenuMenuitem> root(dbusmenu_menuitem_new());
    if (!server_ || !root) return std::string("cannot create the menu");
    for (const auto& item : config_.items) {
      // This reference ends with each pass of the loop; the item lives on through the one its
      // parent takes when it is appended.
      GPtr<DbusmenuMenuitem> owned(dbusmenu_menuitem_new());
      DbusmenuMenuitem* mi = owned.get();
      if (!mi) return "cannot create the menu item " + item.id;
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
      dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
      dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_VISIBLE, TRUE);
      // Activation reports the menu item itself, so its numeric dbusmenu id is tied here to the
      // program's text id.
      menu_ids_[dbusmenu_menuitem_get_id(mi)] = item.id;
      g_signal_connect(mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(&SniTray::on_menu_activated), this);
      dbusmenu_menuitem_child_append(root.get(), mi);
    }
    dbusmenu_server_set_root(server_.get(), root.get());
    return std::nullopt;
  }

  static void on_menu_activated(DbusmenuMenuitem* mi, guint, gpointer self) {
    auto* tray = static_cast<SniTray*>(self);
    const auto it = tray->menu_ids_.find(dbusmenu_menuitem_get_id(mi));
    // An id that is not in the map is dropped without a call.
    if (it != tray->menu_ids_.end() && tray->config_.on_menu) tray->config_.on_menu(it->second);
  }

  // Runs for a watcher already present and again for each later one. The call goes to the unique
  // name of the owner that appeared, and its reply is not looked at, so a refused registration
  // passes unnoticed.
  static void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar* owner,
                                  gpointer self) {
    auto* tray = static_cast<SniTray*>(self);
    g_dbus_connection_call(bus, owner, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", tray->bus_name_.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

  void icon_event(TrayIconEventKind kind, TrayButton button) {
    // The host's call stands for a finished click with no press before it, so the state is fixed.
    if (config_.on_icon) config_.on_icon({kind, button, TrayButtonState::Released});
  }

  // A host that asks the item itself for its menu gets it at the pointer.
  void popup_menu(int x, int y) {
    // Built on the first request and kept, since the items do not change after construction.
    if (!popup_) {
      // A new GTK widget has a floating reference; sinking it gives popup_ a reference of its own
      // to release.
      popup_.reset(GTK_MENU(g_object_ref_sink(gtk_menu_new())));
      for (const auto& item : config_.items) {
        GtkWidget* mi = gtk_menu_item_new_with_label(item.text.c_str());
        // The widget gets its own copy of the id, freed along with it.
        g_object_set_data_full(G_OBJECT(mi), "fern-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(mi, "activate", G_CALLBACK(&SniTray::on_popup_item), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(popup_.get()), mi);
      }
      gtk_widget_show_all(GTK_WIDGET(popup_.get()));
    }
    GdkWindow* root = gdk_get_default_root_window();
    // A one-pixel rectangle on the root window; with both gravities north-west, the menu's top
    // left corner lands on (x, y).
    const GdkRectangle at{x, y, 1, 1};
    gtk_menu_popup_at_rect(popup_.get(), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           nullptr);
  }

  static void on_popup_item(GtkMenuItem* mi, gpointer self) {
    auto* tray = static_cast<SniTray*>(self);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "fern-id"));
    if (id && tray->config_.on_menu) tray->config_.on_menu(id);
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* params, GDBusMethodInvocation* call,
                        gpointer self) {
    auto* tray = static_cast<SniTray*>(self);
    const std::string_view name = method;
    gint32 x = 0, y = 0;
    // Only these three take two integers. Scroll has an integer and a string, which the "(ii)"
    // format would not match; it is answered below and otherwise ignored. The arguments are read
    // before the reply, because replying gives up the invocation that holds them.
    if (name == "Activate" || name == "SecondaryActivate" || name == "ContextMenu") {
      g_variant_get(params, "(ii)", &x, &y);
    }
    // Answer first: the handlers may take a while and the host must not wait on them.
    g_dbus_method_invocation_return_value(call, nullptr);
    if (name == "Activate") {
      tray->icon_event(TrayIconEventKind::Click, TrayButton::Left);
    } else if (name == "SecondaryActivate") {
      tray->icon_event(TrayIconEventKind::Click, TrayButton::Middle);
    } else if (name == "ContextMenu") {
      tray->popup_menu(x, y);
    }
  }

  // Gives a list with one picture, or an empty one when there are no pixels or a side is not
  // positive.
  GVariant* pixmaps() const {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    if (config_.rgba && config_.width > 0 && config_.height > 0) {
      // The item's pixmaps are ARGB32 in network byte order.
      const size_t n = static_cast<size_t>(config_.width) * config_.height;
      std::vector<uint8_t> argb(n * 4);
      // Moves alpha to the front: the pixel 10, 20, 30, 40 becomes 40, 10, 20, 30. Writing single
      // bytes gives the same order on any machine.
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = config_.rgba + i * 4;
        argb[i * 4 + 0] = p[3];
        argb[i * 4 + 1] = p[0];
        argb[i * 4 + 2] = p[1];
        argb[i * 4 + 3] = p[2];
      }
      // The variant copies the bytes, so argb may go at the end of the block.
      GVariant* bytes =
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
      g_variant_builder_add(&list, "(ii@ay)", config_.width, config_.height, bytes);
    }
    return g_variant_builder_end(&list);
  }

  // With no element to take the type from, GLib needs it spelled out.
  static GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

  // Returns a new floating value that GDBus takes over, or null with error set.
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError** error, gpointer self) {
    const auto* tray = static_cast<SniTray*>(self);
    const std::string_view name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(tray->config_.id.c_str());
    if (name == "Title") return g_variant_new_string(tray->config_.title.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconPixmap") return tray->pixmaps();
    if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName") {
      return g_variant_new_string("");
    }
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
    if (name == "ToolTip") {
      // The fields are icon name, icon pixmaps, title and description; the tooltip text goes in as
      // the title.
      return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), tray->config_.tooltip.c_str(),
                           "");
    }
    // Tells the host that the item has an action of its own, so a left click should come as
    // Activate and not open the menu.
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    // Has to be the path build_menu gave the dbusmenu server.
    if (name == "Menu") return g_variant_new_object_path(kMenuPath);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  // config_.rgba is a borrowed pointer that pixmaps() reads at every request for the icon, so the
  // caller's pixels must live as long as the item.
  TrayConfig config_;
  GPtr<GDBusConnection> bus_;
  GPtr<GDBusNodeInfo> node_;
  GPtr<DbusmenuServer> server_;
  GPtr<GtkMenu> popup_;
  std::map<gint, std::string> menu_ids_;
  std::string bus_name_;
  bool gone_ = false;
};

}  // namespace

// The ids are what on_menu receives, so a changed id must change in its handler too; the texts are
// only shown.
const std::vector<TrayMenuItem>& tray_menu_items() {
  static const std::vector<TrayMenuItem> items = {
      {"open", "Open Fernstroll"},
      {"toggle", "Show / hide pill (persistence)"},
      {"quit", "Quit Fernstroll"},
  };
  return items;
}

std::optional<TrayFailure> create_tray(TrayConfig config) {
  // The tray lives as long as the process: the bus keeps pointers to it, so even an
  // item that failed half-way is kept rather than freed under them.
  static std::vector<std::unique_ptr<SniTray>> alive;
  // Stored before start() hands out its address. The vector may move its pointers as it grows, but
  // the object behind each one stays put.
  alive.push_back(std::make_unique<SniTray>(std::move(config)));
  return alive.back()->start();
}

}  // namespace fern
