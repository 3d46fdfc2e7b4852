"""A stand-in for the desktop's file manager on the session bus: it owns
org.freedesktop.FileManager1 and prints the items of each ShowItems call as a JSON line, after
a line "ready" once it owns the name."""
import json
import sys

from gi.repository import Gio, GLib

INTERFACE = Gio.DBusNodeInfo.new_for_xml("""
<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" name="uris"/><arg type="s" name="startup_id"/></method>
</interface></node>""").interfaces[0]


def called(connection, sender, path, interface, method, parameters, invocation):
    print(json.dumps(parameters.unpack()[0]), flush=True)
    invocation.return_value(None)


def acquired(connection, name):
    print("ready", flush=True)


def owned(connection, name):
    connection.register_object("/org/freedesktop/FileManager1", INTERFACE, called)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE,
                 owned, acquired, lambda *arguments: sys.exit("lost the name"))
GLib.MainLoop().run()
