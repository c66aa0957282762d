#!/usr/bin/python3
"""A stand-in for a panel's tray: owns org.kde.StatusNotifierWatcher on the session bus,
records the items that register and drives them on request.

Runs as a child process. It prints one JSON line {"registered": "<service>"} per item, then
answers each command read from stdin with one JSON line:
  describe          -> {"id", "title", "tooltip", "menu": [labels], "icon": [[w, h, nbytes]]}
  click <label>     -> fires the menu item with that label (dbusmenu Event "clicked")
  activate          -> Activate(0, 0): a left click on the icon
  context           -> ContextMenu(20, 20): a host that leaves the menu to the item
"""
import json
import sys

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>
"""
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
items = []  # (bus name, object path)


def say(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def call(name, path, iface, method, args, reply_type=None):
    return bus.call_sync(name, path, iface, method, args,
                         GLib.VariantType(reply_type) if reply_type else None,
                         Gio.DBusCallFlags.NONE, 3000, None)


def prop(name, path, key):
    return call(name, path, "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", (ITEM_IFACE, key)), "(v)").unpack()[0]


def menu_entries(name, menu_path):
    _rev, layout = call(name, menu_path, MENU_IFACE, "GetLayout",
                        GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))").unpack()
    return [(child[0], child[1].get("label", "")) for child in layout[2]]


def on_method(conn, sender, path, iface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        # Items may pass their bus name or an object path; the path then is the default one.
        if service.startswith("/"):
            items.append((sender, service))
        else:
            items.append((service, "/StatusNotifierItem"))
        say({"registered": service})
    invocation.return_value(None)


def on_get(conn, sender, path, iface, key):
    if key == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", [n for n, _ in items])
    if key == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def handle(line):
    words = line.strip().split(" ", 1)
    if not words[0]:
        return
    if not items:
        say({"error": "no item"})
        return
    name, path = items[-1]
    try:
        if words[0] == "describe":
            menu = prop(name, path, "Menu")
            tip = prop(name, path, "ToolTip")
            say({
                "id": prop(name, path, "Id"),
                "title": prop(name, path, "Title"),
                "tooltip": tip[2],
                "menu": [label for _, label in menu_entries(name, menu)],
                "icon": [[w, h, len(b)] for w, h, b in prop(name, path, "IconPixmap")],
            })
        elif words[0] == "click":
            menu = prop(name, path, "Menu")
            ids = [i for i, label in menu_entries(name, menu) if label == words[1]]
            if not ids:
                say({"error": "no menu item " + words[1]})
                return
            call(name, menu, MENU_IFACE, "Event",
                 GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("i", 0), 0)))
            say({"ok": True})
        elif words[0] == "activate":
            call(name, path, ITEM_IFACE, "Activate", GLib.Variant("(ii)", (0, 0)))
            say({"ok": True})
        elif words[0] == "context":
            call(name, path, ITEM_IFACE, "ContextMenu", GLib.Variant("(ii)", (20, 20)))
            say({"ok": True})
        else:
            say({"error": "unknown command"})
    except GLib.Error as e:
        # The item may be gone (the program quit); report it instead of dying.
        say({"error": e.message})


def on_stdin(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    handle(line)
    return True


node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_method, on_get, None)
Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                               lambda *a: say({"watcher": True}), lambda *a: say({"lost": True}))
loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_stdin)
loop.run()
