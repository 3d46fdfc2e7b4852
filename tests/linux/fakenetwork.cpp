// A stand-in for NetworkManager on a test's own system bus (DBUS_SYSTEM_BUS_ADDRESS), which
// GLib's network monitor then follows: "ready" on standard output once it serves; each line
// on standard input ("online" or "offline") changes its state, as a network change does.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* interfaceXml = "<node><interface name='org.freedesktop.NetworkManager'>"
                                     "<property name='State' type='u' access='read'/>"
                                     "<property name='Connectivity' type='u' access='read'/>"
                                     "<property name='Metered' type='u' access='read'/>"
                                     "</interface></node>";

// NetworkManager's values: disconnected or connected to the internet; no or full connectivity.
guint32 state = 20, connectivity = 1;
constexpr guint32 notMetered = 4;

GVariant* property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**, gpointer) {
    return g_variant_new_uint32(!strcmp(name, "State")          ? state
                                : !strcmp(name, "Connectivity") ? connectivity
                                                                : notMetered);
}

gboolean readLine(GIOChannel* input, GIOCondition, gpointer bus) {
    g_autofree char* line = nullptr;
    if (g_io_channel_read_line(input, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(static_cast<GMainLoop*>(g_object_get_data(G_OBJECT(bus), "loop")));
        return G_SOURCE_REMOVE;
    }
    bool online = g_str_has_prefix(line, "online");
    state = online ? 70 : 20;
    connectivity = online ? 4 : 1;
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", "State", g_variant_new_uint32(state));
    g_variant_builder_add(&changed, "{sv}", "Connectivity", g_variant_new_uint32(connectivity));
    GVariant* properties = g_variant_ref_sink(g_variant_builder_end(&changed));
    // As NetworkManager does: the standard signal, which updates its readers' copies of the
    // properties, then its own, which GLib's monitor acts on.
    auto* connection = G_DBUS_CONNECTION(bus);
    const char* path = "/org/freedesktop/NetworkManager";
    g_dbus_connection_emit_signal(connection, nullptr, path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                  g_variant_new("(s@a{sv}as)", "org.freedesktop.NetworkManager", properties, nullptr),
                                  nullptr);
    g_dbus_connection_emit_signal(connection, nullptr, path, "org.freedesktop.NetworkManager", "PropertiesChanged",
                                  g_variant_new("(@a{sv})", properties), nullptr);
    g_variant_unref(properties);
    g_dbus_connection_flush_sync(G_DBUS_CONNECTION(bus), nullptr, nullptr);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus) return 1;
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(interfaceXml, nullptr);
    const GDBusInterfaceVTable table = {nullptr, property, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/NetworkManager", node->interfaces[0], &table, nullptr,
                                      nullptr, nullptr);
    g_autoptr(GVariant) owned =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.NetworkManager", 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!owned) return 1;
    GMainLoop* loop = g_main_loop_new(nullptr, false);
    g_object_set_data(G_OBJECT(bus), "loop", loop);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), readLine, bus);
    std::puts("ready");
    std::fflush(stdout);
    g_main_loop_run(loop);
    return 0;
}
