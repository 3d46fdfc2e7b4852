"""settingsportal.py: the desktop's Settings portal (org.freedesktop.portal.Settings) as a GNOME
session has it, on the session bus of the environment: it tells the desktop's colour scheme, read
from GNOME's Dark Style setting (org.gnome.desktop.interface color-scheme) in the GSettings of
its own environment, and tells each change of it. libadwaita 1.7 takes the style from the portal
alone, as a desktop application does (1.2 reads the setting itself when no portal answers).
Prints "ready" once it owns the portal's name."""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """<node><interface name="org.freedesktop.portal.Settings">
  <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/>
  </method>
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  <property name="version" type="u" access="read"/>
</interface></node>"""
APPEARANCE, KEY = "org.freedesktop.appearance", "color-scheme"
SCHEMES = {"prefer-dark": 1, "prefer-light": 2}  # anything else: 0, no preference

settings = Gio.Settings.new("org.gnome.desktop.interface")


def scheme():
    return GLib.Variant("u", SCHEMES.get(settings.get_string("color-scheme"), 0))


def call(connection, sender, path, interface, method, arguments, invocation):
    if method == "ReadAll":
        namespaces = arguments.unpack()[0]
        known = not namespaces or any(n in (APPEARANCE, "org.freedesktop.*") for n in namespaces)
        invocation.return_value(GLib.Variant("(a{sa{sv}})", ({APPEARANCE: {KEY: scheme()}} if known else {},)))
    elif arguments.unpack() == (APPEARANCE, KEY):
        # Read answers with the value in a variant of its own, ReadOne with the value alone.
        value = GLib.Variant("v", scheme()) if method == "Read" else scheme()
        invocation.return_value(GLib.Variant("(v)", (value,)))
    else:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")


def serve(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], call,
                               lambda *arguments: GLib.Variant("u", 2), None)
    settings.connect("changed::color-scheme", lambda *arguments: connection.emit_signal(
        None, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        GLib.Variant("(ssv)", (APPEARANCE, KEY, scheme()))))


loop = GLib.MainLoop()
# Takes the name over from an earlier stand-in, which then ends.
Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                 Gio.BusNameOwnerFlags.ALLOW_REPLACEMENT | Gio.BusNameOwnerFlags.REPLACE, serve,
                 lambda connection, name: print("ready", flush=True),
                 lambda connection, name: (print("lost", flush=True), loop.quit()))
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                  lambda *arguments: loop.quit())  # ends when its standard input closes
loop.run()
